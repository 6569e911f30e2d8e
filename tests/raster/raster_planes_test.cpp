#include <gtest/gtest.h>

#include "raster_fixture.h"

using namespace raster_test;

namespace {

using RasterPlanes = Raster;

// Solid patterns: pattern k shows colour k, so a pixel names the cell it
// came from.
void solid_tiles() {
  for (uint32_t k = 1; k < 16; k++)
    put_pattern_fn(
        k, [](uint32_t, uint32_t, uint32_t c) { return c; }, k);
}

uint32_t colour_at(int line, int x) {
  raster_draw_line(line);
  return raster_line_pixels[0][RASTER_LINE_ORIGIN + x] & 0x0F;
}

// Plane B alone (plane A's name table stays empty), palette 0.
TEST_F(RasterPlanes, RowAddressingAndScrollModes) {
  // Width setting 2: a row pitch shift of 0, so plane rows 0-63 all read
  // name-table row 0 and rows 64-127 the row at offset 64.
  reset_mode5(true);
  solid_tiles();
  set_plane_size(0x32);
  vram_word(vdp_plane_b_base, 1);
  vram_word(vdp_plane_b_base + 64, 2);
  vdp_vsram[1] = 8 * 40;
  EXPECT_EQ(colour_at(0, 0), 1u);
  vdp_vsram[1] = 8 * 70;
  EXPECT_EQ(colour_at(0, 0), 2u);
  // ...with 32-cell column wrapping: column pair 16 is column pair 0.
  vram_word(vdp_plane_b_base + 2, 3);
  vdp_vsram[1] = 0;
  hscroll(0, 0, static_cast<uint16_t>(-256 & 0x3FF));
  EXPECT_EQ(colour_at(0, 8), 3u);

  // 128 x 64 cells: row addresses wrap inside 8 KB, cell row 40 reads the
  // name-table bytes of cell row 8.
  reset_mode5(true);
  solid_tiles();
  set_plane_size(0x13);
  vram_word(vdp_plane_b_base + 8 * 256, 4);
  vdp_vsram[1] = 8 * 40;
  EXPECT_EQ(colour_at(0, 0), 4u);

  // Fine scroll 5: the first column pair starts at pixel -11 and is the
  // plane's last column pair; 16: no extra pair, column pair -1 at pixel 0.
  reset_mode5(true);
  solid_tiles();
  name(vdp_plane_b_base, 31, 0, 5);  // right cell of column pair 15 (the last)
  name(vdp_plane_b_base, 0, 0, 6);
  hscroll(0, 0, 5);
  EXPECT_EQ(colour_at(0, 4), 5u);
  EXPECT_EQ(colour_at(0, 5), 6u);
  hscroll(0, 0, 16);
  EXPECT_EQ(colour_at(0, 8), 5u);
  EXPECT_EQ(colour_at(0, 16), 6u);

  // Horizontal scroll mode 1 repeats the first 8 table entries down the
  // screen: line 9 uses entry 1.
  reset_mode5(true);
  solid_tiles();
  set_hscroll_mode(1);
  name(vdp_plane_b_base, 1, 1, 7);
  hscroll(1, 0, static_cast<uint16_t>(-8 & 0x3FF));
  hscroll(9, 0, 0);
  EXPECT_EQ(colour_at(9, 0), 7u);
}

TEST_F(RasterPlanes, WindowSplitsAndColumnScrollEdge) {
  // Register 18 = 0x05: lines 0-39 are window, line 40 is plane A again.
  reset_mode5(true);
  solid_tiles();
  vdp_regs[18] = 0x05;
  for (uint32_t c = 0; c < 40; c++) {
    window_name(c, 4, 8);
    name(vdp_plane_a_base, c, 5, 9);
  }
  EXPECT_EQ(colour_at(39, 100), 8u);
  EXPECT_EQ(colour_at(40, 100), 9u);

  // Register 17 = 0x83 in H40: plane A over column pairs 0-2, window from 3.
  vdp_regs[18] = 0;
  raster_window_split(0x83, 1);
  for (uint32_t c = 0; c < 40; c++) {
    window_name(c, 6, 10);
    name(vdp_plane_a_base, c, 6, 11);
  }
  EXPECT_EQ(colour_at(48, 47), 11u);
  EXPECT_EQ(colour_at(48, 48), 10u);

  // Column scroll with fine horizontal scroll: the partly visible left pair
  // takes VSRAM 38 AND 39 in H40 and 0 in H32.
  for (bool h40 : {true, false}) {
    reset_mode5(h40);
    solid_tiles();
    vdp_regs[VDP_REG_MODE3] |= VDP_MODE3_COLUMN_VSCROLL;
    raster_bg_hook = raster_planes_mode5_column_vscroll;
    name(vdp_plane_b_base, 31, 0, 12);  // row 0: shown with a scroll of 0
    name(vdp_plane_b_base, 31, 1, 13);  // row 1: shown with 0x2C & 0x1B = 0x08
    vdp_vsram[38] = 0x2C;
    vdp_vsram[39] = 0x1B;
    hscroll(0, 0, 5);
    EXPECT_EQ(colour_at(0, 2), h40 ? 13u : 12u) << h40;
  }
}

// The lower half of a large plane: a 64 x 64 or 32 x 128 plane scrolled down
// reads the name-table rows at and past offset 0x1000 from their own place
// (the size set through register 16, as a game sets it).
TEST_F(RasterPlanes, LargePlanesReadTheirLowerHalf) {
  struct {
    uint8_t reg16;
    uint32_t rows;
  } sizes[] = {{0x11, 64}, {0x30, 128}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(int(size.reg16));
    reset_mode5(true);
    solid_tiles();
    vdp_register_store(size.reg16, VDP_REG_PLANE_SIZE, 0);
    const uint32_t half = size.rows / 2;  // the row at name-table offset 0x1000
    const std::pair<uint32_t, uint32_t> rows[] = {{half - 1, 1}, {half, 2}, {half + 1, 3}, {size.rows - 1, 4}};
    for (auto [row, colour] : rows) name(vdp_plane_b_base, 0, row, uint16_t(colour));
    for (auto [row, colour] : rows) {
      SCOPED_TRACE(row);
      vdp_vsram[1] = uint16_t(row * 8);
      EXPECT_EQ(colour_at(0, 0), colour);
    }
  }
}

}  // namespace
