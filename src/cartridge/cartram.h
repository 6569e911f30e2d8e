#pragma once
// Cartridge backup memory: battery-backed RAM or EEPROM cells.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "cartridge/cart16.h"

inline constexpr uint32_t CARTRAM_SIZE = 0x10000;

// Battery-backed RAM or EEPROM cells: one 64 KB buffer in the storage, kept in
// bus order (the byte at 68000 address a of the mapped slot is data[a & 0xFFFF]).
inline constexpr uint8_t CARTRAM_KIND_RAM = 0;
inline constexpr uint8_t CARTRAM_KIND_I2C = 1;
inline constexpr uint8_t CARTRAM_KIND_SPI = 2;
inline constexpr uint8_t CARTRAM_KIND_MICROWIRE = 3;

struct cartram_record {
  uint8_t found;    // the header declares backup memory
  uint8_t enabled;  // mapped where the set-up decides, and exported to the host
  uint8_t kind;     // CARTRAM_KIND_*
  uint32_t first_addr;
  uint32_t last_addr;
  uint8_t* data;  // cart16.rom_image + CART_BACKUP_RAM, or none
};
static_assert(std::is_trivially_copyable_v<cartram_record>);

extern cartram_record cartram;

void cartram_setup();
uint32_t cartram_read8(uint32_t address);
uint32_t cartram_read16(uint32_t address);
void cartram_write8(uint32_t address, uint32_t data);
void cartram_write16(uint32_t address, uint32_t data);

// Host memory interface (SAVE_RAM only): the buffer while enabled, else none / 0.
uint8_t* cartram_host_data();
size_t cartram_host_size();
