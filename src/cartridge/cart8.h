#pragma once
// 8-bit cartridge set-up and game table.
#include <cstdint>

void cart8_setup();
uint8_t cart8_region_lookup();  // console_region code for the loaded 8-bit image
void cart8_restart();
