// Filters whole frames of line pixels through the composite filter, 320 x 224
// (the 320-wide variant, 640 pixels out per line) and 256 x 224 (the 256-wide
// one, 602 out), and prints the cost of one frame. The pixels are runs of a
// few dozen colours, as game pictures are.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/settings.h"
#include "ntsc_filter/cvid.h"
#include "vdp/raster.h"

namespace {

uint8_t frame_lines[224][512];

void build_picture() {
  uint32_t seed = 11;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (uint16_t& v : raster_rgb565_map) v = uint16_t(rnd());
  for (auto& line : frame_lines) {
    uint8_t c = 0;
    for (uint8_t& p : line) {
      if (rnd() % 4 == 0) c = uint8_t(rnd() % 64);
      p = c;
    }
  }
}

void filter_frame(bool wide) {
  for (int line = 0; line < 224; line++) {
    if (wide) cvid_md_filter_line(frame_lines[line], 320, line);
    else cvid_sms_filter_line(256, frame_lines[line], line);
  }
}

// The best of five runs: other work on the machine only ever adds time.
void time_frames(bool wide, int frames) {
  double best = 1e30;
  for (int run = 0; run < 5; run++) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) filter_frame(wide);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
  }
  uint32_t sum = 0;
  for (int i = 0; i < 224 * FRAME_WIDTH; i++) sum += frame_pixels[i];
  std::printf("%s x 224 frames: %.4f ms per frame (%.0f frames/s), picture checksum %08X\n", wide ? "320" : "256",
              best * 1000.0 / frames, frames / best, sum);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
  cvid_md_table = static_cast<int32_t*>(std::calloc(CVID_MD_TABLE_SIZE, 1));
  cvid_sms_table = static_cast<int32_t*>(std::calloc(CVID_SMS_TABLE_SIZE, 1));
  if (!cvid_md_table || !cvid_sms_table) return 1;
  frame_surface.pixels = frame_pixels;
  frame_surface.width = FRAME_WIDTH;
  frame_surface.height = FRAME_HEIGHT;
  frame_surface.pitch = FRAME_PITCH;
  cvid_build_preset(CVID_COMPOSITE);
  build_picture();
  std::printf("composite filter, \"composite\" preset, %d frames, best of 5\n", frames);
  for (int f = 0; f < 200; f++) filter_frame(true);
  time_frames(true, frames);
  for (int f = 0; f < 200; f++) filter_frame(false);
  time_frames(false, frames);
  std::free(cvid_md_table);
  std::free(cvid_sms_table);
  return 0;
}
