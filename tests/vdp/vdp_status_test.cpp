// Status reads and the HV counter with its latch.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

using VdpStatus = Vdp;

TEST_F(VdpStatus, HvCounterAtLinePositions) {
  struct {
    const char* name;
    bool h40;
    uint8_t pal;
    uint8_t reg1;  // Mode 5 height bit
    int line;
    uint32_t pos;
    uint16_t hv;
  } cases[] = {
      {"H32 line start", false, 0, 0, 0, 0, 0x0085},
      {"H32 last value before the jump", false, 0, 0, 0, 299, 0x0093},
      {"H32 after the jump", false, 0, 0, 0, 300, 0x00E9},
      {"H32 line end", false, 0, 0, 5, 3419, 0x0584},
      {"H32 frame's first run line reads V 0xFF", false, 0, 0, -1, 100, 0xFF8A},
      {"H40 line start", true, 0, 0, 0, 0, 0x00A5},
      {"H40 0xB5", true, 0, 0, 0, 271, 0x00B5},
      {"H40 0xB6 lasts 8", true, 0, 0, 0, 279, 0x00B6},
      {"H40 jumps to 0xE4", true, 0, 0, 0, 280, 0x00E4},
      {"H40 0xE5", true, 0, 0, 0, 303, 0x00E5},
      {"H40 0xE6 lasts 17", true, 0, 0, 0, 320, 0x00E6},
      {"H40 0xE7", true, 0, 0, 0, 321, 0x00E7},
      {"H40 0xF7 ends at 651", true, 0, 0, 0, 651, 0x00F7},
      {"H40 0xF8 at 652", true, 0, 0, 0, 652, 0x00F8},
      {"H40 line end", true, 0, 0, 0, 3419, 0x00A4},
      {"NTSC 224: last V before the jump", false, 0, 0, 234, 0, 0xEA85},
      {"NTSC 224: after the jump", false, 0, 0, 235, 0, 0xE585},
      {"NTSC 224: frame's last line", false, 0, 0, 260, 0, 0xFE85},
      {"NTSC 240: no jump", false, 0, 8, 260, 0, 0x0485},
      {"PAL 224: last V before the jump", false, 1, 0, 258, 0, 0x0285},
      {"PAL 224: after the jump", false, 1, 0, 259, 0, 0xCA85},
      {"PAL 240: after the jump", false, 1, 8, 267, 0, 0xD285},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD, c.pal);
    reg(1, 0x04 | c.reg1);
    reg(12, c.h40 ? 0x81 : 0);
    at(c.line, c.pos);
    EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock), c.hv);
  }
}

TEST_F(VdpStatus, HvCounterInterlaceAndMode4JumpTable) {
  reg(1, 0x04);
  at(144, 0);  // V 0x90
  vdp_interlace = 1;
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock) >> 8, 0x90);
  at(129, 0);  // bit 0 replaced by bit 8 (clear)
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock) >> 8, 0x80);
  vdp_im2 = 1;  // 2 x line with line bit 7 in bit 0
  at(144, 0);
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock) >> 8, 0x21);
  vdp_interlace = vdp_im2 = 0;

  // 8-bit VDPs in the 192-line modes: 0x00-0xDA, then 0xD5-0xFF.
  boot(MODEL_SMS);
  vdp_hv_latch = 0;
  at(218);
  EXPECT_EQ(vdp_beam_counter_read(z80_unit.clock) >> 8, 0xDA);
  at(219);
  EXPECT_EQ(vdp_beam_counter_read(z80_unit.clock) >> 8, 0xD5);
}

TEST_F(VdpStatus, HvLatch) {
  // Mode 5 with register 0 bit 1: the counter freezes at the write.
  mode5();
  at(10, 1000);
  const uint16_t live = vdp_beam_counter_read(cpu68k_main.clock);
  reg(0, 0x02);
  at(50, 2000);
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock), live);
  reg(0, 0x00);
  EXPECT_NE(vdp_beam_counter_read(cpu68k_main.clock), live);
  // Switching to Mode 4 latches H only; V stays live.
  at(10, 0);
  reg(1, 0x40);
  at(30, 3000);
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock), (30 << 8) | vdp_hcount_h32[0]);
  // Right after reset in Mode 4 only the latch's H part (0) is read.
  boot(MODEL_MD);
  at(7, 500);
  EXPECT_EQ(vdp_beam_counter_read(cpu68k_main.clock), 7 << 8);
}

TEST_F(VdpStatus, MainStatusRead) {
  mode5();
  at(10, 100);
  EXPECT_TRUE(vdp_status_read_main(cpu68k_main.clock) & VDP_STATUS_HBLANK);
  EXPECT_FALSE(vdp_status_read_main(line_start_clock + 600) & VDP_STATUS_HBLANK);
  EXPECT_FALSE(vdp_status_read_main(line_start_clock + 600) & VDP_STATUS_VBLANK);
  reg(1, 0x04);  // display off: reads as blanking in an active line
  EXPECT_TRUE(vdp_status_read_main(line_start_clock + 600) & VDP_STATUS_VBLANK);
  // Collision and overflow are returned once, then cleared; the vertical
  // interrupt flag stays.
  vdp_status |= VDP_STATUS_COLLISION | VDP_STATUS_OVERFLOW | VDP_STATUS_VINT;
  EXPECT_EQ(vdp_status_read_main(line_start_clock + 600) & 0xE0, 0xE0);
  EXPECT_EQ(vdp_status_read_main(line_start_clock + 600) & 0xE0, 0x80);
  EXPECT_EQ(vdp_status & VDP_STATUS_PAL, 0);
}

TEST_F(VdpStatus, EightBitStatusRead) {
  boot(MODEL_SMS);
  // Mode 4: bits 0-4 read as 1; frame flag, collision and overflow cleared by the read;
  // the line interrupt latches and the Z80's input drop.
  vdp_status = VDP_STATUS_VINT | VDP_STATUS_OVERFLOW;
  vdp_hint_latched = 0x10;
  vdp_vint_latched = 0x20;
  z80_unit.irq_level = 1;
  at(100, 2000);
  EXPECT_EQ(vdp_status_read_8bit(z80_unit.clock), 0xDF);
  EXPECT_EQ(vdp_status, 0);
  EXPECT_EQ(vdp_hint_latched | vdp_vint_latched | z80_unit.irq_level, 0);
  EXPECT_EQ(vdp_status_read_8bit(z80_unit.clock), 0x1F);

  // A read that reaches line view_h + 1 before the frame loop sees the frame flag.
  at(192, 0);
  z80_unit.clock = 194 * 3420 + 10;
  EXPECT_EQ(vdp_status_read_8bit(z80_unit.clock) & 0x80, 0x80);
  EXPECT_EQ(vdp_beam_line, 193);

  // A collision at H position 0x38 of the current line is hidden until the
  // looked-up H counter reaches it.
  boot(MODEL_SMS);
  at(50, 0);
  vdp_status = VDP_STATUS_COLLISION;
  raster_collision_pos = (50 << 8) | 0x38;
  uint32_t early = 0;
  while (vdp_hcount_h32[(early + 545) % 3420] >= 0x38) early += 20;
  z80_unit.clock = line_start_clock + early;
  EXPECT_FALSE(vdp_status_read_8bit(z80_unit.clock) & VDP_STATUS_COLLISION);
  uint32_t late = early;
  while (vdp_hcount_h32[(late + 545) % 3420] < 0x38) late++;
  EXPECT_TRUE(vdp_status_read_8bit(line_start_clock + late) & VDP_STATUS_COLLISION);
  raster_collision_pos = 0;

  // Model 0x81: the Mega Drive VDP's blanking bits, no Mode 4 bits.
  boot(MODEL_MD_SMS);
  at(10, 100);
  EXPECT_EQ(vdp_status_read_8bit(z80_unit.clock), VDP_STATUS_VBLANK | VDP_STATUS_HBLANK);
}

}  // namespace
}  // namespace vdp_test
