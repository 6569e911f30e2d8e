// Stand-in for machine set-up, reset, frame loops and save states until they land:
// a blank picture and silence each frame; a save state holds only its header.
// Whoever replaces this file keeps the three frame-loop values defined below.
#include <cstring>

#include "audio/sound.h"
#include "console/machine.h"
#include "input/input.h"
#include "libretro/settings.h"

uint32_t line_start_clock;
uint16_t vdp_beam_line;
uint16_t vdp_frame_lines;

void machine_setup() {
  io_attach_devices();
  vdp_frame_lines = pal_timing ? 313 : 262;
  synth_select_chips();
}

void console_reset_all() {}

void machine_restart() {
  console_reset_all();
  io_restart();
  std::memset(frame_pixels, 0, sizeof frame_pixels);
  frame_surface.view_w = frame_surface.prev_w = 256;
  frame_surface.view_h = frame_surface.prev_h = 192;
  frame_surface.view_x = (user_settings.border_mode & 2) ? 14 : 0;
  frame_surface.view_y = (user_settings.border_mode & 1) ? (pal_timing + 1) * 24 : 0;
  synth_fm_reset_hook();
  sn_restart();
  pcmout_flush();
}

static void frame_run_blank() {
  line_start_clock = 0;
  vdp_beam_line = static_cast<uint16_t>(vdp_frame_lines - 1);
  for (unsigned l = 0; l < vdp_frame_lines; ++l) input_update_line();
}
void frame_run_md() { frame_run_blank(); }
void frame_run_mcd() { frame_run_blank(); }
void frame_run_sms() { frame_run_blank(); }

size_t snapshot_write(uint8_t* dest) {
  std::memcpy(dest, SNAPSHOT_TAG, 16);
  return 16;
}

int snapshot_read(const uint8_t* src) {
  if (std::memcmp(src, SNAPSHOT_TAG, 11) != 0) return 0;
  if (src[11] < '1' || src[13] < '7' || src[15] < '1') return 0;
  machine_restart();
  return 1;
}
