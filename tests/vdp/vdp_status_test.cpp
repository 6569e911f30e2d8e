// Status reads, the HV counter, interrupt acknowledge and the interrupt
// re-drive and mode effects of register writes; the per-model reset.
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

TEST_F(VdpStatus, InterruptAcknowledgeOrder) {
  struct {
    const char* name;
    uint8_t reg0, reg1, hint, vint;
    uint32_t taken;  // level the 68000 enters
    uint32_t level;  // pending 68000 level after one acknowledge
    uint8_t hint_after, vint_after;
  } cases[] = {
      {"both pending and enabled: the vertical one first, level 4 left", 0x10, 0x64, 0x10, 0x20, 6, 4 << 8, 0x10, 0},
      {"vertical only", 0x00, 0x64, 0x10, 0x20, 6, 0, 0x10, 0},
      {"vertical pending but disabled: the horizontal one goes", 0x10, 0x44, 0x10, 0x20, 4, 0, 0, 0x20},
      {"horizontal only", 0x10, 0x44, 0x10, 0x00, 4, 0, 0, 0},
      {"horizontal taken while the vertical one waits: it stays pending", 0x10, 0x64, 0x10, 0x20, 4, 6 << 8, 0, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    reg(0, c.reg0);
    reg(1, c.reg1);
    vdp_hint_latched = c.hint;
    vdp_vint_latched = c.vint;
    vdp_status |= VDP_STATUS_VINT;
    cpu68k_main.irq_level = 6 << 8;
    EXPECT_EQ(vdp_irq_acknowledge(c.taken), -1);
    EXPECT_EQ(cpu68k_main.irq_level, c.level);
    EXPECT_EQ(vdp_hint_latched, c.hint_after);
    EXPECT_EQ(vdp_vint_latched, c.vint_after);
    const bool vertical_acknowledged = (c.vint & c.reg1) && !c.vint_after;
    EXPECT_EQ(bool(vdp_status & VDP_STATUS_VINT), !vertical_acknowledged);
  }
}

TEST_F(VdpStatus, EnableBitWritesRedriveTheInterrupt) {
  struct {
    const char* name;
    uint8_t reg0, reg1, hint, vint;
    uint32_t reg, value;
    std::vector<irq_call> calls;
  } cases[] = {
      {"H enabled while pending", 0x00, 0x04, 0x10, 0, 0, 0x10, {{'R', 4}}},
      {"H enabled while V is pending and enabled: level 6", 0x00, 0x24, 0x10, 0x20, 0, 0x10, {{'L', 6}}},
      {"H disabled while pending", 0x10, 0x04, 0x10, 0, 0, 0x00, {{'L', 0}}},
      {"H enable without a pending H: nothing", 0x00, 0x04, 0, 0x20, 0, 0x10, {}},
      {"V enabled while pending", 0x00, 0x04, 0, 0x20, 1, 0x24, {{'R', 6}}},
      {"V disabled with H pending and enabled: level 4", 0x10, 0x24, 0x10, 0x20, 1, 0x04, {{'L', 4}}},
      {"V disabled alone: level 0", 0x00, 0x24, 0x10, 0x20, 1, 0x04, {{'L', 0}}},
      {"V enable without a pending V: nothing", 0x00, 0x04, 0x10, 0, 1, 0x24, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    reg(0, c.reg0);
    reg(1, c.reg1);
    vdp_hint_latched = c.hint;
    vdp_vint_latched = c.vint;
    irq_calls.clear();
    reg(c.reg, c.value);
    EXPECT_EQ(irq_calls, c.calls);
  }
}

// The raise hook may run one more 68000 instruction; a command it writes
// stands once the register write that raised the interrupt returns.
TEST_F(VdpStatus, CommandWrittenFromTheRaiseHookStands) {
  mode5();
  vdp_vint_latched = 0x20;
  vdp_irq_raise_hook = [](uint32_t) {
    vdp_cmdport_write_main(0x4000);
    vdp_cmdport_write_main(0x0003);
  };
  reg(1, 0x74);
  EXPECT_EQ(vdp_addr, 0xC000);
  EXPECT_EQ(vdp_code, 0x01);
  EXPECT_EQ(vdp_ctrl_pending, 0);
}

TEST_F(VdpStatus, RegisterWritesKeepDerivedValues) {
  // Above register 10 nothing is stored outside Mode 5.
  reg(11, 0x07);
  EXPECT_EQ(vdp_regs[11], 0);
  mode5();
  reg(2, 0xFF);
  reg(3, 0xFF);
  reg(4, 0xFF);
  reg(5, 0xFF);
  reg(13, 0xFF);
  reg(11, 0x03);
  reg(16, 0x31);
  EXPECT_EQ(vdp_plane_a_base, 0xE000);
  EXPECT_EQ(vdp_window_base, 0xF800);
  EXPECT_EQ(vdp_plane_b_base, 0xE000);
  EXPECT_EQ(vdp_sat_base, 0xFE00);
  EXPECT_EQ(vdp_hscroll_base, 0xFC00);
  EXPECT_EQ(vdp_hscroll_mask, 0xFF);
  EXPECT_EQ(vdp_plane_width_shift, 7);
  EXPECT_EQ(vdp_plane_col_mask, 31);
  EXPECT_EQ(vdp_plane_row_mask, 0x3FF);
  reg(12, 0x81);  // H40 narrows the window and sprite table bases
  EXPECT_EQ(vdp_window_base, 0xF000);
  EXPECT_EQ(vdp_sat_base, 0xFC00);
  EXPECT_EQ(vdp_sat_index_mask, 0x3FF);
  EXPECT_EQ(vdp_hcount_table, vdp_hcount_h40.data());
  EXPECT_EQ(raster_sprite_budget, 320);
}

TEST_F(VdpStatus, WidthAndHeightChangesTakeEffectByTiming) {
  struct {
    const char* name;
    int line;
    uint32_t pos;
    bool vblank;
    int32_t view_w;
    bool deferred;
  } cases[] = {
      {"H40 in the frame's first run line: at once", -1, 2000, false, 320, false},
      {"H40 early in an active line: at once", 100, 800, false, 320, false},
      {"H40 late in an active line: next frame", 100, 900, false, 256, true},
      {"H40 in blanking: next frame", 230, 0, true, 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5();
    at(c.line, c.pos);
    if (c.vblank) vdp_status |= VDP_STATUS_VBLANK;
    frame_surface.change_flags = 0;
    reg(12, 0x81);
    EXPECT_EQ(frame_surface.view_w, c.view_w);
    EXPECT_EQ(frame_surface.change_flags & 2, c.deferred ? 2 : 0);
  }
  // Mode 5 entered in blanking waits for the frame start; outside it the
  // height and the top border follow at once.
  boot(MODEL_MD, 1, 1);
  reg(1, 0x0C);
  EXPECT_EQ(frame_surface.view_h, 240);
  EXPECT_EQ(frame_surface.view_y, 24);
  EXPECT_EQ(vdp_vjump, 266);
  boot(MODEL_MD, 0, 1);
  reg(1, 0x04);
  EXPECT_EQ(frame_surface.view_h, 224);
  EXPECT_EQ(frame_surface.view_y, 8);
  boot(MODEL_MD);
  vblank();
  reg(1, 0x04);
  EXPECT_EQ(frame_surface.view_h, 192);
  EXPECT_EQ(frame_surface.change_flags & 2, 2);
  // The Master System II follows the 224-line mode; the Master System I does not.
  for (uint8_t model : {MODEL_SMS_II, MODEL_SMS}) {
    SCOPED_TRACE(int(model));
    boot(model);
    at(10);
    vdp_cmdport_write_sms(0x10);
    vdp_cmdport_write_sms(0x81);  // M1, with M4 and M2 from the preset: 224 lines
    EXPECT_EQ(frame_surface.view_h, model == MODEL_SMS_II ? 224 : 192);
    EXPECT_EQ(vdp_vjump, model == MODEL_SMS_II ? 234 : 218);
  }
}

TEST_F(VdpStatus, SgVramRearrangesOnTheSg1000Only) {
  for (uint8_t model : {MODEL_SG1000, MODEL_SG1000_II}) {
    SCOPED_TRACE(int(model));
    boot(model);
    for (uint32_t o = 0; o < 0x4000; o++) vdp_vram[o] = uint8_t(o * 7 + (o >> 8));
    uint8_t before[0x4000];
    std::memcpy(before, vdp_vram, sizeof before);
    vdp_cmdport_write_tms(0x80);
    vdp_cmdport_write_tms(0x81);  // 16K
    const bool moved = std::memcmp(before, vdp_vram, sizeof before) != 0;
    EXPECT_EQ(moved, model == MODEL_SG1000);
    if (model == MODEL_SG1000) {  // 16K word at o = 0x0040 moves to 0x1000
      EXPECT_EQ(vdp_vram[0x1000], before[0x0040]);
    }
    vdp_cmdport_write_tms(0x00);
    vdp_cmdport_write_tms(0x81);  // back to 4K: the two mappings undo each other
    EXPECT_EQ(std::memcmp(before, vdp_vram, sizeof before), 0);
  }
}

TEST_F(VdpStatus, ResetPerModel) {
  struct {
    const char* name;
    uint8_t model;
    uint8_t pal;
    uint8_t borders;
    uint8_t reg0, reg1, reg2, reg10;
    uint16_t status;
    int32_t view_x, view_y;
    void (*write8)(uint32_t);
  } cases[] = {
      {"Mega Drive NTSC: no preset, Mode 4", MODEL_MD, 0, 0, 0, 0, 0, 0, 0x200, 0, 0, vdp_dataport_write8_mode4},
      {"Mega Drive PAL with borders", MODEL_MD, 1, 3, 0, 0, 0, 0, 0x201, 14, 48, vdp_dataport_write8_mode4},
      {"Mega Drive running an SMS cartridge", MODEL_MD_SMS, 0, 0, 0, 0, 0, 0, 0x200, 0, 0, vdp_dataport_write8_mode4},
      {"Master System", MODEL_SMS, 0, 1, 0x36, 0x80, 0xFF, 0xFF, 0, 0, 24, vdp_dataport_write8_sms},
      {"Master System II PAL", MODEL_SMS_II, 1, 0, 0x36, 0x80, 0xFF, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
      {"Mark III", MODEL_MARK_III, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
      {"SG-1000", MODEL_SG1000, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_tms},
      {"Game Gear window", MODEL_GG, 0, 0, 0, 0, 0, 0xFF, 0, -48, -24, vdp_dataport_write8_gg},
      {"Game Gear with borders NTSC", MODEL_GG, 0, 3, 0, 0, 0, 0xFF, 0, 14, 24, vdp_dataport_write8_gg},
      {"Game Gear with borders PAL", MODEL_GG, 1, 3, 0, 0, 0, 0xFF, 0, 14, 48, vdp_dataport_write8_gg},
      {"Game Gear in SMS mode", MODEL_GG_SMS, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(c.model, c.pal, c.borders);
    EXPECT_EQ(vdp_regs[0], c.reg0);
    EXPECT_EQ(vdp_regs[1], c.reg1);
    EXPECT_EQ(vdp_regs[2], c.reg2);
    EXPECT_EQ(vdp_regs[10], c.reg10);
    EXPECT_EQ(vdp_status, c.status);
    EXPECT_EQ(frame_surface.view_x, c.view_x);
    EXPECT_EQ(frame_surface.view_y, c.view_y);
    EXPECT_EQ(frame_surface.view_w, 256);
    EXPECT_EQ(frame_surface.view_h, 192);
    EXPECT_EQ(vdp_data_write8_hook, c.write8);
    EXPECT_EQ(vdp_data_write16_hook, vdp_dataport_write16_mode4);
    EXPECT_EQ(vdp_hv_latch, 0x10000u);
    EXPECT_EQ(vdp_vjump, c.pal ? 242 : 218);
    EXPECT_EQ(vdp_queued_ctrl, -1);
    EXPECT_EQ(raster_bg_hook, c.model >= MODEL_MD || c.model == MODEL_SMS || c.model == MODEL_SMS_II
                                  ? raster_bg_mode4
                                  : raster_bg_tms_graphic1);
  }
}

}  // namespace
}  // namespace vdp_test

namespace vdp_test {
namespace {

int drawn_line;
uint16_t budget_seen;
void record_bg(int line) { drawn_line = line; }
void record_scan(int) { budget_seen = raster_sprite_budget; }
void ignore_parity(int) {}

TEST_F(VdpStatus, DisplayToggleWithinAnActiveLine) {
  struct {
    const char* name;
    bool h40;
    bool enable;
    uint32_t dt;
    bool drawn;
    uint16_t budget;           // sprite budget the re-render's sprite parse saw
    int blank_from, blank_to;  // border pixels left in the line buffer
  } cases[] = {
      {"enabled at 300: full budget", false, true, 300, true, 256, 0, 0},
      {"enabled at 400: budget 128", false, true, 400, true, 128, 0, 0},
      {"enabled at 400 in H40: budget 128", true, true, 400, true, 128, 0, 0},
      {"enabled at 1000 in H40: the first 33 pixels stay border", true, true, 1000, true, 320, 0, 33},
      {"disabled at 1000 in H32: border from pixel 30", false, false, 1000, false, 0, 30, 256},
      {"enabled past the line's last pixel: nothing", false, true, 3400, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5(c.h40);
    if (c.enable) reg(1, 0x04);
    raster_bg_hook = record_bg;
    raster_sprite_hook = ignore_parity;
    raster_sprite_scan_hook = record_scan;
    raster_tile_dirty_count = 0;
    drawn_line = -1;
    budget_seen = 0;
    std::memset(raster_line_pixels, 0, sizeof raster_line_pixels);
    at(40, c.dt);
    reg(1, c.enable ? 0x44 : 0x04);
    EXPECT_EQ(drawn_line, c.drawn ? 40 : -1);
    EXPECT_EQ(budget_seen, c.budget);
    EXPECT_EQ(raster_sprite_budget, c.h40 ? 320 : 256);
    int first = -1, last = -1;
    for (int x = 0; x < frame_surface.view_w; x++) {
      if (raster_line_pixels[0][32 + x] != 0x40) continue;
      if (first < 0) first = x;
      last = x;
    }
    EXPECT_EQ(first < 0 ? 0 : first, c.blank_from);
    EXPECT_EQ(last + 1, c.blank_to);
  }
}

TEST_F(VdpStatus, Mode5ColourZeroOfEachPaletteReachesThePictureOnlyAsBackdrop) {
  mode5();
  reg(0, 0x04);  // full colour
  reg(7, 0x21);
  vblank();
  cmd(3, 0x0020);  // entry 0x10
  wr(0x000E);
  EXPECT_EQ(vdp_cram[0x10], 0x007);
  EXPECT_EQ(raster_rgb565_map[0x10], 0);
  cmd(3, 0x0042);  // entry 0x21: the backdrop
  wr(0x0EEE);
  EXPECT_NE(raster_rgb565_map[0x21], 0);
  EXPECT_EQ(raster_rgb565_map[0], raster_rgb565_map[0x21]);
  // A new backdrop index takes its colour at once.
  reg(7, 0x10);
  EXPECT_NE(raster_rgb565_map[0], 0);
  EXPECT_NE(raster_rgb565_map[0], raster_rgb565_map[0x21]);
  reg(7, 0x05);
  EXPECT_EQ(raster_rgb565_map[0], 0);
}

}  // namespace
}  // namespace vdp_test

namespace vdp_test {
namespace {

// Writes within 860 mclk of an active line's start reach the line already
// shown: colours by outputting it again, table and scroll changes by drawing
// it again. Later writes wait for the next line.
TEST_F(VdpStatus, ChangesEarlyInAnActiveLineReachThatLine) {
  enum Kind { CRAM, CRAM_SAME, VSRAM, VSRAM_COLUMN, REG2, REG2_DISPLAY_OFF, REG7, REG7_SAME };
  struct {
    const char* name;
    Kind kind;
    uint32_t pos;
    bool drawn, output;
  } cases[] = {
      {"CRAM change: output again", CRAM, 860, false, true},
      {"CRAM change after 860: nothing", CRAM, 861, false, false},
      {"CRAM write of the same colour: nothing", CRAM_SAME, 100, false, false},
      {"VSRAM without column scroll: nothing", VSRAM, 100, false, false},
      {"VSRAM with column scroll: drawn again", VSRAM_COLUMN, 860, true, true},
      {"VSRAM with column scroll after 860: nothing", VSRAM_COLUMN, 861, false, false},
      {"plane A address: drawn again", REG2, 500, true, true},
      {"plane A address after 860: nothing", REG2, 900, false, false},
      {"plane A address with the display off: nothing", REG2_DISPLAY_OFF, 500, false, false},
      {"backdrop index with the display off: output again", REG7, 500, false, true},
      {"backdrop index unchanged: nothing", REG7_SAME, 500, false, false},
  };
  constexpr uint16_t mark = 0xDEAD;
  const auto saved_surface = frame_surface;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5();
    frame_surface.pixels = frame_pixels;
    frame_surface.height = FRAME_HEIGHT;
    frame_surface.pitch = FRAME_PITCH;
    if (c.kind == VSRAM_COLUMN) reg(11, 0x04);
    if (c.kind == REG2_DISPLAY_OFF || c.kind == REG7 || c.kind == REG7_SAME) reg(1, 0x14);
    if (c.kind == CRAM_SAME) {
      cmd(3, 0x0002);
      wr(0x0EEE);
    }
    raster_bg_hook = record_bg;
    raster_sprite_hook = ignore_parity;
    raster_sprite_scan_hook = [](int) {};
    drawn_line = -1;
    at(40, c.pos);
    uint16_t* row = frame_pixels + (40 + frame_surface.view_y) * FRAME_WIDTH;
    row[0] = mark;
    switch (c.kind) {
      case CRAM:
      case CRAM_SAME:
        cmd(3, 0x0002);
        wr(0x0EEE);
        break;
      case VSRAM:
      case VSRAM_COLUMN:
        cmd(5, 0x0000);
        wr(0x0123);
        break;
      case REG2:
      case REG2_DISPLAY_OFF: reg(2, 0x38); break;
      case REG7: reg(7, 0x11); break;
      case REG7_SAME: reg(7, 0x00); break;
    }
    EXPECT_EQ(drawn_line, c.drawn ? 40 : -1);
    EXPECT_EQ(row[0] != mark, c.output);
  }
  frame_surface = saved_surface;
}

}  // namespace
}  // namespace vdp_test

namespace vdp_test {
namespace {

int scroll_seen;
void record_scroll(int line) {
  drawn_line = line;
  scroll_seen = vdp_regs[VDP_REG_HSCROLL_M4];
}

// A horizontal scroll write first draws, with the old scroll, the line the
// CPU has run into; the 8-bit VDPs look 15 mclk ahead.
TEST_F(VdpStatus, HorizontalScrollWriteDrawsTheLineReachedFirst) {
  struct {
    const char* name;
    uint8_t model;
    int shown;    // the line drawn last
    int32_t pos;  // time of the write from the start of the next line
    bool shutter;
    int drawn;
  } cases[] = {
      {"Master System, into the next line", MODEL_SMS, 10, 100, false, 11},
      {"Master System, 15 mclk ahead", MODEL_SMS, 10, -10, false, 11},
      {"Master System, still in the line shown", MODEL_SMS, 10, -20, false, -1},
      {"Master System, 3-D shutter closed", MODEL_SMS, 10, 100, true, -1},
      {"Master System, past the picture", MODEL_SMS, 191, 100, false, -1},
      {"Mega Drive VDP, no look-ahead", MODEL_MD_SMS, 10, -10, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(c.model);
    vdp_regs[VDP_REG_MODE2] |= VDP_MODE2_DISPLAY_ON;
    cart16.features = feature_3d_glasses;
    system_ram[0x1FFB] = c.shutter ? 1 : 0;
    raster_bg_hook = record_scroll;
    raster_sprite_hook = ignore_parity;
    raster_sprite_scan_hook = [](int) {};
    drawn_line = -1;
    scroll_seen = -1;
    at(c.shown);
    z80_unit.clock = uint32_t(int32_t(c.shown + 2) * 3420 + c.pos);
    if (c.model == MODEL_MD_SMS) {
      vdp_cmdport_write_8bit_mode5(0x21);
      vdp_cmdport_write_8bit_mode5(0x88);
    } else {
      vdp_cmdport_write_sms(0x21);
      vdp_cmdport_write_sms(0x88);
    }
    EXPECT_EQ(drawn_line, c.drawn);
    if (c.drawn >= 0) {
      EXPECT_EQ(scroll_seen, 0);
      EXPECT_EQ(vdp_beam_line, c.drawn);
    }
    EXPECT_EQ(vdp_regs[VDP_REG_HSCROLL_M4], 0x21);
  }
  system_ram[0x1FFB] = 0;
  cart16.features = 0;
}

}  // namespace
}  // namespace vdp_test

namespace vdp_test {
namespace {

// 8-bit VDPs: the mode bits M1-M4 of registers 0 and 1 choose the background
// renderer; entering or leaving Mode 4 also switches the sprite renderers.
TEST_F(VdpStatus, EightBitModeBitsChooseTheRenderers) {
  using bg_fn = void (*)(int);
  struct {
    uint8_t mode;  // (register 0 & 6) | (register 1 & 0x18)
    bg_fn sms, tms;
  } cases[] = {
      {0x00, raster_bg_tms_graphic1, raster_bg_tms_graphic1},
      {0x02, raster_bg_tms_graphic2, raster_bg_tms_graphic2},
      {0x08, raster_bg_tms_multicolour, raster_bg_tms_multicolour},
      {0x0A, raster_bg_tms_multicolour_m2, raster_bg_tms_multicolour_m2},
      {0x10, raster_bg_tms_text, raster_bg_tms_text},
      {0x12, raster_bg_tms_text_m2, raster_bg_tms_text_m2},
      {0x18, raster_bg_tms_invalid, raster_bg_tms_invalid},
      {0x1A, raster_bg_tms_invalid, raster_bg_tms_invalid},
      {0x04, raster_bg_mode4, raster_bg_tms_graphic1},  // the TMS9918 has no M4
      {0x1E, raster_bg_mode4, raster_bg_tms_invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    for (bool tms : {false, true}) {
      boot(tms ? MODEL_SG1000 : MODEL_MARK_III);
      auto write = tms ? vdp_cmdport_write_tms : vdp_cmdport_write_sms;
      write(c.mode & 0x18);
      write(0x81);
      write(c.mode & 0x06);
      write(0x80);
      EXPECT_EQ(raster_bg_hook, tms ? c.tms : c.sms) << (tms ? "TMS" : "SMS");
      const bool m4 = !tms && (c.mode & 4);
      EXPECT_EQ(raster_sprite_hook, m4 ? raster_sprites_mode4 : raster_sprites_tms);
      EXPECT_EQ(raster_sprite_scan_hook, m4 ? raster_sprite_scan_mode4 : raster_sprite_scan_tms);
      EXPECT_EQ(raster_tile_dirty_count, m4 ? 512 : 0);
    }
  }
  // Leaving Mode 4 again drops the pending pattern updates.
  boot(MODEL_MARK_III);
  vdp_cmdport_write_sms(0x04);
  vdp_cmdport_write_sms(0x80);
  vdp_cmdport_write_sms(0x00);
  vdp_cmdport_write_sms(0x80);
  EXPECT_EQ(raster_sprite_hook, raster_sprites_tms);
  EXPECT_EQ(raster_tile_dirty_count, 0);
}

}  // namespace
}  // namespace vdp_test
