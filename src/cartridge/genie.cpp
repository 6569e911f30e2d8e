/*
 * Runs a cheat cartridge's ROM and registers in the first 64 KB slot and patches up to six words
 * of the game image. genie_load_rom comes first, then genie_restart maps the ROM and opens the
 * registers for writing. Register writes of either width end in genie_reg_store, where register 0
 * selects what the slot shows and can apply the codes. genie_patch_toggle puts the codes in or
 * takes them out.
 */
#include "cartridge/genie.h"

#include <cstring>

#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/support_files.h"
#include "cpu68k/cpu68k.h"

constinit genie_record genie_state{};

namespace {

genie_record& gg = genie_state;
constexpr uint32_t GENIE_ROM_SIZE = 0x8000;

void slot0_reads(bool registers) {
  if (registers) cart16_slot_reads(0, genie_reg_read8, genie_reg_read16, genie_reg_read8);
  else cart16_slot_reads(0, nullptr, nullptr, nullptr);
}

void slot0_writes(bool registers) {
  if (registers) cart16_slot_writes(0, genie_reg_write8, genie_reg_write16, genie_reg_write8);
  else cart16_slot_writes(0, empty_handler, empty_handler, empty_handler);
}

inline uint32_t reg_index(uint32_t address) { return (address >> 1) & 31; }

}  // namespace

// Only codes that went in come out: MODE may have changed since, or never
// applied its codes at all.
void genie_patch_toggle(int on) {
  if (on) {
    if (gg.applied) return;
    const uint16_t enabled = gg.regs[0] & GENIE_MODE_CODES;
    for (int k = 0; k < 6; ++k) {
      if (!(enabled & (1 << k))) continue;
      // The old word is read just before it is replaced; if two codes share an address, the second
      // saves the first one's patch.
      gg.old_words[k] = cart16_word(gg.patch_addr[k]);
      cart16_word_put(gg.patch_addr[k], gg.patch_data[k]);
    }
    gg.applied = uint8_t(enabled);
    return;
  }
  // Undoing in reverse order lets codes on the same address unwind back to the game's own word.
  for (int k = 5; k >= 0; --k)
    if (gg.applied & (1 << k)) cart16_word_put(gg.patch_addr[k], gg.old_words[k]);
  gg.applied = 0;
}

void genie_load_rom() {
  gg = genie_record{};
  // The ROM is kept behind the game image in the same buffer, so a larger image leaves no room and
  // loaded stays 0.
  if (cart16.image_size > CART_ADDON_ROM) return;
  gg.rom = cart16.rom_image + CART_ADDON_ROM;
  if (!cart16_read_blocks(host_paths[PATH_GGENIE], gg.rom, GENIE_ROM_SIZE / 4096)) return;
  cart16_swap_words(gg.rom, GENIE_ROM_SIZE);
  // A second copy fills the rest of the 64 KB slot, so 0x8000 shows the same data as 0.
  std::memcpy(gg.rom + GENIE_ROM_SIZE, gg.rom, GENIE_ROM_SIZE);
  gg.loaded = 1;
}

void genie_restart() {
  if (!gg.loaded) return;
  // Must come before the clearing, since it needs the saved words and addresses to restore the
  // image.
  genie_patch_toggle(0);
  std::memset(gg.regs, 0, sizeof gg.regs);
  std::memset(gg.old_words, 0, sizeof gg.old_words);
  std::memset(gg.patch_data, 0, sizeof gg.patch_data);
  std::memset(gg.patch_addr, 0, sizeof gg.patch_addr);
  cpu68k_main.map[0].host_mem = gg.rom;
  slot0_reads(false);
  slot0_writes(true);
}

uint32_t genie_reg_read16(uint32_t address) { return gg.regs[reg_index(address)]; }

uint32_t genie_reg_read8(uint32_t address) {
  const uint16_t r = gg.regs[reg_index(address)];
  return (address & 1) ? (r & 0xFF) : (r >> 8);
}

void genie_reg_write16(uint32_t address, uint32_t data) { genie_reg_store(reg_index(address), data & 0xFFFF); }

void genie_reg_write8(uint32_t address, uint32_t data) {
  const uint32_t index = reg_index(address);
  const uint16_t r = gg.regs[index];
  // The other half of the register is kept, and the full word is stored so that byte writes to
  // register 0 take effect too.
  const uint32_t v = (address & 1) ? ((r & 0xFF00) | (data & 0xFF)) : ((r & 0x00FF) | ((data & 0xFF) << 8));
  genie_reg_store(index, v);
}

void genie_reg_store(uint32_t index, uint32_t value) {
  index &= 31;
  gg.regs[index] = uint16_t(value);
  // Bit 0 of register 1 reads as 1 after any write to it.
  if (index == 1) gg.regs[1] |= 1;
  if (index != 0) return;

  const uint16_t mode = gg.regs[0];
  slot0_reads(false);
  if (mode & GENIE_MODE_GAME_ROM) {
    cpu68k_main.map[0].host_mem = cart16.rom_image;
  } else {
    cpu68k_main.map[0].host_mem = gg.rom;
    if (mode & GENIE_MODE_REGS) slot0_reads(true);
  }
  if (!(mode & GENIE_MODE_APPLY)) {
    slot0_writes(true);
    return;
  }
  for (int k = 0; k < 6; ++k) {
    // a word of the first 4 MB; the address's lowest bit takes no part
    gg.patch_addr[k] = ((uint32_t(gg.regs[2 + 3 * k] & 0x3F) << 16) | gg.regs[3 + 3 * k]) & ~1u;
    gg.patch_data[k] = gg.regs[4 + 3 * k];
  }
  // Once codes are applied, slot writes no longer reach the registers until genie_restart reopens
  // them.
  slot0_writes(false);
  genie_patch_toggle(1);
}
