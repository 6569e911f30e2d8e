#pragma once
// Action Replay (Pro) lock-on cartridge.
#include <cstdint>

struct arep_record {
  uint8_t kind;  // non-zero: attached
};
extern arep_record arep_state;

void arep_detach();
void arep_load_rom();
void arep_restart();
