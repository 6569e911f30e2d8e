#pragma once
// 8-bit cartridge: the game table, the two mapper slots (game and BIOS) and
// the mappers that build the Z80's page maps from them.
//
// Mapper kinds (cart8_slot::mapper_kind):
//   0x00 linear 48 KB          0x10 Sega, 0xFFFC-0xFFFF with bank shift
//   0x01 graphic board         0x11 Sega without bank shift
//   0x02 8 KB RAM at 0x8000    0x12 EEPROM board (port at 0x8000)
//   0x03 8 KB RAM at 0x2000    0x13 registers at 0x0000/0x4000/0x8000
//   0x04 8 KB work RAM         0x14 registers at 0x3FFE/0x7FFF/0xBFFF
//                              0x15 one register at 0xA000
//                              0x16 registers at 0x4000/0x8000 and 0xFFFC-0xFFFF
//   0x20 four 8 KB windows, memory-mapped registers, bit-reversed reads
//   0x21 four 8 KB windows, registers at 0x0000-0x0003
//   0x22 as 0x21, 0x0000-0x1FFF fixed to the image's 8 KB page 15
#include <cstddef>
#include <cstdint>
#include <type_traits>

// page_count counts 1 KB pages for kinds below 0x10, 8 KB pages for 0x20-0x2F,
// 16 KB pages otherwise; 0 means the slot holds nothing.
struct cart8_slot {
  uint8_t bank_regs[4];  // 0: control (0xFFFC), 1-3: 16 KB pages; 8 KB kinds: four windows
  uint8_t mapper_kind;
  uint8_t page_count;
};
static_assert(std::is_trivially_copyable_v<cart8_slot>);

extern cart8_slot cart8_game_slot;
extern cart8_slot cart8_bios_slot;

// The slot the memory-control port has enabled; the mappers and the save
// state change its four bank registers through bank_regs_ptr.
struct cart8_active_slot {
  uint8_t* rom_base;       // image of the enabled slot
  uint8_t* bank_regs_ptr;  // bank_regs of the enabled slot
  uint8_t mapper_kind;
  uint8_t page_count;  // 0: nothing mapped at 0x0000-0xBFFF
};
extern cart8_active_slot cart8_current;

struct cart8_game_row {
  uint32_t image_crc;
  uint8_t features;
  uint8_t fm_unit;
  uint8_t peripheral;  // port_device code forced on both ports
  uint8_t mapper_kind;
  uint8_t model;
  uint8_t region;
};
inline constexpr int CART8_GAME_ROWS = 215;
extern const cart8_game_row cart8_game_table[CART8_GAME_ROWS];

uint32_t cart8_image_crc();
// The table row of the loaded image (searched from the last row), or none.
const cart8_game_row* cart8_game_lookup(uint32_t crc);

void cart8_setup();
uint8_t cart8_region_lookup();  // console_region code for the loaded 8-bit image
void cart8_restart();
// enable_bits: the complement of the memory-control byte (bit 6 cartridge, bit 3 BIOS).
void cart8_slot_select(uint8_t enable_bits);
// Save-state block: the enabled slot's four bank registers (zeros without a
// mapper); the reader selects again the slot the memory-control byte names.
// Both return CART8_SNAPSHOT_SIZE.
inline constexpr size_t CART8_SNAPSHOT_SIZE = sizeof cart8_slot::bank_regs;
size_t cart8_snapshot_write(uint8_t* dest);
size_t cart8_snapshot_read(const uint8_t* src);

// Page maps and hooks from cart8_current and its registers.
void cart8_map_pages();
// Maps 8 KB page `page` (already reduced) into window 0 (0x8000), 1 (0xA000), 2 (0x4000) or 3 (0x6000).
void cart8_page8k_map(uint32_t page, uint32_t window);
// Stores value into bank register reg of the enabled slot and maps it.
void cart8_page16k_map(uint32_t reg, uint32_t value);

// Z80 data-access hooks of the mapper kinds, and the z80_read_plain answers
// for reads through the page maps (every address) and through the others (none).
uint32_t cart8_z80_read_plain(uint32_t address);
bool cart8_z80_pages_plain(uint32_t address);
bool cart8_z80_never_plain(uint32_t address);
void cart8_z80_write_plain(uint32_t address, uint32_t value);
void cart8_z80_write_fffc(uint32_t address, uint32_t value);
void cart8_z80_write_x0000(uint32_t address, uint32_t value);
void cart8_z80_write_x3ffe(uint32_t address, uint32_t value);
void cart8_z80_write_xa000(uint32_t address, uint32_t value);
void cart8_z80_write_x4000(uint32_t address, uint32_t value);
void cart8_z80_write_8k4(uint32_t address, uint32_t value);
void cart8_z80_write_8k4b(uint32_t address, uint32_t value);
void cart8_z80_write_eeprom(uint32_t address, uint32_t value);
uint32_t cart8_z80_read_eeprom(uint32_t address);
void cart8_z80_write_tablet(uint32_t address, uint32_t value);
uint32_t cart8_z80_read_tablet(uint32_t address);
uint32_t cart8_z80_read_bitrev(uint32_t address);
