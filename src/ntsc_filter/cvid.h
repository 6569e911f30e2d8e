#pragma once
// Composite-video filters for 256-wide (sms) and 320-wide (md) lines.
#include <cstddef>
#include <cstdint>

struct cvid_setup {
  double hue, saturation, contrast, brightness, sharpness, gamma;
  double detail, artifact, fringe, spread;
  const float* decoder_matrix;  // none for the presets
  uint16_t* dump;               // none for the presets
};

inline constexpr size_t CVID_SMS_TABLE_SIZE = 688128;
inline constexpr size_t CVID_MD_TABLE_SIZE = 65536;

// Allocated zero-filled by retro_init, freed by retro_deinit.
extern uint8_t* cvid_sms_table;
extern uint8_t* cvid_md_table;

void cvid_sms_build(const cvid_setup* setup);
void cvid_md_build(const cvid_setup* setup);

// Filter one line of line pixels into frame row `row`: the md variant writes
// 8 * (width / 4) pixels, the sms variant 7 * (width / 3 + 1).
void cvid_md_filter_line(const uint8_t* pixels, int width, int row);
void cvid_sms_filter_line(int width, const uint8_t* pixels, int row);
