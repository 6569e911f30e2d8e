#pragma once
// The sound side of a machine, opened and reset as the game load does, with
// the frame closed by hand.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "console/machine.h"
#include "console/settings.h"

namespace sound_test {

inline constexpr double FPS_NTSC = 59.92274340431231;
inline constexpr double FPS_PAL = 49.7014591857706;

class Sound : public ::testing::Test {
 protected:
  void TearDown() override {
    pcmout_close();
    user_settings.fm_gain = 100;
    user_settings.fm_full_steps = 1;
    user_settings.output_filter = 0;
    user_settings.mono_output = 0;
  }

  // Opens the output and resets the chips for a model, as load and reset do.
  void boot(uint8_t model, bool pal = false) {
    host_default_settings();
    machine_model = model;
    pal_timing = pal;
    mclk_hz = pal ? MCLK_PAL : MCLK_NTSC;
    vdp_frame_lines = pal ? 313 : 262;
    pcmout_open(pal ? FPS_PAL : FPS_NTSC);
    synth_select_chips();
    restart();
  }
  static void restart() {
    synth_restart();
    pcmout_flush();
  }
  static uint32_t frame_length() { return uint32_t(vdp_frame_lines) * MCLK_PER_LINE; }
  static int frame() {
    line_start_clock = frame_length();
    return pcmout_frame();
  }
};

}  // namespace sound_test
