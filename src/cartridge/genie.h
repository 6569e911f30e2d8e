#pragma once
// Game Genie lock-on cartridge.
#include <cstdint>

struct genie_record {
  uint8_t loaded;  // the cartridge is attached
};
extern genie_record genie_state;

void genie_patch_toggle(int on);
void genie_load_rom();
void genie_restart();
