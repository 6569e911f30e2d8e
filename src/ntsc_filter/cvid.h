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
