// Draws full 320 x 224 frames of a busy Mode 5 scene (two planes with
// per-line scroll, a window, 80 sprites, shadow/highlight) through the line
// driver, with a few dozen patterns changed per frame, and prints lines per
// second and the cost of one frame; then the same with shadow/highlight off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/machine.h"
#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"

namespace {

void vram_put(uint32_t a, uint32_t w) {
  vdp_vram_word_put(a, w);
  if ((a & vdp_sat_addr_mask) == vdp_sat_base) {
    vdp_sat_cache[(a & vdp_sat_index_mask & ~1u)] = uint8_t(w);
    vdp_sat_cache[(a & vdp_sat_index_mask & ~1u) + 1] = uint8_t(w >> 8);
    ++vdp_sat_serial;
  }
}

void build_scene() {
  machine_model = MODEL_MD;
  vdp_frame_lines = 262;
  frame_surface.pixels = frame_pixels;
  frame_surface.width = FRAME_WIDTH;
  frame_surface.height = FRAME_HEIGHT;
  frame_surface.pitch = FRAME_PITCH;
  raster_build_tables();
  raster_clear();
  vdp_restart();
  vdp_beam_line = uint16_t(vdp_frame_lines - 1);
  // Mode 5, display on, H40, shadow/highlight, 64 x 32 planes, per-line
  // horizontal scroll, window in the top 5 cell rows and the right 4 pairs.
  const uint32_t regs[][2] = {{0, 0x04},  {1, 0x44},  {2, 0x30},  {3, 0x2C},  {4, 0x07},  {5, 0x54},
                              {11, 0x03}, {12, 0x89}, {13, 0x2B}, {16, 0x01}, {17, 0x90}, {18, 0x05}};
  for (const auto& r : regs) vdp_register_store(r[1], r[0], 0);
  frame_surface.view_w = 320;
  frame_surface.view_h = 224;

  uint32_t seed = 7;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // 1024 patterns drawn as game graphics are: a few colours in runs, and
  // every fourth pattern partly transparent.
  for (uint32_t t = 0; t < 1024; t++) {
    const uint32_t colours[4] = {rnd() % 16, rnd() % 16, rnd() % 16, (t % 4) ? rnd() % 16 : 0};
    for (uint32_t r = 0; r < 8; r++) {
      uint32_t row = 0, c = colours[rnd() % 4];
      for (uint32_t x = 0; x < 8; x++) {
        if (rnd() % 3 == 0) c = colours[rnd() % 4];
        row = (row << 4) | c;
      }
      vram_put(t * 32 + r * 4, row >> 16);
      vram_put(t * 32 + r * 4 + 2, row & 0xFFFF);
    }
  }
  // Name tables: plane B in palettes 0-1, plane A in palette 2 with an
  // eighth of its cells in front, the window in palette 3 in front; a
  // quarter of the cells flipped.
  auto cell = [&](uint32_t pal, bool front) {
    const uint32_t flips = (rnd() % 4 == 0) ? (rnd() & 0x1800) : 0;
    return (front ? 0x8000u : 0u) | (pal << 13) | flips | (rnd() % 1024);
  };
  for (uint32_t a = 0xE000; a < 0xF000; a += 2) vram_put(a, cell(rnd() % 2, false));
  for (uint32_t a = 0xC000; a < 0xD000; a += 2) vram_put(a, cell(2, rnd() % 8 == 0));
  for (uint32_t a = 0xB000; a < 0xB800; a += 2) vram_put(a, cell(3, true));
  // Per-line scroll, both planes moving differently.
  for (uint32_t l = 0; l < 256; l++) {
    vram_put(0xAC00 + l * 4, (l * 3) & 0x3FF);
    vram_put(0xAC00 + l * 4 + 2, (l / 2 + 5) & 0x3FF);
  }
  vdp_vsram[0] = 3;
  vdp_vsram[1] = 11;
  // 80 linked sprites of mixed sizes over the whole picture, half of them in
  // front of the planes; palette 3 holds the shadow and highlight operators.
  for (uint32_t i = 0; i < 80; i++) {
    const uint32_t a = 0xA800 + i * 8;
    const uint32_t size = rnd() & 0x0F;
    vram_put(a, 128 + (i * 37) % 240);
    vram_put(a + 2, (size << 8) | (i < 79 ? i + 1 : 0));
    vram_put(a + 4, ((rnd() % 2) << 15) | ((rnd() % 4) << 13) | (rnd() & 0x1800) | (rnd() % 1024));
    vram_put(a + 6, 128 + (i * 53) % 320);
  }
  for (uint32_t i = 0; i < 64; i++) vdp_cram_store_mode5(i, rnd() & 0x1FF);
  vdp_mark_all_dirty(2048);
}

void draw_frame(uint32_t frame) {
  // A game uploads some patterns every frame: 32 patterns change.
  for (uint32_t p = 0; p < 32; p++) {
    const uint32_t a = ((frame * 32 + p) % 1024) * 32;
    for (uint32_t r = 0; r < 32; r += 2) {
      vdp_vram_word_put(a + r, vdp_vram_word(a + r) ^ 0x1111);
      vdp_mark_dirty(a + r);
    }
  }
  raster_sprite_scan_hook(-1);
  for (int line = 0; line < 224; line++) {
    vdp_beam_line = uint16_t(line);
    raster_draw_line(line);
  }
}

// The best of five runs: other work on the machine only ever adds time.
void time_frames(int frames) {
  double best = 1e30;
  for (int run = 0; run < 5; run++) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) draw_frame(uint32_t(f));
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
  }
  std::printf("  %.0f lines/s, %.4f ms per frame (%.1f frames/s)\n", frames * 224.0 / best, best * 1000.0 / frames,
              frames / best);
  // Keep the picture observable so nothing is optimised away.
  uint32_t sum = 0;
  for (int i = 0; i < 224 * FRAME_WIDTH; i++) sum += frame_pixels[i];
  std::printf("  picture checksum %08X\n", sum);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 4000;
  build_scene();
  for (int f = 0; f < 200; f++) draw_frame(uint32_t(f));
  std::printf("busy 320x224 frames (2 scrolled planes, window, 80 sprites, shadow/highlight): %d frames, best of 5\n",
              frames);
  time_frames(frames);
  // Most games leave shadow/highlight off; the sprites then go through the
  // other merge.
  vdp_register_store(0x81, 12, 0);
  for (int f = 0; f < 200; f++) draw_frame(uint32_t(f));
  std::printf("the same frames with shadow/highlight off:\n");
  time_frames(frames);
  return 0;
}
