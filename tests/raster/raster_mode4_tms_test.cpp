// Mode 4 and TMS9918 renderers on VDP state written directly: solid-colour
// patterns placed where a rule must (or must not) take them, read back from
// the line buffer and the status bits.
#include <gtest/gtest.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"

namespace {

class Raster8 : public ::testing::Test {
 protected:
  core_test::kept_settings kept_;

  void setup(uint8_t model, bool mode4 = true, int view_h = 192) {
    machine_model = model;
    user_settings = {};
    frame_surface = {};
    frame_surface.pixels = frame_pixels;
    frame_surface.width = FRAME_WIDTH;
    frame_surface.height = FRAME_HEIGHT;
    frame_surface.pitch = FRAME_PITCH;
    frame_surface.view_w = 256;
    frame_surface.view_h = view_h;
    vdp_frame_lines = 262;
    static bool built = false;
    if (!built) raster_build_tables();
    built = true;
    raster_clear();
    std::memset(vdp_vram, 0, sizeof vdp_vram);
    std::memset(vdp_regs, 0, sizeof vdp_regs);
    std::memset(raster_tile_dirty_rows, 0, sizeof raster_tile_dirty_rows);
    raster_tile_dirty_count = 0;
    vdp_status = 0;
    vdp_mode4_vscroll = 0;
    vdp_regs[VDP_REG_MODE2] = VDP_MODE2_DISPLAY_ON;
    raster_tile_cache_hook = raster_tile_cache_mode4;
    if (mode4) {
      vdp_regs[VDP_REG_MODE1] = VDP_MODE1_M4;
      vdp_regs[VDP_REG_PLANE_A] = 0xFF;  // names at 0x3800
      vdp_regs[VDP_REG_SAT] = 0xFF;      // sprites at 0x3F00
      vdp_regs[6] = 0xFB;                // sprite patterns 0-255
      raster_bg_hook = raster_bg_mode4;
      raster_sprite_hook = raster_sprites_mode4;
      raster_sprite_scan_hook = raster_sprite_scan_mode4;
    } else {
      raster_bg_hook = raster_bg_tms_graphic1;
      raster_sprite_hook = raster_sprites_tms;
      raster_sprite_scan_hook = raster_sprite_scan_tms;
    }
  }

  // Mode 4 pattern t in one colour.
  static void solid(uint32_t t, uint32_t colour) {
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t plane = 0; plane < 4; ++plane) vdp_vram[t * 32 + r * 4 + plane] = (colour >> plane & 1) ? 0xFF : 0;
    for (uint32_t r = 0; r < 8; ++r) vdp_mark_dirty(t * 32 + r * 4);
  }
  // Mode 4 name entry of (row, column) at base.
  static void name(uint32_t row, uint32_t col, uint32_t entry, uint32_t base = 0x3800) {
    vdp_vram[base + row * 64 + col * 2] = uint8_t(entry);
    vdp_vram[base + row * 64 + col * 2 + 1] = uint8_t(entry >> 8);
  }
  static void fill_names(uint32_t entry, uint32_t base = 0x3800, uint32_t rows = 32) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < 32; ++c) name(r, c, entry, base);
  }
  static void draw(int line) {
    vdp_beam_line = uint16_t(line);
    raster_draw_line(line);
  }
  static uint8_t px(int x) { return raster_line_pixels[0][RASTER_LINE_ORIGIN + x]; }
  static uint8_t colour(int x) { return px(x) & 0x0F; }

  // Mode 4 sprite j at (x, y) with pattern tile.
  static void sprite(uint32_t j, int y, int x, uint32_t tile) {
    vdp_vram[0x3F00 + j] = uint8_t(y);
    vdp_vram[0x3F80 + 2 * j] = uint8_t(x);
    vdp_vram[0x3F81 + 2 * j] = uint8_t(tile);
  }
  // Draws line L with the sprites parsed for it.
  static void draw_with_sprites(int line) {
    raster_sprite_scan_hook(line - 1);
    draw(line);
  }
};

TEST_F(Raster8, Mode4FineScrollAndTopRowsLock) {
  setup(MODEL_SMS_II);
  solid(1, 1);
  solid(2, 5);
  fill_names(1);
  for (uint32_t r = 0; r < 32; ++r) name(r, 0, 2);
  vdp_regs[VDP_REG_HSCROLL_M4] = 3;  // pixels 0-2: colour 0 of palette 0, column 0 at 3
  draw(40);
  EXPECT_EQ(px(0), 0x00);
  EXPECT_EQ(px(2), 0x00);
  EXPECT_EQ(colour(3), 5);
  EXPECT_EQ(colour(10), 5);
  EXPECT_EQ(colour(11), 1);

  vdp_regs[VDP_REG_MODE1] |= 0x40;  // lines 0-15 unscrolled
  vdp_regs[VDP_REG_HSCROLL_M4] = 0x40;
  draw(15);
  EXPECT_EQ(colour(0), 5);
  draw(16);
  EXPECT_EQ(colour(63), 1);
  EXPECT_EQ(colour(64), 5);  // first column 24
}

TEST_F(Raster8, Mode4VerticalScrollWrapsAt224AndTheRightColumnsLock) {
  setup(MODEL_SMS_II);
  solid(1, 1);
  solid(3, 7);
  fill_names(1);
  for (uint32_t c = 0; c < 32; ++c) name(0, c, 3);
  vdp_mode4_vscroll = 200;
  draw(30);  // plane line (200 + 30) mod 224 = 6: name row 0
  EXPECT_EQ(colour(100), 7);
  draw(23);  // plane line 223: row 27
  EXPECT_EQ(colour(100), 1);

  vdp_regs[VDP_REG_MODE1] |= 0x80;  // columns 24-31 take the unscrolled row
  draw(30);
  EXPECT_EQ(colour(191), 7);
  EXPECT_EQ(colour(192), 1);
  draw(4);  // scrolled: plane line 204, row 25; unscrolled: row 0
  EXPECT_EQ(colour(191), 1);
  EXPECT_EQ(colour(192), 7);
}

TEST_F(Raster8, Mode4NameTableMaskOfTheOlderVdp) {
  for (uint8_t model : {MODEL_SMS, MODEL_SMS_II}) {
    SCOPED_TRACE(int(model));
    setup(model);
    solid(1, 1);
    solid(4, 9);
    vdp_regs[VDP_REG_PLANE_A] = 0xFE;
    fill_names(1);
    for (uint32_t r = 16; r < 28; ++r)
      for (uint32_t c = 0; c < 32; ++c) name(r, c, 4);
    draw(130);  // row 16
    EXPECT_EQ(colour(8), model == MODEL_SMS ? 1 : 9);
  }
}

// The background reads each row's names from the row's own 64 bytes; the
// reference reads every name byte at its own address within the 16 KB, on
// random names, patterns, scrolls, locks, name-table registers, models and
// picture heights.
TEST_F(Raster8, Mode4BackgroundMatchesNamesReadByteByByte) {
  uint32_t seed = 29;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const int view_h = round % 3 == 0 ? 192 : round % 3 == 1 ? 224 : 240;
    const bool older = round & 1;
    setup(older ? MODEL_SMS : MODEL_SMS_II, true, view_h);
    for (uint32_t a = 0; a < 0x4000; ++a) vdp_vram[a] = uint8_t(rnd());
    for (uint32_t i = 0; i < 2048 * 64; ++i) raster_tile_cache[i] = uint8_t(rnd() & 15);
    vdp_regs[VDP_REG_MODE1] = uint8_t(VDP_MODE1_M4 | (rnd() & 0xC0));
    vdp_regs[VDP_REG_PLANE_A] = uint8_t(rnd());
    vdp_regs[VDP_REG_HSCROLL_M4] = uint8_t(rnd());
    vdp_mode4_vscroll = uint16_t(rnd() & 0xFF);
    const int line = int(rnd() % uint32_t(view_h));
    raster_bg_mode4(line);

    const uint32_t h = (line < 16 && (vdp_regs[VDP_REG_MODE1] & 0x40)) ? 0 : vdp_regs[VDP_REG_HSCROLL_M4];
    const uint32_t nm = (((uint32_t(vdp_regs[VDP_REG_PLANE_A]) << 10) ^ 0xC3FF) & 0xFFFF) | (older ? 0 : 0x400);
    auto row_addr = [&](uint32_t y) {
      return view_h <= 192 ? ((y % 224 >> 3) * 64 + 0x3800) & nm : (nm & 0x3700) + ((y & 255) >> 3) * 64;
    };
    for (int x = 0; x < 256; ++x) {
      if (uint32_t(x) < (h & 7)) {
        ASSERT_EQ(px(x), 0) << x;
        continue;
      }
      const bool locked = (vdp_regs[VDP_REG_MODE1] & 0x80) && uint32_t(x) >= (h & 7) + 192;
      const uint32_t y = locked ? uint32_t(line) : vdp_mode4_vscroll + uint32_t(line);
      const uint32_t a = row_addr(y) + 2 * (((uint32_t(x) - h) & 255) >> 3);
      const uint32_t entry = vdp_vram[a & 0x3FFF] | uint32_t(vdp_vram[(a + 1) & 0x3FFF]) << 8;
      const uint32_t row = (view_h <= 192 ? y % 224 : y & 255) & 7;
      const uint32_t col = (uint32_t(x) - h) & 7;
      ASSERT_EQ(px(x), raster_tile_cache[(entry & 0x7FF) * 64 + row * 8 + col] | ((entry >> 7) & 0x30)) << x;
    }
  }
}

TEST_F(Raster8, Mode4CollisionPositionAndOverflow) {
  setup(MODEL_SMS_II);
  solid(0x80, 2);
  sprite(0, 49, 100, 0x80);
  sprite(1, 49, 100, 0x80);
  sprite(2, 208, 0, 0);
  draw_with_sprites(50);
  EXPECT_TRUE(vdp_status & VDP_STATUS_COLLISION);
  EXPECT_EQ(raster_collision_pos, 0x3238);
  sprite(1, 49, 90, 0x80);  // a later collision on the line keeps the first position
  draw_with_sprites(50);
  EXPECT_EQ(raster_collision_pos, 0x3238);

  // Nine sprites on line 100: eight drawn, bit 6 with the line's sprites;
  // the parse for the next picture (line -1) sets nothing.
  setup(MODEL_SMS_II);
  solid(0x80, 2);
  for (uint32_t j = 0; j < 9; ++j) sprite(j, 99, 20 * j, 0x80);
  sprite(9, 208, 0, 0);
  draw_with_sprites(100);
  EXPECT_TRUE(vdp_status & VDP_STATUS_OVERFLOW);
  EXPECT_EQ(colour(140), 2);
  EXPECT_EQ(colour(160), 0);
  raster_sprite_carry = 0;
  for (uint32_t j = 0; j < 9; ++j) sprite(j, 255, 20 * j, 0x80);
  raster_sprite_scan_mode4(-1);
  EXPECT_EQ(raster_sprite_count[0], 8);
  EXPECT_EQ(raster_sprite_carry, 0);
}

TEST_F(Raster8, Mode4EndMarkerByScreenHeight) {
  for (int view_h : {192, 224}) {
    SCOPED_TRACE(view_h);
    setup(MODEL_SMS_II, true, view_h);
    solid(0x80, 2);
    sprite(0, 208, 0, 0x80);  // on 224 lines an ordinary position: lines 209-216
    sprite(1, 100, 50, 0x80);
    sprite(2, 240, 0, 0);
    draw_with_sprites(101);
    EXPECT_EQ(colour(50), view_h == 192 ? 0 : 2);
  }
}

TEST_F(Raster8, Mode4ZoomOfTheFirstFourSpritesOnTheOlderVdp) {
  struct {
    uint8_t model;
    int fifth_width;
  } rows[] = {{MODEL_SMS, 8}, {MODEL_SMS_II, 16}, {MODEL_MD_SMS, 8}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.model));
    setup(r.model);
    vdp_regs[VDP_REG_MODE2] |= 0x01;
    solid(0x80, 2);
    for (uint32_t j = 0; j < 5; ++j) sprite(j, 99, 40 * j, 0x80);
    sprite(5, 208, 0, 0);
    draw_with_sprites(100);
    EXPECT_EQ(colour(160 + r.fifth_width - 1), 2);
    EXPECT_EQ(colour(160 + r.fifth_width), 0);
  }
}

TEST_F(Raster8, Mode4SpriteBehindPriorityStillCollides) {
  setup(MODEL_SMS_II);
  solid(1, 3);
  fill_names(1 | 0x1000);  // every cell in front of sprites
  solid(0x80, 2);
  sprite(0, 49, 100, 0x80);
  sprite(1, 49, 104, 0x80);
  sprite(2, 208, 0, 0);
  draw_with_sprites(50);
  EXPECT_EQ(colour(102), 3);
  EXPECT_TRUE(vdp_status & VDP_STATUS_COLLISION);
}

// 8 x 16 sprites take an even pattern and the next one below it; register 0
// bit 3 moves every sprite 8 pixels left.
TEST_F(Raster8, Mode4TallSpritesAndTheLeftShift) {
  setup(MODEL_SMS_II);
  vdp_regs[VDP_REG_MODE2] |= 0x02;
  solid(0x80, 2);
  solid(0x81, 3);
  sprite(0, 49, 100, 0x81);  // bit 0 of the pattern number is ignored
  sprite(1, 208, 0, 0);
  draw_with_sprites(50);
  EXPECT_EQ(colour(100), 2);
  draw_with_sprites(58);  // row 8: the second pattern
  EXPECT_EQ(colour(100), 3);
  draw_with_sprites(66);  // row 16: past the sprite
  EXPECT_EQ(colour(100), 0);

  vdp_regs[VDP_REG_MODE1] |= 0x08;
  draw_with_sprites(50);
  EXPECT_EQ(colour(91), 0);
  EXPECT_EQ(colour(92), 2);
  EXPECT_EQ(colour(99), 2);
  EXPECT_EQ(colour(100), 0);
}

TEST_F(Raster8, TmsTextModeHasNoSprites) {
  setup(MODEL_SG1000, false);
  vdp_regs[VDP_REG_MODE2] |= 0x10;
  vdp_regs[VDP_REG_BACKDROP] = 0xF4;
  vdp_regs[VDP_REG_PLANE_B] = 1;  // patterns 0x0800
  vdp_vram[0x0800] = 0x80;        // pattern 0, row 0: the first pixel set
  raster_bg_hook = raster_bg_tms_text;
  vdp_status = 0x1F;
  draw(0);
  EXPECT_EQ(px(7), 0x40);
  EXPECT_EQ(px(8), 0x1F);
  EXPECT_EQ(px(9), 0x14);
  EXPECT_EQ(px(248), 0x40);
  EXPECT_EQ(raster_sprite_count[1], 0);
  EXPECT_EQ(vdp_status & 0x1F, 0);
}

TEST_F(Raster8, TmsGraphics2ThirdsMaskedOnTheSg1000Only) {
  for (uint8_t model : {MODEL_SG1000, MODEL_SMS_II}) {
    SCOPED_TRACE(int(model));
    setup(model, false);
    vdp_regs[VDP_REG_MODE1] = 0x02;
    vdp_regs[VDP_REG_WINDOW] = 0xFF;  // colours 0x2000, no masking
    vdp_regs[VDP_REG_PLANE_B] = 0x00;
    raster_bg_hook = raster_bg_tms_graphic2;
    for (uint32_t a = 0x2000; a < 0x3800; ++a) vdp_vram[a] = 0x51;
    vdp_vram[0x0800] = 0xFF;  // second third, pattern 0, row 0
    draw(64);
    EXPECT_EQ(px(0), model == MODEL_SG1000 ? 0x11 : 0x15);
  }
}

// Register 3 = 0x9F: on the older VDPs every third takes its colours from
// the first third's area (the name bits kept); above model 0x20 each third
// has its own.
TEST_F(Raster8, TmsGraphics2ColourThirdsMaskedOnTheOlderVdps) {
  for (uint8_t model : {MODEL_SG1000, MODEL_SMS, MODEL_SMS_II}) {
    SCOPED_TRACE(int(model));
    setup(model, false);
    vdp_regs[VDP_REG_MODE1] = 0x02;
    vdp_regs[VDP_REG_WINDOW] = 0x9F;
    vdp_regs[VDP_REG_PLANE_B] = 0x03;  // patterns per third from 0x0000
    vdp_regs[VDP_REG_PLANE_A] = 0x0E;  // names at 0x3800, all pattern 0
    raster_bg_hook = raster_bg_tms_graphic2;
    for (uint32_t a = 0x2000; a < 0x2800; ++a) vdp_vram[a] = 0x51;  // first third's colours
    for (uint32_t a = 0x2800; a < 0x3000; ++a) vdp_vram[a] = 0x62;  // second third's
    vdp_vram[0x0800] = 0xF0;                                        // second third, pattern 0, row 0
    draw(64);
    EXPECT_EQ(px(0), model_has_sms2_vdp(model) ? 0x16 : 0x15);
    EXPECT_EQ(px(4), model_has_sms2_vdp(model) ? 0x12 : 0x11);

    // Register 3 = 0x80 masks the name bits too, but only on the older VDPs.
    vdp_regs[VDP_REG_WINDOW] = 0x80;
    for (uint32_t c = 0; c < 32; ++c) vdp_vram[0x3800 + c] = 0x08;  // pattern 8 on row 0
    vdp_vram[0x0040] = 0xF0;
    for (uint32_t a = 0x2040; a < 0x2048; ++a) vdp_vram[a] = 0x73;  // pattern 8's colours
    draw(0);
    EXPECT_EQ(px(0), model_has_sms2_vdp(model) ? 0x17 : 0x15);
  }
}

TEST_F(Raster8, TmsFifthSpriteNumberAndEndMarker) {
  setup(MODEL_SG1000, false);
  vdp_regs[VDP_REG_SAT] = 0x36;  // 0x1B00
  auto tms_sprite = [](uint32_t j, uint8_t y, uint8_t x) {
    vdp_vram[0x1B00 + 4 * j] = y;
    vdp_vram[0x1B01 + 4 * j] = x;
    vdp_vram[0x1B03 + 4 * j] = 0x0F;
  };
  for (uint32_t j = 0; j < 8; ++j) tms_sprite(j, j < 3 || j == 5 || j == 7 ? 49 : 0, uint8_t(30 * j));
  tms_sprite(8, 208, 0);
  raster_sprite_scan_tms(49);  // for line 50: the fifth covering sprite is number 7
  EXPECT_EQ(vdp_status & 0x1F, 7);
  EXPECT_EQ(raster_sprite_carry, VDP_STATUS_OVERFLOW);
  EXPECT_EQ(raster_sprite_count[0], 4);

  tms_sprite(3, 208, 0);
  raster_sprite_scan_tms(49);
  EXPECT_EQ(vdp_status & 0x1F, 3);
  EXPECT_EQ(raster_sprite_count[0], 3);

  tms_sprite(0, 255, 0);  // Y 255 is -1: row 0 on line 0
  raster_sprite_scan_tms(-1);
  EXPECT_EQ(raster_sprite_count[0], 1);
  EXPECT_EQ(raster_sprite_lists[0][0].row, 0);

  // Unlike Mode 4, a fifth sprite found by the parse for line 0 (line -1) is flagged.
  for (uint32_t j = 0; j < 5; ++j) tms_sprite(j, 255, uint8_t(30 * j));
  raster_sprite_carry = 0;
  raster_sprite_scan_tms(-1);
  EXPECT_EQ(raster_sprite_carry, VDP_STATUS_OVERFLOW);
  EXPECT_EQ(vdp_status & 0x1F, 4);
}

TEST_F(Raster8, TmsCollisionWhereTheSpritesOwnBitsAreClear) {
  setup(MODEL_SG1000, false);
  vdp_regs[VDP_REG_SAT] = 0x36;
  vdp_regs[6] = 0x07;       // sprite patterns 0x3800
  vdp_vram[0x3800] = 0xFF;  // pattern 0, row 0: solid
  vdp_vram[0x1B00] = 49;    // sprite 0 at x 100, pattern 0
  vdp_vram[0x1B01] = 100;
  vdp_vram[0x1B03] = 0x0F;
  vdp_vram[0x1B04] = 49;  // sprite 1 over it, pattern 1 (empty)
  vdp_vram[0x1B05] = 104;
  vdp_vram[0x1B06] = 1;
  vdp_vram[0x1B07] = 0x0F;
  vdp_vram[0x1B08] = 208;
  draw_with_sprites(50);
  EXPECT_EQ(px(100), 0x9F);
  EXPECT_TRUE(vdp_status & VDP_STATUS_COLLISION);
}

// The parser that tests all 64 Y values at once against the one that walks
// them: the same lists, rows and overflow flag on random tables (end markers,
// Y near the wrap, the lines just above the picture), for both sprite
// heights, zoom, the three picture heights and the old and later VDPs.
TEST_F(Raster8, SpriteParseAllAtOnceMatchesTheWalk) {
  uint32_t seed = 99;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 400; ++round) {
    const uint8_t model = (round & 3) == 0 ? MODEL_SMS : (round & 3) == 1 ? MODEL_SMS_II : MODEL_GG;
    const int view_h = model == MODEL_SMS ? 192 : (round >> 2) % 3 == 0 ? 192 : (round >> 2) % 3 == 1 ? 224 : 240;
    setup(model, true, view_h);
    vdp_regs[VDP_REG_MODE2] = uint8_t(VDP_MODE2_DISPLAY_ON | (rnd() & 3));  // 8 x 16, zoom
    vdp_regs[VDP_REG_SAT] = uint8_t(rnd());
    for (uint32_t a = 0; a < 0x4000; ++a) vdp_vram[a] = uint8_t(rnd());
    uint8_t* ys = vdp_vram + ((uint32_t(vdp_regs[VDP_REG_SAT]) & 0x7E) << 7);
    const int clustered = int(rnd() % 256);
    for (int j = 0; j < 64; ++j) {
      const uint32_t pick = rnd() % 8;
      if (pick < 5) ys[j] = uint8_t(clustered + int(rnd() % 24) - 8);
      else if (pick == 5) ys[j] = uint8_t(view_h + 16);
      else if (pick == 6) ys[j] = uint8_t(240 + rnd() % 16);
    }
    for (int line = -1; line < view_h; ++line) {
      SCOPED_TRACE(testing::Message() << "round " << round << " line " << line);
      raster_sprite_carry = 0;
      raster_sprite_scan_mode4_plain(line);
      const int n = raster_sprite_count[(line + 1) & 1];
      std::vector<raster_sprite_entry> plain(raster_sprite_lists[(line + 1) & 1],
                                             raster_sprite_lists[(line + 1) & 1] + n);
      const uint8_t plain_carry = raster_sprite_carry;
      raster_sprite_carry = 0;
      raster_sprite_scan_mode4(line);
      ASSERT_EQ(raster_sprite_count[(line + 1) & 1], n);
      ASSERT_EQ(raster_sprite_carry, plain_carry);
      for (int i = 0; i < n; ++i) {
        const raster_sprite_entry& e = raster_sprite_lists[(line + 1) & 1][i];
        ASSERT_EQ(e.row, plain[i].row);
        ASSERT_EQ(e.x, plain[i].x);
        ASSERT_EQ(e.attr, plain[i].attr);
      }
    }
  }
}

// Sprites eight pixels at a time against one pixel at a time: the same line
// buffer, collision flag and position on random lines, patterns and sprite
// lists (sprites over the left and right edges, overlapping ones, zoom on the
// first and the later VDPs), and the sixteen-pixel merge equal to the table.
TEST_F(Raster8, SpritesEightPixelsAtOnceMatchOneAtATime) {
#if defined(__SSE2__)
  setup(MODEL_SMS);
  for (uint32_t f = 0; f < 256; ++f)
    for (uint32_t c = 0; c < 256; c += 16) {
      alignas(16) uint8_t fs[16], cs[16], out[16];
      for (int k = 0; k < 16; ++k) fs[k] = uint8_t(f), cs[k] = uint8_t(c + k);
      _mm_store_si128(reinterpret_cast<__m128i*>(out),
                      raster_merge_sprite_m4_16(_mm_load_si128(reinterpret_cast<const __m128i*>(fs)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(cs))));
      for (int k = 0; k < 16; ++k)
        ASSERT_EQ(out[k], raster_layer_tables.raster_merge_sprite_m4[(f << 8) | (c + uint32_t(k))]);
    }
#endif
  uint32_t seed = 17;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const uint8_t model = round % 3 == 0 ? MODEL_SMS : round % 3 == 1 ? MODEL_SMS_II : MODEL_GG;
    setup(model);
    vdp_regs[VDP_REG_MODE2] = uint8_t(VDP_MODE2_DISPLAY_ON | (rnd() & 3));
    vdp_regs[VDP_REG_MODE1] = uint8_t(VDP_MODE1_M4 | (rnd() & 0x08));
    vdp_regs[6] = uint8_t(rnd());
    for (uint32_t i = 0; i < 512 * 64; ++i) raster_tile_cache[i] = (rnd() % 3) ? 0 : uint8_t(rnd() & 15);
    uint8_t line[512];
    for (auto& b : line) b = uint8_t(rnd() & 0xBF) | ((rnd() % 5) ? 0 : 0x80);
    const int parity = int(rnd() & 1);
    const int n = int(rnd() % 9);
    raster_sprite_count[parity] = uint8_t(n);
    for (int i = 0; i < n; ++i) {
      raster_sprite_entry& e = raster_sprite_lists[parity][i];
      e.row = uint16_t(rnd() & 15);
      e.x = uint16_t((rnd() % 4 == 0) ? (rnd() % 2 ? rnd() % 8 : 248 + rnd() % 8) : rnd() & 0xFF);
      e.attr = uint16_t(rnd() & 0xFF);
      e.size = 0;
    }
    vdp_beam_line = uint16_t(rnd() % 192);
    const uint16_t status = uint16_t((rnd() % 4) ? 0 : VDP_STATUS_COLLISION);
    uint8_t results[2][512];
    uint16_t statuses[2], positions[2];
    for (int wide = 0; wide < 2; ++wide) {
      std::memcpy(raster_line_pixels[0], line, sizeof line);
      vdp_status = status;
      raster_collision_pos = 0;
      raster_sprite_carry = 0;
      if (wide) raster_sprites_mode4(parity);
      else raster_sprites_mode4_plain(parity);
      std::memcpy(results[wide], raster_line_pixels[0], sizeof line);
      statuses[wide] = vdp_status;
      positions[wide] = raster_collision_pos;
    }
    ASSERT_EQ(std::memcmp(results[0], results[1], sizeof line), 0);
    ASSERT_EQ(statuses[0], statuses[1]);
    ASSERT_EQ(positions[0], positions[1]);
  }
}

}  // namespace
