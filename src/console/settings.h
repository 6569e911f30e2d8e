#pragma once
// Configuration record read by every subsystem, and the picture the frame
// loops draw into. The shell writes both; nothing here depends on the host.
#include <cstdint>
#include <type_traits>

struct user_settings_record {
  uint8_t fm_full_steps;    // FM level changes through the full band-limited step
  uint8_t output_filter;    // bit 0 one-pole low-pass, bit 1 three-band equaliser
  uint8_t psg_noise_boost;  // left shift of the PSG noise channel level
  uint8_t fm_dac_bits;      // YM2612 output precision, 14 or 9
  uint8_t sms_fm_unit;      // YM2413: 0 off, 1 on, 2 auto (cartridge set-up may make it 3)
  uint8_t mono_output;
  int16_t psg_gain;  // percent
  int16_t fm_gain;   // percent
  int16_t lowpass_factor;
  int16_t eq_low_hz;
  int16_t eq_high_hz;
  int16_t eq_low_gain;
  int16_t eq_mid_gain;
  int16_t eq_high_gain;
  uint8_t model_choice;     // 0 automatic, else a machine model value
  uint8_t region_choice;    // 0 auto, 1 USA, 2 Europe, 3 Japan, 4 Japan PAL
  uint8_t mclk_override;    // 1 NTSC master clock, 2 PAL
  uint8_t timing_override;  // 1 NTSC timing, 2 PAL
  uint8_t never_lockup;     // undecoded accesses complete instead of halting the CPU
  uint8_t addr_errors_on;
  uint8_t boot_rom_mode;  // stays 0: machines start as their boot ROM leaves them
  uint8_t lockon_mode;    // 0 none, 1 Game Genie, 2 Action Replay, 3 Sonic & Knuckles
  uint8_t border_mode;    // bit 0 top/bottom, bit 1 sides
  uint8_t cvid_enabled;   // composite filter on
  uint8_t gg_full_screen;
  uint8_t interlace_double;
  uint8_t pad_kind[8];  // players 0-3 port A, 4-7 port B: 0 3-button, 1 6-button, 2 2-button, 3 auto
  uint8_t mouse_y_invert;
  uint8_t gun_crosshair;
};
static_assert(std::is_trivially_copyable_v<user_settings_record>);

extern user_settings_record user_settings;

// Writes every default (and both port types = gamepad); retro_init only.
void host_default_settings();

inline constexpr int FRAME_WIDTH = 720;
inline constexpr int FRAME_HEIGHT = 576;
inline constexpr int FRAME_PITCH = 1440;  // bytes per row

inline constexpr int32_t SURFACE_MEASURE = 1;    // size may have changed: measure before output
inline constexpr int32_t SURFACE_RECOMPUTE = 2;  // recompute the display mode at the next frame start

struct frame_surface_record {
  uint16_t* pixels;  // frame_pixels
  int32_t width;     // 720
  int32_t height;    // 576
  int32_t pitch;     // 1440 bytes
  int32_t view_x;    // side border in pixels (negative crops)
  int32_t view_y;    // top border in lines (negative crops)
  int32_t view_w;    // active width, 256 or 320
  int32_t view_h;    // active height, 192, 224 or 240
  int32_t prev_w;    // view_w at the last size check of a frame loop
  int32_t prev_h;
  int32_t change_flags;  // SURFACE_MEASURE | SURFACE_RECOMPUTE
};
static_assert(std::is_trivially_copyable_v<frame_surface_record>);

extern frame_surface_record frame_surface;
extern uint16_t frame_pixels[FRAME_HEIGHT * FRAME_WIDTH];  // RGB565, row length 720

// The picture's borders for the machine and the options. Top and bottom
// borders centre an active height in the visible lines (240, 288 with PAL
// timing); the Game Gear's own screen shows 144 lines and 160 of the 256
// pixels; otherwise nothing is added or cut.
int32_t frame_border_top(int32_t height);
int32_t frame_border_side();
// A new active height: view_h and the top border that goes with it.
void frame_view_height(int32_t height);
