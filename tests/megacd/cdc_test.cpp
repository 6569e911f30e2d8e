// CD data controller: registers, the host data port, DMA chunks and the decoder's
// sector store, driven as the sub CPU drives them through byte registers 0x05/0x07.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "megacd/lc8951.h"
#include "megacd/megacd.h"
#include "megacd/rf5c164.h"
#include "megacd/sub68k.h"

namespace {

constexpr uint8_t IFCTRL_DOUTEN = 0x02, IFCTRL_DECIEN = 0x20, IFCTRL_DTEIEN = 0x40;
constexpr uint8_t CTRL0_DECEN = 0x80, CTRL0_WRRQ = 0x04;

class Cdc : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(mcd_unit.mcd_gate_regs, 0, sizeof mcd_unit.mcd_gate_regs);
    mcd_unit.mcd_irq_pending_bits = 0;
    std::memset(&lc8951, 0, sizeof lc8951);
    rf5c164_clear();
    lc8951_clear();
    for (uint32_t i = 0; i < sizeof lc8951.buffer_ram; ++i)
      lc8951.buffer_ram[i] = static_cast<uint8_t>(i * 3 + (i >> 8));
  }
  static void write(uint8_t r, uint8_t v) {
    mcd_reg8(MCD_REG_CDC_INDEX) = r;
    lc8951_reg_store(v);
  }
  static uint8_t read(uint8_t r) {
    mcd_reg8(MCD_REG_CDC_INDEX) = r;
    return lc8951_reg_fetch();
  }
  // DTTRG towards a destination with dbc bytes - 1 from buffer address dac.
  static void start(uint8_t dest, uint16_t dbc, uint16_t dac) {
    mcd_reg8(MCD_REG_CDC_MODE) = dest;
    write(1, IFCTRL_DOUTEN | IFCTRL_DTEIEN);
    write(2, dbc & 0xFF);
    write(3, dbc >> 8);
    write(4, dac & 0xFF);
    write(5, dac >> 8);
    write(6, 0);
  }
  static bool level5() { return mcd_unit.mcd_irq_pending_bits & 0x20; }
  static bool edt() { return mcd_reg8(MCD_REG_CDC_MODE) & 0x80; }
};

TEST_F(Cdc, HostPortDeliversTheTransferAndEndsIt) {
  start(2, 0x7FF, 0x100);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_MODE), 0x42);  // DSR set
  for (int i = 0; i < 1024; ++i) {
    uint32_t a = 0x100 + 2 * i;
    ASSERT_EQ(lc8951_host_word(), lc8951.buffer_ram[a] << 8 | lc8951.buffer_ram[a + 1]) << i;
    ASSERT_EQ(edt(), i == 1023) << i;
  }
  EXPECT_TRUE(level5());
  EXPECT_EQ(lc8951.dbc, 0xF000);
  EXPECT_EQ(read(1) & 0x4A, 0x0A);        // DTEI pending, DTBSY and DTEN back to 1
  EXPECT_EQ(lc8951_host_word(), 0xFFFF);  // no transfer: nothing moves
  EXPECT_EQ(lc8951.dac, 0x100 + 2048);
  write(7, 0);  // DTACK: DTEI inactive, the pending level untouched
  EXPECT_EQ(lc8951.ifstat & 0x40, 0x40);
  EXPECT_TRUE(level5());
  // An even count: the last odd byte is not delivered, the end comes a word earlier.
  ASSERT_EQ(mcd_reg8(MCD_REG_CDC_MODE), 0x82);
  write(2, 0xFE);
  write(3, 0x07);
  write(6, 0);                                  // DTTRG
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_MODE), 0x42);  // EDT cleared, DSR set
  for (int i = 0; i < 1023; ++i) {
    lc8951_host_word();
    ASSERT_EQ(edt(), i == 1022) << i;
  }
  EXPECT_EQ(lc8951_host_word(), 0xFFFF);
}

TEST_F(Cdc, DmaMovesFiveHundredTwelveBytesPerLine) {
  mcd_reg8(0x33) = 0x20;
  rf5c164_store(0x40, 7);  // PCM window bank 0
  mcd_reg16(0x0A) = 0;
  start(4, 0x7FF, 0);
  const uint16_t left[] = {0x5FF, 0x3FF, 0x1FF};
  for (uint16_t want : left) {
    lc8951_dma_chunk();
    EXPECT_EQ(lc8951.dbc, want);
    EXPECT_FALSE(edt());
  }
  cpu68k_sub.wait_state = 0x0010;  // the sub CPU parked on the CDC mode byte
  mcd_unit.mcd_line_base = 12345;
  lc8951_dma_chunk();
  EXPECT_TRUE(edt());
  EXPECT_TRUE(level5());
  EXPECT_EQ(lc8951.dma_worker, nullptr);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.clock, 12345u);
  EXPECT_EQ(lc8951.dac, 2048);
  EXPECT_EQ(mcd_reg16(0x0A), 512);  // PCM unit: 4 bytes
  // 2048 bytes into a 4 KB window from offset 0: the buffer's bytes in disc order.
  EXPECT_EQ(std::memcmp(rf5c164.wave_ram, lc8951.buffer_ram, 2048), 0);
  lc8951_dma_chunk();  // unbound: nothing more
  EXPECT_EQ(lc8951.dac, 2048);
}

TEST_F(Cdc, DestinationsWithoutAWorkerBindNothing) {
  // The target number is what a save state keeps of the binding.
  struct {
    uint8_t dest, memory_mode;
    lc8951_dma_fn worker;
    uint8_t target;
  } cases[] = {
      {4, 0x00, rf5c164_dma_words, 1}, {5, 0x00, prgram_dma_words, 2}, {7, 0x02, wram_dma_whole, 5},
      {7, 0x00, nullptr, 0},           {7, 0x05, wram_dma_bank0, 3},   {7, 0x04, wram_dma_bank1, 4},
      {0, 0x02, nullptr, 0},           {6, 0x02, nullptr, 0},
  };
  std::vector<uint8_t> block(LC8951_SNAPSHOT_SIZE);
  for (auto& c : cases) {
    lc8951_clear();
    mcd_reg8(0x03) = c.memory_mode;
    start(c.dest, 0x7FF, 0);
    EXPECT_EQ(lc8951.dma_worker, c.worker) << int(c.dest) << " " << int(c.memory_mode);
    lc8951_snapshot_write(block.data());
    EXPECT_EQ(block.back(), c.target) << int(c.dest) << " " << int(c.memory_mode);
  }
  // Without DOUTEN, DTTRG only moves the index on.
  lc8951_clear();
  mcd_reg8(MCD_REG_CDC_MODE) = 4;
  write(6, 0);
  EXPECT_EQ(lc8951.dma_worker, nullptr);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 7);
}

TEST_F(Cdc, SectorStoredAcrossTheRingEndWraps) {
  uint8_t header[4] = {0x00, 0x02, 0x10, 0x01};
  EXPECT_EQ(lc8951_sector_in(header), 0);  // decoder off: nothing changes
  EXPECT_EQ(lc8951.ifstat, 0xFF);
  write(10, CTRL0_DECEN);  // decoder on, no write request
  write(1, IFCTRL_DECIEN);
  EXPECT_EQ(lc8951_sector_in(header), 0);
  EXPECT_TRUE(level5());
  EXPECT_EQ(read(4), 0x00);
  EXPECT_EQ(read(6), 0x10);
  EXPECT_EQ(lc8951.stat[3], 0);
  write(10, CTRL0_DECEN | CTRL0_WRRQ);
  lc8951.pt = 0x3A00 - 2352;
  std::vector<uint8_t> before(lc8951.buffer_ram, lc8951.buffer_ram + 1024);
  EXPECT_EQ(lc8951_sector_in(header), 1);
  EXPECT_EQ(lc8951.pt, 0x3A00);
  EXPECT_EQ(std::memcmp(lc8951.buffer_ram + 0x3A00, header, 4), 0);
  // No disc: the user data keeps its old bytes, and the 516 bytes past 16 KB reappear at 0.
  EXPECT_EQ(std::memcmp(lc8951.buffer_ram, lc8951.buffer_ram + 0x4000, 516), 0);
  EXPECT_NE(std::memcmp(lc8951.buffer_ram, before.data(), 516), 0);
  EXPECT_EQ(std::memcmp(lc8951.buffer_ram + 516, before.data() + 516, 1024 - 516), 0);
}

TEST_F(Cdc, RegisterIndexAndInterruptEnables) {
  uint8_t header[4] = {1, 2, 3, 1};
  write(10, CTRL0_DECEN);
  lc8951_sector_in(header);  // a decoded sector's flag pending, its interrupt disabled
  EXPECT_FALSE(level5());
  write(1, IFCTRL_DECIEN);  // enabling it raises level 5 at once
  EXPECT_TRUE(level5());
  write(1, 0);  // neither enable: dropped
  EXPECT_FALSE(level5());
  // STAT3 clears the decoder flag and returns the index to 0; COMIN keeps it there.
  EXPECT_EQ(read(15), 0x00);
  EXPECT_EQ(lc8951.ifstat & 0x20, 0x20);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 0);
  EXPECT_EQ(lc8951_reg_fetch(), 0xFF);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 0);
  // Sequential access: the index moves on after each read and write.
  mcd_reg8(MCD_REG_CDC_INDEX) = 2;
  lc8951_reg_store(0x34);
  lc8951_reg_store(0x12);
  EXPECT_EQ(lc8951.dbc, 0x1234);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 4);
  // CTRL2 skips to RESET; RESET clears the controller and the index.
  mcd_reg8(MCD_REG_CDC_INDEX) = 14;
  lc8951_reg_store(0);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 15);
  lc8951_reg_store(0);
  EXPECT_EQ(mcd_reg8(MCD_REG_CDC_INDEX), 0);
  EXPECT_EQ(lc8951.ctrl0, 0);
  EXPECT_EQ(lc8951.dbc, 0x1234);  // counters survive a reset
}

// IFCTRL without DOUTEN stops a transfer (DTBSY and DTEN back to 1); STAT2 shows CTRL1's
// FORMRQ and, unless CTRL0 has AUTORQ, its MODRQ, after a write of either register.
TEST_F(Cdc, RegisterWritesSetTheirStatusBits) {
  start(2, 0x7FF, 0);
  EXPECT_EQ(lc8951.ifstat & 0x0A, 0);
  write(1, 0);
  EXPECT_EQ(lc8951.ifstat & 0x0A, 0x0A);
  EXPECT_EQ(lc8951_host_word(), 0xFFFF);
  struct {
    uint8_t ctrl0, ctrl1, stat2;
  } rows[] = {{0x00, 0x0C, 0x0C}, {0x10, 0x0C, 0x08}, {0x10, 0x04, 0x00}, {0x00, 0x05, 0x04}};
  for (auto& r : rows) {
    write(11, r.ctrl1);
    write(10, r.ctrl0);
    EXPECT_EQ(read(14), r.stat2) << int(r.ctrl0) << " " << int(r.ctrl1);
    write(10, 0);
    write(10, r.ctrl0);  // then CTRL1 written last
    write(11, r.ctrl1);
    EXPECT_EQ(read(14), r.stat2) << int(r.ctrl0) << " " << int(r.ctrl1);
  }
}

TEST_F(Cdc, SnapshotRoundTrip) {
  start(4, 0x3FF, 0x222);
  lc8951.head[1][2] = 9;
  std::vector<uint8_t> a(LC8951_SNAPSHOT_SIZE + 8, 0xEE), b(LC8951_SNAPSHOT_SIZE + 8, 0xEE);
  ASSERT_EQ(lc8951_snapshot_write(a.data()), LC8951_SNAPSHOT_SIZE);
  EXPECT_EQ(a[LC8951_SNAPSHOT_SIZE - 1], 1);  // target number of the PCM worker
  lc8951_clear();
  std::memset(lc8951.buffer_ram, 0, sizeof lc8951.buffer_ram);
  ASSERT_EQ(lc8951_snapshot_read(a.data()), LC8951_SNAPSHOT_SIZE);
  EXPECT_EQ(lc8951.dma_worker, rf5c164_dma_words);
  lc8951_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  a[LC8951_SNAPSHOT_SIZE - 1] = 200;  // an unknown target binds nothing
  lc8951_snapshot_read(a.data());
  EXPECT_EQ(lc8951.dma_worker, nullptr);
}

}  // namespace
