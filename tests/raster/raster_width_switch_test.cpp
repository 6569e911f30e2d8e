// Games may flip H32/H40, the window split, plane sizes, scroll modes and
// interlace at any time, with any garbage in VRAM and the sprite table. These
// frames do that on every few lines; the sanitizer build catches any read or
// write outside the renderer's buffers, and the frame buffer is checked for
// writes outside the emitted rows.
#include <gtest/gtest.h>

#include "raster_fixture.h"
#include "vdp/vdp_internal.h"

using namespace raster_test;

namespace {

using RasterBadInput = Raster;

uint32_t lcg_state;
uint32_t rnd() {
  lcg_state = lcg_state * 1664525u + 1013904223u;
  return lcg_state >> 8;
}

constexpr uint16_t SENTINEL = 0xA5A5;

void frame_start() {
  const bool h40 = vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40;
  frame_surface.view_w = h40 ? 320 : 256;
  frame_surface.view_h = (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_V30) ? 240 : 224;
  vdp_interlace = (vdp_regs[VDP_REG_MODE4] >> 1) & 1;
  vdp_im2 = (vdp_regs[VDP_REG_MODE4] & 6) == 6;
  vdp_odd_field ^= 1;
  vdp_select_mode5_bg();
  vdp_select_mode5_sprites();
}

// One register change at a random moment of the line: early changes redraw
// the line at once, late ones wait for the next frame.
void random_register_write() {
  const uint32_t time = line_start_clock + (rnd() % 2 ? rnd() % 860 : 861 + rnd() % 2500);
  switch (rnd() % 8) {
    case 0:
    case 1: vdp_register_store(vdp_regs[12] ^ VDP_MODE4_H40, 12, time); break;
    case 2: vdp_register_store(rnd() & 0xFF, 12, time); break;
    case 3: vdp_register_store(rnd() & 0x9F, 17, time); break;
    case 4: vdp_register_store(rnd() & 0x9F, 18, time); break;
    case 5: vdp_register_store(rnd() & 0x37, 16, time); break;
    case 6: vdp_register_store(rnd() & 0x07, 11, time); break;
    case 7: vdp_register_store(rnd() & 0xFF, 5, time); break;
  }
}

TEST_F(RasterBadInput, WidthAndLayoutChangesMidFrame) {
  reset_mode5(true, 224);
  vdp_frame_lines = 262;
  vdp_restart();
  lcg_state = 12345;
  const uint32_t setup[][2] = {{0, 0x04},  {1, 0x44},  {2, 0x30},  {3, 0x2C},  {4, 0x07}, {5, 0x54},
                               {12, 0x81}, {13, 0x2B}, {16, 0x11}, {17, 0x85}, {18, 0x8A}};
  vdp_beam_line = uint16_t(vdp_frame_lines - 1);
  for (const auto& r : setup) vdp_register_store(r[1], r[0], 0);

  for (int frame = 0; frame < 24; frame++) {
    // Fresh garbage in every memory the renderer reads.
    for (auto& b : vdp_vram) b = uint8_t(rnd());
    for (auto& b : vdp_sat_cache) b = uint8_t(rnd());
    ++vdp_sat_serial;
    for (auto& v : vdp_vsram) v = uint16_t(rnd());
    for (uint32_t i = 0; i < 64; i++) vdp_cram_store_mode5(i, rnd() & 0x1FF);
    vdp_mark_all_dirty(2048);
    user_settings.interlace_double = frame & 1;
    user_settings.cvid_enabled = frame % 3 == 0;
    user_settings.border_mode = uint8_t(frame % 4);
    frame_surface.view_x = (frame & 2) ? 14 : 0;
    frame_surface.view_y = (frame & 1) ? 8 : 0;
    for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++) frame_pixels[i] = SENTINEL;

    frame_start();
    raster_sprite_scan_hook(-1);
    for (uint32_t line = 0; int(line) < frame_surface.view_h; line++) {
      vdp_beam_line = uint16_t(line);
      line_start_clock = (line + 1) * VDP_LINE_MCLK;
      raster_draw_line(int(line));
      if (rnd() % 3 == 0) random_register_write();
      if (rnd() % 5 == 0) {
        vdp_sat_cache[rnd() % 1024] = uint8_t(rnd());
        ++vdp_sat_serial;
      }
    }

    // Nothing may reach past the widest emitted row (H40 with both borders;
    // through the filter, the 256-wide one bounded to its widest line) or
    // below the last row of a double-field picture.
    const int max_w = user_settings.cvid_enabled ? 714 : 320 + 2 * 14;
    const int max_rows = 2 * (240 + 16) + 1;
    for (int y = 0; y < FRAME_HEIGHT; y++)
      for (int x = (y < max_rows ? max_w : 0); x < FRAME_WIDTH; x++)
        ASSERT_EQ(frame_pixels[y * FRAME_WIDTH + x], SENTINEL) << "frame " << frame << " row " << y << " x " << x;
  }
}

}  // namespace
