// PCM chip: the levels it enters into its buffer pair, its registers, the wave RAM
// window and the CDC's DMA into it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/bbuf.h"
#include "megacd/lc8951.h"
#include "megacd/megacd.h"
#include "megacd/rf5c164.h"
#include "megacd/step_levels.h"
#include "megacd/sub68k.h"

namespace {

class Pcm : public ::testing::Test {
 protected:
  bbuf* out[2] = {bbuf_create(), bbuf_create()};
  void SetUp() override {
    rf5c164_audio_rate(out[0], out[1]);
    cpu68k_sub.clock = 0;
    rf5c164_clear();
    // One output sample per input sample, no phase: a step at time k lands on tap k + 7.
    for (bbuf* b : out) {
      b->factor = uint64_t(1) << 52;
      b->offset = 0;
    }
  }
  void TearDown() override {
    rf5c164_audio_rate(nullptr, nullptr);
    for (bbuf* b : out) bbuf_free(b);
  }
  // Levels entered into side s (0 left, 1 right) for samples 0..n-1.
  std::vector<int32_t> levels(int s, int n) const { return step_levels(out[s], n); }
  static void reg(uint32_t index, uint8_t v) { rf5c164_store(v, index); }
  static void select(int ch) { reg(7, static_cast<uint8_t>(0xC0 | ch)); }
  // Channel ch: wave bytes at addr, loop address, full envelope, pan.
  static void channel(int ch, uint16_t addr, uint16_t loop, uint8_t pan = 0xFF, uint16_t step = 0x800) {
    select(ch);
    reg(0, 0xFF);
    reg(1, pan);
    reg(2, step & 0xFF);
    reg(3, step >> 8);
    reg(4, loop & 0xFF);
    reg(5, loop >> 8);
    reg(6, static_cast<uint8_t>(addr >> 8));
  }
};

TEST_F(Pcm, LevelsOfOneChannelWithItsLoop) {
  std::memcpy(rf5c164.wave_ram + 0x100, "\x81\x01\xFF", 3);
  channel(0, 0x100, 0x100);
  reg(8, 0xFE);  // channel 0 on
  rf5c164_render(7);
  // 15 x 255 x 1 >> 5 = 119, the negative sample -120 (arithmetic shift); the loop
  // marker plays the loop start in its own sample without stepping, so it sounds twice.
  std::vector<int32_t> want = {119, -120, 119, 119, -120, 119, 119};
  EXPECT_EQ(levels(0, 7), want);
  EXPECT_EQ(levels(1, 7), want);
  EXPECT_EQ(rf5c164.clock, 7u * 1536);
}

TEST_F(Pcm, PanEnableAndClamp) {
  std::memset(rf5c164.wave_ram, 0xFF, 0x10000);
  rf5c164.wave_ram[0x200] = 0xFF;  // loop onto itself: silent
  rf5c164.wave_ram[0x300] = 0xFF;
  std::memset(rf5c164.wave_ram + 0x1000, 0xFE, 0x800);  // +126
  std::memset(rf5c164.wave_ram + 0x2000, 0x7E, 0x800);  // -126
  channel(0, 0x1000, 0x1000, 0x0F);                     // left only
  channel(1, 0x2000, 0x2000, 0xF0);                     // right only
  reg(8, 0xFC);
  rf5c164_render(2);
  EXPECT_EQ(levels(0, 2), (std::vector<int32_t>{15 * 255 * 126 >> 5, 15 * 255 * 126 >> 5}));
  EXPECT_EQ(levels(1, 2), (std::vector<int32_t>{-(15 * 255 * 126) >> 5, -(15 * 255 * 126) >> 5}));
  // Eight channels at full level pass 16 bits and are clamped.
  for (int ch = 0; ch < 8; ++ch) channel(ch, 0x1000, 0x1000);
  reg(8, 0x00);
  rf5c164_render(1);
  EXPECT_EQ(levels(0, 3)[2], 32767);
  // Enable cleared: one step back to 0, then silence; the addresses stay where they were.
  uint32_t addr = rf5c164.channels[3].addr;
  reg(7, 0x00);
  rf5c164_render(3);
  EXPECT_EQ(levels(0, 6), (std::vector<int32_t>{15060, 15060, 32767, 0, 0, 0}));
  EXPECT_EQ(rf5c164.channels[3].addr, addr);
}

TEST_F(Pcm, StartRegisterAndAddressReads) {
  std::memset(rf5c164.wave_ram + 0x400, 0x90, 0x400);
  channel(2, 0x400, 0x400);
  reg(8, 0xFB);  // channel 2 on
  rf5c164_render(3);
  uint32_t playing = rf5c164.channels[2].addr;
  EXPECT_EQ(playing, (0x400u + 3) << 11);
  select(2);
  reg(6, 0x07);  // playing: the channel continues
  EXPECT_EQ(rf5c164.channels[2].addr, playing);
  reg(8, 0xFF);  // off: held at the new start
  EXPECT_EQ(rf5c164.channels[2].addr, 0x700u << 11);
  reg(6, 0x05);  // off: the address follows the start register
  EXPECT_EQ(rf5c164.channels[2].addr, 0x500u << 11);
  EXPECT_EQ(rf5c164_fetch(0x14), 0x00);
  EXPECT_EQ(rf5c164_fetch(0x15), 0x05);
  EXPECT_EQ(rf5c164_fetch(0x09), 0xFF);
}

TEST_F(Pcm, RegisterAccessCatchesUpToTheSubCpu) {
  std::memset(rf5c164.wave_ram + 0x100, 0x81, 0x100);
  channel(0, 0x100, 0x100);
  reg(8, 0xFE);
  cpu68k_sub.clock = 10 * 1536 + 1;  // inside the eleventh sample
  reg(7, 0x00);                      // silence from here
  EXPECT_EQ(rf5c164.clock, 11u * 1536);
  EXPECT_EQ(levels(0, 11), std::vector<int32_t>(11, 119));
  rf5c164_render(1);
  EXPECT_EQ(levels(0, 12)[11], 0);
}

TEST_F(Pcm, WindowAndDmaWrapInsideFourKilobytes) {
  reg(7, 0x03);  // bank 3
  rf5c164_store(0x5A, 0x1000 + 0x123);
  EXPECT_EQ(rf5c164.wave_ram[0x3123], 0x5A);
  EXPECT_EQ(rf5c164_fetch(0x1123), 0x5A);
  for (uint32_t i = 0; i < 0x4000; ++i) lc8951.buffer_ram[i] = static_cast<uint8_t>(i ^ (i >> 8));
  lc8951.dac = 0x3F00;
  mcd_reg16(0x0A) = 0x3F0;
  rf5c164_dma_words(0x200);
  EXPECT_EQ(mcd_reg16(0x0A), 0x3F0 + 0x100);
  EXPECT_EQ(lc8951.dac, uint16_t(0x3F00 + 0x400));
  // Starts at window offset 0xFC0, wraps within the window; the source wraps within 16 KB.
  for (uint32_t k = 0; k < 0x400; ++k) {
    uint32_t d = (0xFC0 + k) & 0xFFF, s = (0x3F00 + k) & 0x3FFF;
    ASSERT_EQ(rf5c164.wave_ram[0x3000 + d], lc8951.buffer_ram[s]) << k;
  }
  EXPECT_EQ(rf5c164.wave_ram[0x2FFF], 0);  // nothing outside the window
  EXPECT_EQ(rf5c164.wave_ram[0x4000], 0);
}

TEST_F(Pcm, SnapshotRoundTrip) {
  channel(5, 0x1200, 0x1234, 0x3C, 0x0456);
  reg(8, 0xDF);
  reg(7, 0x89);
  rf5c164.wave_ram[0xABCD] = 0x42;
  std::vector<uint8_t> a(RF5C164_SNAPSHOT_SIZE), b(RF5C164_SNAPSHOT_SIZE);
  ASSERT_EQ(rf5c164_snapshot_write(a.data()), RF5C164_SNAPSHOT_SIZE);
  rf5c164_clear();
  ASSERT_EQ(rf5c164_snapshot_read(a.data()), RF5C164_SNAPSHOT_SIZE);
  EXPECT_EQ(rf5c164.bank, 9u);
  EXPECT_EQ(rf5c164.channels[5].loop_addr, 0x1234);
  rf5c164_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  // A load re-enters the held levels into the emptied buffers at the frame start.
  a[128] = 0x34, a[129] = 0x12, a[130] = 0xFE, a[131] = 0xFF;
  for (bbuf* b : out) {
    bbuf_clear(b);
    b->offset = 0;
  }
  rf5c164_snapshot_read(a.data());
  EXPECT_EQ(levels(0, 1)[0], 0x1234);
  EXPECT_EQ(levels(1, 1)[0], -2);
  a[132] = 0xF7;  // bank number: only its low 4 bits count
  a[135] = 0x3D;  // channel selector
  rf5c164_snapshot_read(a.data());
  EXPECT_EQ(rf5c164.bank, 7u);
  EXPECT_EQ(rf5c164.selected, 5);
}

}  // namespace
