#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster_fixture.h"

using namespace raster_test;

namespace {

using RasterTileCache = Raster;
using RasterOutput = Raster;
using RasterDriver = Raster;

const uint8_t* cache_row(uint32_t pattern, uint32_t orientation, uint32_t row, uint32_t stride = 131072) {
  return raster_tile_cache + orientation * stride + pattern * 64 + row * 8;
}

std::string row_str(const uint8_t* p) {
  std::string s;
  for (int i = 0; i < 8; i++) s += "0123456789ABCDEF"[p[i] & 15];
  return s;
}

int g_cache_calls, g_scan_calls, g_last_scan;
void count_cache(int count) {
  g_cache_calls++;
  raster_tile_cache_mode5(count);
}
void count_scan(int line) {
  g_scan_calls++;
  g_last_scan = line;
}
void no_layer(int) {}

TEST_F(RasterTileCache, Mode5DecodesDirtyRowsInAllOrientations) {
  reset_mode5();
  const char* rows[8] = {"12345678", "9ABCDEF0", "00000000", "00000000",
                         "00000000", "00000000", "00000000", "F000000E"};
  put_pattern(7, rows);
  raster_tile_cache_hook = count_cache;
  g_cache_calls = 0;
  raster_draw_line(0);
  EXPECT_EQ(g_cache_calls, 1);
  EXPECT_EQ(raster_tile_dirty_count, 0);
  EXPECT_EQ(row_str(cache_row(7, 0, 0)), "12345678");
  EXPECT_EQ(row_str(cache_row(7, 1, 0)), "87654321");
  EXPECT_EQ(row_str(cache_row(7, 2, 7)), "12345678");
  EXPECT_EQ(row_str(cache_row(7, 3, 6)), "0FEDCBA9");
  EXPECT_EQ(row_str(cache_row(7, 0, 7)), "F000000E");
  EXPECT_EQ(row_str(cache_row(7, 3, 0)), "E000000F");

  // Nothing dirty: no cache call.
  raster_draw_line(1);
  EXPECT_EQ(g_cache_calls, 1);

  // One word of row 1 changes: only that row is decoded again.
  raster_tile_cache[7 * 64 + 0] = 0xCC;  // a stale byte in row 0 must survive
  vram_word(7 * 32 + 1 * 4, 0x5555);
  EXPECT_EQ(raster_tile_dirty_count, 1);
  EXPECT_EQ(raster_tile_dirty_rows[7], 0x02);
  raster_draw_line(2);
  EXPECT_EQ(g_cache_calls, 2);
  EXPECT_EQ(row_str(cache_row(7, 0, 1)), "5555DEF0");
  EXPECT_EQ(row_str(cache_row(7, 1, 1)), "0FED5555");
  EXPECT_EQ(row_str(cache_row(7, 2, 6)), "5555DEF0");
  EXPECT_EQ(row_str(cache_row(7, 3, 6)), "0FED5555");
  EXPECT_EQ(raster_tile_cache[7 * 64 + 0], 0xCC);
  EXPECT_EQ(raster_tile_dirty_rows[7], 0);
}

TEST_F(RasterTileCache, Mode4Bitplanes) {
  reset_mode5();
  // Row 2 of pattern 3: bitplanes 0-3 = 0x80, 0x40, 0x20, 0x11 (host offsets directly).
  const uint8_t planes[4] = {0x80, 0x40, 0x20, 0x11};
  for (int i = 0; i < 4; i++) vdp_vram[3 * 32 + 2 * 4 + i] = planes[i];
  raster_tile_dirty_rows[3] = 1 << 2;
  raster_tile_dirty_list[0] = 3;
  // A stale entry from the Mode 5 layout beyond the 512 Mode 4 patterns.
  raster_tile_dirty_rows[600] = 0xFF;
  raster_tile_dirty_list[1] = 600;
  raster_tile_cache_mode4(2);
  EXPECT_EQ(row_str(cache_row(3, 0, 2, 32768)), "12480008");
  EXPECT_EQ(row_str(cache_row(3, 1, 2, 32768)), "80008421");
  EXPECT_EQ(row_str(cache_row(3, 2, 5, 32768)), "12480008");
  EXPECT_EQ(row_str(cache_row(3, 3, 5, 32768)), "80008421");
  EXPECT_EQ(raster_tile_dirty_rows[600], 0);
  EXPECT_EQ(row_str(cache_row(600 - 512, 1, 0, 32768)), "00000000");
}

// Every row of all 512 patterns from random bitplanes, in all four
// orientations, against the pixels taken bit by bit from the four planes.
TEST_F(RasterTileCache, Mode4RandomPatternsMatchTheirBitplanes) {
  reset_mode5();
  uint32_t seed = 41;
  for (uint32_t a = 0; a < 512 * 32; ++a) vdp_vram[a] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  for (uint32_t t = 0; t < 512; ++t) {
    raster_tile_dirty_rows[t] = 0xFF;
    raster_tile_dirty_list[t] = uint16_t(t);
  }
  raster_tile_cache_mode4(512);
  for (uint32_t t = 0; t < 512; ++t)
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t x = 0; x < 8; ++x) {
        uint32_t colour = 0;
        for (uint32_t plane = 0; plane < 4; ++plane)
          colour |= ((vdp_vram[t * 32 + r * 4 + plane] >> (7 - x)) & 1) << plane;
        ASSERT_EQ(cache_row(t, 0, r, 32768)[x], colour) << t << " " << r << " " << x;
        ASSERT_EQ(cache_row(t, 1, r, 32768)[7 - x], colour) << t << " " << r << " " << x;
        ASSERT_EQ(cache_row(t, 2, 7 - r, 32768)[x], colour) << t << " " << r << " " << x;
        ASSERT_EQ(cache_row(t, 3, 7 - r, 32768)[7 - x], colour) << t << " " << r << " " << x;
      }
}

TEST_F(RasterOutput, RowsBordersAndFields) {
  reset_mode5(false, 224);
  frame_surface.view_x = 14;
  frame_surface.view_y = 8;
  raster_bg_hook = no_layer;
  raster_sprite_hook = no_layer;
  raster_sprite_scan_hook = no_layer;
  raster_palette_set_mode5(0, 0x007);  // backdrop, also the border pixel 0x40
  raster_palette_set_mode5(3, 0x070);
  uint8_t* lb = raster_line_pixels[0] + RASTER_LINE_ORIGIN;
  std::memset(lb - 32, 3, 512);
  raster_draw_line(10);
  const uint16_t* row = frame_pixels + (10 + 8) * FRAME_WIDTH;
  EXPECT_EQ(row[0], 0xE800);  // left border
  EXPECT_EQ(row[13], 0xE800);
  EXPECT_EQ(row[14], raster_colour_tables.raster_md_colours[1][0x070]);  // picture pixel 0
  EXPECT_EQ(row[14 + 255], raster_colour_tables.raster_md_colours[1][0x070]);
  EXPECT_EQ(row[14 + 256], 0xE800);  // right border
  EXPECT_EQ(row[283], 0xE800);
  EXPECT_EQ(row[284], 0);  // nothing beyond the emitted width

  // Double-field output of an interlaced picture: odd field on odd rows.
  vdp_interlace = 1;
  vdp_odd_field = 1;
  user_settings.interlace_double = 1;
  std::memset(lb, 3, 256);
  raster_draw_line(10);
  EXPECT_EQ(frame_pixels[(2 * (10 + 8) + 1) * FRAME_WIDTH + 20], raster_colour_tables.raster_md_colours[1][0x070]);
  // Without interlace the option changes nothing.
  vdp_interlace = 0;
  std::memset(frame_pixels, 0, sizeof frame_pixels);
  raster_emit_line(10);
  EXPECT_EQ(frame_pixels[18 * FRAME_WIDTH + 20], raster_colour_tables.raster_md_colours[1][0x070]);
  EXPECT_EQ(frame_pixels[37 * FRAME_WIDTH + 20], 0);

  // Border lines wrap: the frame's last line lands in the top border.
  std::memset(frame_pixels, 0, sizeof frame_pixels);
  raster_emit_line(261);
  EXPECT_EQ(frame_pixels[7 * FRAME_WIDTH + 20], raster_colour_tables.raster_md_colours[1][0x070]);
}

TEST_F(RasterOutput, GameGearWindowCrops) {
  reset_mode5(false, 192);
  machine_model = MODEL_GG;
  frame_surface.view_x = -48;
  frame_surface.view_y = -24;
  raster_rgb565_map[5] = 0x1234;
  raster_rgb565_map[6] = 0x4321;
  uint8_t* lb = raster_line_pixels[0] + RASTER_LINE_ORIGIN;
  for (int i = 0; i < 256; i++) lb[i] = (i >= 48 && i < 208) ? 5 : 6;
  for (int line = 0; line < 24; line++) raster_emit_line(line);
  for (int i = 0; i < FRAME_WIDTH * 4; i++) ASSERT_EQ(frame_pixels[i], 0);
  raster_emit_line(24);
  EXPECT_EQ(frame_pixels[0], 0x1234);
  EXPECT_EQ(frame_pixels[159], 0x1234);
  EXPECT_EQ(frame_pixels[160], 0);
}

TEST_F(RasterDriver, DisplayOffLeftColumnAndLastLine) {
  reset_mode5(false, 224);
  raster_bg_hook = no_layer;
  raster_sprite_hook = no_layer;
  raster_sprite_scan_hook = count_scan;
  uint8_t* lb = raster_line_pixels[0] + RASTER_LINE_ORIGIN;

  // The last active line parses no sprites; the others parse the next line.
  g_scan_calls = 0;
  raster_draw_line(222);
  EXPECT_EQ(g_scan_calls, 1);
  EXPECT_EQ(g_last_scan, 222);
  raster_draw_line(223);
  EXPECT_EQ(g_scan_calls, 1);

  // Left-column blank on every model above the SG-1000s.
  vdp_regs[VDP_REG_MODE1] |= 0x20;
  for (uint8_t model : {MODEL_SG1000, MODEL_SG1000_II, MODEL_MARK_III, MODEL_SMS, MODEL_MD}) {
    machine_model = model;
    std::memset(lb, 7, 256);
    raster_draw_line(5);
    EXPECT_EQ(lb[7], model > MODEL_SG1000_II ? 0x40 : 7) << int(model);
    EXPECT_EQ(lb[8], 7) << int(model);
  }

  // Display off: all backdrop. On an 8-bit console the pending overflow bit
  // reaches the status and the parser keeps running; not on the Mega Drive.
  vdp_regs[VDP_REG_MODE2] &= ~VDP_MODE2_DISPLAY_ON;
  for (uint8_t model : {MODEL_SMS, MODEL_MD}) {
    machine_model = model;
    std::memset(lb, 7, 256);
    vdp_status = 0;
    raster_sprite_carry = 0x40;
    g_scan_calls = 0;
    raster_draw_line(30);
    for (int i = 0; i < 256; i++) ASSERT_EQ(lb[i], 0x40) << i;
    EXPECT_EQ(vdp_status, model < 0x80 ? 0x40 : 0) << int(model);
    EXPECT_EQ(g_scan_calls, model < 0x80 ? 1 : 0) << int(model);
  }
}

}  // namespace

namespace {

// The line output 32 pixels at a time (where the processor has it) against
// the plain form and against the map itself, for every width the output
// takes (a tail shorter than a step included) and random maps.
TEST(RasterEmit, WideOutputMatchesThePlainOne) {
#if RASTER_EMIT_AVX512
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "no 512-bit byte and word instructions here";
  uint32_t seed = 5;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<uint16_t> keep(raster_rgb565_map, raster_rgb565_map + 256);
  for (int round = 0; round < 50; ++round) {
    for (auto& c : raster_rgb565_map) c = uint16_t(rnd());
    uint8_t src[FRAME_WIDTH + 64];
    for (auto& b : src) b = uint8_t(rnd());
    for (int width : {1, 7, 31, 32, 33, 63, 256, 284, 320, 348, FRAME_WIDTH}) {
      std::vector<uint16_t> plain(size_t(width) + 8, 0xAAAA), wide(size_t(width) + 8, 0xAAAA);
      raster_emit_pixels_plain(src + round, plain.data(), width);
      raster_emit_pixels_avx512(src + round, wide.data(), width);
      ASSERT_EQ(plain, wide) << "width " << width;
      for (int i = 0; i < width; ++i) ASSERT_EQ(plain[size_t(i)], raster_rgb565_map[src[round + i]]);
      ASSERT_EQ(plain[size_t(width)], 0xAAAA) << "nothing past the width";
    }
  }
  std::copy(keep.begin(), keep.end(), raster_rgb565_map);
#else
  GTEST_SKIP() << "no 512-bit form in this build";
#endif
}

}  // namespace

namespace {

// The plane merge 64 pixels at a time (where the processor has it) against
// the 16-pixel form, on every pair of plane pixels and for the line widths
// the merge takes (a part under 64 pixels included), with and without
// shadow/highlight.
TEST(RasterEmit, WidePlaneMergeMatchesThePlainOne) {
#if RASTER_EMIT_AVX512
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "no 512-bit byte and word instructions here";
  std::vector<uint8_t> b(65536 + 64), a(65536 + 64);
  for (uint32_t i = 0; i < 65536; ++i) b[i] = uint8_t(i >> 8), a[i] = uint8_t(i);
  for (int shadow = 0; shadow < 2; ++shadow) {
    for (int width : {16, 48, 64, 80, 256, 320}) {
      for (uint32_t at = 0; at < 65536; at += uint32_t(width)) {
        std::vector<uint8_t> plain(b.begin() + at, b.begin() + at + width), wide = plain;
        if (shadow) {
          raster_merge_planes_plain_shadow(plain.data(), &a[at], width);
          raster_merge_planes_64_shadow(wide.data(), &a[at], width);
        } else {
          raster_merge_planes_plain(plain.data(), &a[at], width);
          raster_merge_planes_64(wide.data(), &a[at], width);
        }
        ASSERT_EQ(plain, wide) << "shadow " << shadow << " width " << width << " at " << at;
      }
    }
  }
#else
  GTEST_SKIP() << "no 512-bit form in this build";
#endif
}

}  // namespace
