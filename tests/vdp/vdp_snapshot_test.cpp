// The VDP's save-state block: round trips on every kind of VDP, the older
// layout, and bytes that no VDP could have written.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

class VdpSnapshot : public Vdp {
 protected:
  uint8_t first[VDP_SNAPSHOT_SIZE + 16];
  uint8_t again[VDP_SNAPSHOT_SIZE + 16];

  static void fill_memories() {
    for (uint32_t i = 0; i < sizeof vdp_vram; i++) vdp_vram[i] = uint8_t(i * 13 + (i >> 9));
    for (uint32_t i = 0; i < sizeof vdp_sat_cache; i++) vdp_sat_cache[i] = uint8_t(i * 7 + 3);
    for (uint32_t i = 0; i < 64; i++) vdp_vsram[i] = uint16_t(0x1357 * (i + 1));
  }

  // A Mega Drive in the middle of things: Mode 5, H40, interlace, a fill
  // armed, words in the FIFO, both interrupts pending and enabled.
  static void busy_mega_drive() {
    fill_memories();
    reg(0, 0x14);
    reg(1, 0x74);
    reg(12, 0x87);
    for (uint32_t r : {2u, 3u, 4u, 5u, 7u, 11u, 13u, 16u, 17u}) reg(r, 0x30 + r);
    reg(15, 2);
    cmd(3, 0);
    for (uint32_t i = 0; i < 64; i++) wr(i * 0x0222);
    reg(19, 0x34);
    reg(20, 0x12);
    reg(23, 0x80);
    cmd(0x21, 0xC002);
    vdp_hint_latched = 0x10;
    vdp_vint_latched = 0x20;
    vdp_status |= VDP_STATUS_VINT;
  }
};

TEST_F(VdpSnapshot, RoundTripGivesTheSameBytesOnEveryModel) {
  struct {
    const char* name;
    uint8_t model;
    uint8_t pal;
  } cases[] = {
      {"Mega Drive", MODEL_MD, 0},
      {"Mega Drive PAL", MODEL_MD, 1},
      {"Mega CD", MODEL_MCD, 0},
      {"Mega Drive running an SMS cartridge", MODEL_MD_SMS, 0},
      {"Master System", MODEL_SMS, 0},
      {"Game Gear", MODEL_GG, 0},
      {"SG-1000 in 16K mode", MODEL_SG1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(c.model, c.pal);
    vblank();
    if (c.model & 0x80) {
      if (c.model == MODEL_MD_SMS) {
        fill_memories();
        vdp_cmdport_write_8bit_mode5(0xE0);
        vdp_cmdport_write_8bit_mode5(0x81);  // Mode 4, display and frame interrupt on
        vdp_cmdport_write_8bit_mode5(0x03);
        vdp_cmdport_write_8bit_mode5(0xC0);
        for (uint32_t i = 0; i < 32; i++) vdp_data_write8_hook(i * 5);
      } else {
        busy_mega_drive();
      }
    } else {
      auto ctrl = c.model == MODEL_SG1000 ? vdp_cmdport_write_tms : vdp_cmdport_write_sms;
      fill_memories();
      for (uint32_t r = 0; r < 11; r++) {
        ctrl(r == 1 ? 0xE0 : 0x11 * r);
        ctrl(0x80 | r);
      }
      ctrl(0x00);
      ctrl(0xC0);
      for (uint32_t i = 0; i < 64; i++) vdp_data_write8_hook(i * 3);
      ctrl(0x21);  // half a command
    }
    std::memset(first, 0xEE, sizeof first);
    ASSERT_EQ(vdp_snapshot_write(first), VDP_SNAPSHOT_SIZE);
    EXPECT_EQ(first[VDP_SNAPSHOT_SIZE], 0xEE) << "writes past its block";

    boot(c.model, c.pal);
    irq_calls.clear();
    EXPECT_EQ(vdp_snapshot_read(first, '5'), VDP_SNAPSHOT_SIZE);
    EXPECT_TRUE(irq_calls.empty()) << "loading drives no interrupt";
    ASSERT_EQ(vdp_snapshot_write(again), VDP_SNAPSHOT_SIZE);
    EXPECT_EQ(std::memcmp(first, again, VDP_SNAPSHOT_SIZE), 0);
  }
}

TEST_F(VdpSnapshot, LoadRebuildsWhatTheBlockDoesNotHold) {
  boot(MODEL_MD, 1);
  vblank();
  busy_mega_drive();
  const uint16_t sat_base = vdp_sat_base;
  vdp_snapshot_write(first);
  // Loaded on an NTSC machine: the PAL bit follows the running machine.
  boot(MODEL_MD, 0);
  vdp_snapshot_read(first, '5');
  EXPECT_EQ(vdp_status & VDP_STATUS_PAL, 0);
  EXPECT_EQ(vdp_data_write16_hook, vdp_dataport_write16_mode5);
  EXPECT_EQ(vdp_hcount_table, vdp_hcount_h40.data());
  EXPECT_EQ(frame_surface.view_w, 320);
  EXPECT_EQ(frame_surface.change_flags & SURFACE_RECOMPUTE, SURFACE_RECOMPUTE) << "interlace waits for the frame start";
  EXPECT_EQ(vdp_sat_base, sat_base);
  EXPECT_EQ(raster_tile_dirty_count, 2048);
  EXPECT_EQ(vdp_fifo_shift, 1u);
  EXPECT_TRUE(vdp_fill_armed);
  // The armed fill still starts with the next data write.
  wr(0xAA00);
  EXPECT_FALSE(vdp_fill_armed);
}

TEST_F(VdpSnapshot, RegistersSetInMode5SurviveAStateSavedInMode4) {
  busy_mega_drive();
  reg(1, 0x50);  // back to Mode 4: registers 11-23 keep their values
  vdp_snapshot_write(first);
  boot(MODEL_MD);
  vdp_snapshot_read(first, '5');
  vdp_snapshot_write(again);
  EXPECT_EQ(std::memcmp(first + 0x10500, again + 0x10500, 32), 0);
  EXPECT_EQ(std::memcmp(first, again, VDP_SNAPSHOT_SIZE), 0);
  EXPECT_EQ(vdp_data_write16_hook, vdp_dataport_write16_mode4);
  EXPECT_EQ(raster_bg_hook, raster_bg_mode4);
  EXPECT_EQ(vdp_hcount_table, vdp_hcount_h40.data());
  EXPECT_EQ(frame_surface.view_h, 192);
  EXPECT_EQ(vdp_hv_latch, 0x10000u);
  EXPECT_EQ(raster_tile_dirty_count, 512);
}

TEST_F(VdpSnapshot, OlderLayoutLoads) {
  busy_mega_drive();
  vdp_snapshot_write(first);
  // The older layout keeps the first 0x10528 bytes and packs the fill flag
  // with one FIFO byte pair.
  uint8_t old[VDP_SNAPSHOT_SIZE_OLD];
  std::memcpy(old, first, 0x10528);
  uint8_t* p = old + 0x10528;
  *p++ = 0x5A;  // FIFO byte
  *p++ = 1;     // fill armed
  *p++ = vdp_hint_latched;
  *p++ = vdp_vint_latched;
  for (int i = 0; i < 4; i++) *p++ = uint8_t(vdp_dma_remaining >> (8 * i));
  *p++ = vdp_dma_kind;
  *p++ = uint8_t(vdp_dma_source);
  *p++ = uint8_t(vdp_dma_source >> 8);
  for (int i = 0; i < 4; i++) *p++ = uint8_t(uint32_t(vdp_queued_ctrl) >> (8 * i));
  ASSERT_EQ(p - old, ptrdiff_t(VDP_SNAPSHOT_SIZE_OLD));

  boot(MODEL_MD);
  EXPECT_EQ(vdp_snapshot_read(old, '4'), VDP_SNAPSHOT_SIZE_OLD);
  for (uint16_t f : vdp_fifo) EXPECT_EQ(f, 0x5A5A);
  EXPECT_EQ(vdp_fifo_index, 0u);
  EXPECT_EQ(vdp_fill_armed, 1u);
  EXPECT_EQ(vdp_hint_latched, 0x10);
  EXPECT_EQ(vdp_vint_latched, 0x20);
  vdp_snapshot_write(again);
  EXPECT_EQ(std::memcmp(first, again, 0x10528), 0);
}

TEST_F(VdpSnapshot, BytesNoVdpWritesStayInsideItsBuffers) {
  busy_mega_drive();
  vdp_snapshot_write(first);
  auto put32 = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) first[at + i] = uint8_t(v >> (8 * i));
  };
  for (uint32_t i = 0; i < 64; i++) {  // CRAM entries with every bit set
    first[0x10400 + 2 * i] = 0xFF;
    first[0x10400 + 2 * i + 1] = 0xFF;
  }
  first[0x10524] = 0xFF;        // access code
  first[0x10525] = 0xFF;        // control sequence state
  put32(0x1052C, 0xFFFFFFF1u);  // FIFO index
  put32(0x1053A, 0xFFFFFFFFu);  // DMA units
  first[0x1053E] = 0xFF;        // DMA kind
  put32(0x10541, 0x7FFFFFFFu);  // queued control word
  boot(MODEL_MD);
  vdp_snapshot_read(first, '5');
  EXPECT_LT(vdp_fifo_index, 4u);
  EXPECT_LE(vdp_ctrl_pending, 4);
  EXPECT_LE(vdp_dma_remaining, 0x10000u);
  EXPECT_LT(vdp_dma_kind, 4);
  for (uint16_t c : vdp_cram) EXPECT_LE(c, 0x1FF);
  EXPECT_EQ(vdp_queued_ctrl, -1);
  // Every path that indexes by these values still runs inside its buffers.
  cmd(1, 0xFFFF);
  for (int i = 0; i < 8; i++) wr(0x1234);
  rd();
  at(10);
  vdp_dma_step(line_start_clock);
  vdp_status_read_main(cpu68k_main.clock);
}

}  // namespace
}  // namespace vdp_test
