/*
 * Holds the option record and the picture buffer, and works out where the active picture sits
 * inside its borders. The border functions read the options, the machine model and the PAL flag
 * afresh on each call, but view_y is a stored result, so a change to any of these needs
 * frame_view_height again.
 */
#include "console/settings.h"

#include "console/machine.h"
#include "input/input.h"

constinit user_settings_record user_settings{};
constinit frame_surface_record frame_surface{};
uint16_t frame_pixels[FRAME_HEIGHT * FRAME_WIDTH];

void host_default_settings() {
  // Clearing first leaves every option not named below at 0.
  user_settings = {};
  user_settings.fm_full_steps = 1;
  user_settings.output_filter = 0;
  user_settings.psg_noise_boost = 1;
  user_settings.fm_dac_bits = 14;
  user_settings.sms_fm_unit = 2;
  user_settings.mono_output = 0;
  user_settings.psg_gain = 150;
  user_settings.fm_gain = 100;
  user_settings.lowpass_factor = static_cast<int16_t>(-26215);  // bit pattern 0x9999
  user_settings.eq_low_hz = 880;
  user_settings.eq_high_hz = 5000;
  user_settings.eq_low_gain = 1;
  user_settings.eq_mid_gain = 1;
  user_settings.eq_high_gain = 1;
  user_settings.addr_errors_on = 1;
  for (auto& k : user_settings.pad_kind) k = 3;
  controller_inputs.port_device[0] = PORT_GAMEPAD;
  controller_inputs.port_device[1] = PORT_GAMEPAD;
}

static bool gg_window() { return machine_model == MODEL_GG && !user_settings.gg_full_screen; }

// The border option is tested first and so overrides the Game Gear crop. For 192 lines the result
// is 24, or 48 with PAL timing; the Game Gear window gives (144 - 192) / 2 = -24.
int32_t frame_border_top(int32_t height) {
  if (user_settings.border_mode & 1) return ((pal_timing ? 288 : 240) - height) / 2;
  if (gg_window()) return (144 - height) / 2;
  return 0;
}

int32_t frame_border_side() {
  if (user_settings.border_mode & 2) return 14;
  if (gg_window()) return -48;
  return 0;
}

void frame_view_height(int32_t height) {
  frame_surface.view_h = height;
  frame_surface.view_y = frame_border_top(height);
}
