#pragma once
// Game Genie lock-on cartridge: its own 32 KB program boots first, writes up
// to six codes into its registers and switches the game's ROM in; each enabled
// code then replaces one word of the game image itself.
#include <cstdint>
#include <type_traits>

// MODE (register 0) bits.
inline constexpr uint16_t GENIE_MODE_CODES = 0x003F;     // codes 0-5 enabled
inline constexpr uint16_t GENIE_MODE_APPLY = 0x0100;     // apply the codes, lock the registers
inline constexpr uint16_t GENIE_MODE_REGS = 0x0200;      // reads of the first 64 KB give the registers
inline constexpr uint16_t GENIE_MODE_GAME_ROM = 0x0400;  // the game's ROM at 000000-00FFFF

struct genie_record {
  uint8_t loaded;   // the ROM file was read
  uint8_t applied;  // codes whose words are in the game image now (bits 0-5)
  uint8_t* rom;     // addon_rom: the 32 KB program twice, host-order words
  // Register 0 MODE; code k: address high (bits 0-5) in 2 + 3k, low in 3 + 3k,
  // data in 4 + 3k.
  uint16_t regs[32];
  uint16_t old_words[6];
  uint16_t patch_data[6];
  uint32_t patch_addr[6];
};
static_assert(std::is_trivially_copyable_v<genie_record>);
extern genie_record genie_state;

// 1 applies the codes MODE enables, 0 takes the applied ones out again.
void genie_patch_toggle(int on);
void genie_load_rom();
void genie_restart();
// Slot 0 handlers while the Game Genie program runs.
uint32_t genie_reg_read8(uint32_t address);
uint32_t genie_reg_read16(uint32_t address);
void genie_reg_write8(uint32_t address, uint32_t data);
void genie_reg_write16(uint32_t address, uint32_t data);
void genie_reg_store(uint32_t index, uint32_t value);
