#pragma once
// Action Replay (Pro) lock-on cartridge: its own program boots first, takes
// up to four codes in its registers and starts the game; with the code switch
// on, each code replaces one word of the game image itself.
#include <cstdint>
#include <type_traits>

inline constexpr uint8_t AREP_MODEL_PLAIN = 0x02;   // 32 KB ROM, no RAM
inline constexpr uint8_t AREP_MODEL_PRO = 0x12;     // RAM at 420000-42FFFF
inline constexpr uint8_t AREP_MODEL_PRO_60 = 0x22;  // RAM at 600000-60FFFF

struct arep_record {
  uint8_t kind;          // 0 none, else AREP_MODEL_*
  uint8_t switch_state;  // the code switch: 0 off, 1 on, 2 reset
  uint8_t applied;       // the codes' words are in the game image now
  uint8_t* rom;          // addon_rom, host-order words
  uint8_t* ram;          // arep_ram, 64 KB
  // Registers at 010000-010019; code k uses data, address low and address
  // high at 0/1/2, 4/5/6, 7/8/9, 10/11/12. Register 3 starts the game.
  uint16_t regs[13];
  uint16_t old_words[4];
  uint16_t patch_data[4];
  uint32_t patch_addr[4];  // byte offsets into the game image
};
static_assert(std::is_trivially_copyable_v<arep_record>);
extern arep_record arep_state;

void arep_detach();
void arep_load_rom();
void arep_restart();
// Sets the code switch: 0 off, 1 on (codes applied), 2 reset.
void arep_patch_mode(int mode);
void arep_reg_write16(uint32_t address, uint32_t data);
void arep_pro2_trigger_write16(uint32_t address, uint32_t data);
void arep_ram_write8(uint32_t address, uint32_t data);
