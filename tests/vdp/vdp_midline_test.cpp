// Writes inside an active line: which of them reach the line being shown.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

using VdpMidLine = Vdp;

// Filled in by the hooks below; the tests preset drawn_line to -1, which then means that no line
// was drawn.
int drawn_line;
uint16_t budget_seen;
int scroll_seen;
void record_bg(int line) { drawn_line = line; }
// The budget has to be caught during the sprite parse, because it is back at the full line width
// once the register write returns.
void record_scan(int) { budget_seen = raster_sprite_budget; }
void ignore_parity(int) {}
void record_scroll(int line) {
  drawn_line = line;
  // Keeps the scroll value in force while the line is drawn, which may differ from the one the
  // register ends up with.
  scroll_seen = vdp_regs[VDP_REG_HSCROLL_M4];
}

TEST_F(VdpMidLine, DisplayToggleWithinAnActiveLine) {
  struct {
    const char* name;
    bool h40;
    bool enable;
    uint32_t dt;
    bool drawn;
    uint16_t budget;           // sprite budget the re-render's sprite parse saw
    // Half-open range: 0, 33 covers pixels 0 to 32, and 0, 0 means no border at all.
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
    // mode5() leaves the display on, so the enabling rows must switch it off first for the write
    // under test to change anything.
    if (c.enable) reg(1, 0x04);
    raster_bg_hook = record_bg;
    raster_sprite_hook = ignore_parity;
    raster_sprite_scan_hook = record_scan;
    raster_tile_dirty_count = 0;
    drawn_line = -1;
    budget_seen = 0;
    // The stub hooks draw no pixels, so any 0x40 found after the write is border put there by the
    // toggle.
    std::memset(raster_line_pixels, 0, sizeof raster_line_pixels);
    at(40, c.dt);
    reg(1, c.enable ? 0x44 : 0x04);
    EXPECT_EQ(drawn_line, c.drawn ? 40 : -1);
    EXPECT_EQ(budget_seen, c.budget);
    EXPECT_EQ(raster_sprite_budget, c.h40 ? 320 : 256);
    int first = -1, last = -1;
    for (int x = 0; x < frame_surface.view_w; x++) {
      // Picture pixel 0 lies at index 32 of the line buffer. With border in pixels 0 to 32, first
      // ends at 0 and last at 32, giving the range 0, 33; with none, both stay -1 and the range
      // becomes 0, 0.
      if (raster_line_pixels[0][32 + x] != 0x40) continue;
      if (first < 0) first = x;
      last = x;
    }
    EXPECT_EQ(first < 0 ? 0 : first, c.blank_from);
    EXPECT_EQ(last + 1, c.blank_to);
  }
}

// Colour 0 of a palette is kept in CRAM but its output map entry stays 0; map entry 0 carries the
// colour of the CRAM entry that register 7 selects.
TEST_F(VdpMidLine, Mode5ColourZeroOfEachPaletteReachesThePictureOnlyAsBackdrop) {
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
  // Map entry 0x10 was 0 above, so this colour must come from CRAM entry 0x10, whose red differs
  // from the white of entry 0x21.
  EXPECT_NE(raster_rgb565_map[0], 0);
  EXPECT_NE(raster_rgb565_map[0], raster_rgb565_map[0x21]);
  // This test never wrote entry 5, so the backdrop goes back to 0.
  reg(7, 0x05);
  EXPECT_EQ(raster_rgb565_map[0], 0);
}

// Writes within 860 mclk of an active line's start reach the line already
// shown: colours by outputting it again, table and scroll changes by drawing
// it again. Later writes wait for the next line.
TEST_F(VdpMidLine, ChangesEarlyInAnActiveLineReachThatLine) {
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
    // 0x14 keeps Mode 5 and DMA but clears the display bit, 0x40.
    if (c.kind == REG2_DISPLAY_OFF || c.kind == REG7 || c.kind == REG7_SAME) reg(1, 0x14);
    // Stores the colour beforehand, so the identical write under test changes nothing.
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
    // Marked only after the set-up writes, so that a lost mark can only come from the write under
    // test.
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

// A horizontal scroll write first draws, with the old scroll, the line the
// CPU has run into; the 8-bit VDPs look 15 mclk ahead.
TEST_F(VdpMidLine, HorizontalScrollWriteDrawsTheLineReachedFirst) {
  struct {
    const char* name;
    uint8_t model;
    int shown;    // the line drawn last
    // May be negative, for a write shortly before the next line starts.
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
    // The glasses feature is on in every row, so this byte alone decides whether the shutter
    // blocks the drawing.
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
      // Value first, then 0x80 plus the register number: 0x21 goes to register 8, the horizontal
      // scroll.
      vdp_cmdport_write_sms(0x21);
      vdp_cmdport_write_sms(0x88);
    }
    EXPECT_EQ(drawn_line, c.drawn);
    if (c.drawn >= 0) {
      // The line reached is drawn with the old scroll of 0 and the beam moves on to it; only then
      // does the register take 0x21.
      EXPECT_EQ(scroll_seen, 0);
      EXPECT_EQ(vdp_beam_line, c.drawn);
    }
    EXPECT_EQ(vdp_regs[VDP_REG_HSCROLL_M4], 0x21);
  }
  // TearDown() does not reset these two, so a closed shutter would carry over into later tests.
  system_ram[0x1FFB] = 0;
  cart16.features = 0;
}

}  // namespace
}  // namespace vdp_test
