#pragma once
// 8-bit cartridge set-up and game table.
#include <cstdint>

void cart8_setup();
uint8_t cart8_region_lookup();  // console_region code for the loaded 8-bit image
void cart8_restart();

// The slot the memory-control port has enabled; the mappers and the save
// state change its four bank registers through bank_regs_ptr.
struct cart8_active_slot {
  uint8_t* bank_regs_ptr;
};
extern cart8_active_slot cart8_current;
// enable_bits: the complement of the memory-control byte (bit 6 cartridge, bit 3 BIOS).
void cart8_slot_select(uint8_t enable_bits);
