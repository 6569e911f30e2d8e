#pragma once
// The 13 host options, as declared to the host (ends with a {null, null} entry).
#include "libretro/libretro_api.h"

inline constexpr int HOST_OPTION_COUNT = 13;
extern const lr::variable host_option_table[HOST_OPTION_COUNT + 1];

// Keeps the cartridge backup RAM across a re-initialisation of the machine.
extern uint8_t backup_ram_scratch[0x10000];
