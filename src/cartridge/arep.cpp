#include "cartridge/arep.h"

#include <cstdio>
#include <cstring>

#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/support_files.h"
#include "cpu68k/cpu68k.h"

constinit arep_record arep_state{};

namespace {

arep_record& ar = arep_state;
constexpr uint32_t AREP_RAM_SIZE = 0x10000;
constexpr unsigned CODE_BASE[4] = {0, 4, 7, 10};  // data, address low, address high
constexpr unsigned REG_START = 3;

void remove_codes() {
  if (!ar.applied) return;
  for (int k = 0; k < 4; ++k) cart16_word_put(ar.patch_addr[k], ar.old_words[k]);
  ar.applied = 0;
}

// All four codes go in; every old word is read before any is written.
void apply_codes() {
  if (ar.applied) return;
  for (int k = 0; k < 4; ++k) {
    const unsigned r = CODE_BASE[k];
    ar.patch_data[k] = ar.regs[r];
    ar.patch_addr[k] = 2 * (((uint32_t(ar.regs[r + 2]) & 0x3F00) << 8) | ar.regs[r + 1]);
  }
  for (int k = 0; k < 4; ++k) ar.old_words[k] = cart16_word(ar.patch_addr[k]);
  for (int k = 0; k < 4; ++k) cart16_word_put(ar.patch_addr[k], ar.patch_data[k]);
  ar.applied = 1;
}

inline void start_game() { cpu68k_main.map[0].host_mem = cart16.rom_image; }

long file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  std::rewind(f);
  return size;
}

}  // namespace

void arep_patch_mode(int mode) {
  if (!ar.kind) return;
  if (ar.kind == AREP_MODEL_PLAIN && mode == 2) mode = 0;
  if (mode == 1) {
    // Already on: the codes go in at the start command.
    if (ar.switch_state == 1) return;
    ar.switch_state = 1;
    apply_codes();
    return;
  }
  remove_codes();
  ar.switch_state = uint8_t(mode == 2 ? 2 : 0);
}

void arep_load_rom() {
  ar = arep_record{};
  if (cart16.image_size > CART_ADDON_ROM) return;
  ar.rom = cart16.rom_image + CART_ADDON_ROM;
  ar.ram = cart16.rom_image + CART_AREP_RAM;
  std::FILE* f = console_open_file(host_paths[PATH_AREPLAY]);
  if (!f) return;
  const long size = file_size(f);
  uint8_t model = 0;
  if (size == 0x8000) {
    model = AREP_MODEL_PLAIN;
  } else if (size == 0x10000 || size == 0x20000) {
    uint8_t head[4] = {};
    if (std::fread(head, 1, sizeof head, f) == sizeof head) {
      if (head[1] == 0x42) model = AREP_MODEL_PRO;
      else if (head[1] == 0x60) model = AREP_MODEL_PRO_60;
    }
    std::rewind(f);
  }
  if (model) {
    for (long at = 0; at < size; at += 4096)
      if (std::fread(ar.rom + at, 1, 4096, f) != 4096) break;
    cart16_swap_words(ar.rom, uint32_t(size));
  }
  std::fclose(f);
  if (!model) return;

  ar.kind = model;
  // The code switch stands on: the codes the player enters are applied when
  // the game starts.
  ar.switch_state = 1;
  if (model == AREP_MODEL_PRO_60) {
    cpu68k_main.map[0x10].on_write16 = arep_pro2_trigger_write16;
  } else {
    cpu68k_main.map[0x01].on_write16 = arep_reg_write16;
  }
  if (model != AREP_MODEL_PLAIN) {
    const uint32_t slot = model == AREP_MODEL_PRO ? 0x42 : 0x60;
    cpu68k_main.map[slot].host_mem = ar.ram;
    cart16_slot_reads(slot, nullptr, nullptr, nullptr);
    cart16_slot_writes(slot, arep_ram_write8, nullptr, arep_ram_write8);
  }
}

void arep_restart() {
  if (!ar.kind) return;
  remove_codes();
  std::memset(ar.regs, 0, sizeof ar.regs);
  std::memset(ar.old_words, 0, sizeof ar.old_words);
  std::memset(ar.patch_data, 0, sizeof ar.patch_data);
  std::memset(ar.patch_addr, 0, sizeof ar.patch_addr);
  cpu68k_main.map[0].host_mem = ar.rom;
  std::memset(ar.ram, 0xFF, AREP_RAM_SIZE);
}

void arep_detach() {
  if (ar.kind) remove_codes();
  ar.applied = 0;
  ar.switch_state = 0;
  ar.kind = 0;
}

void arep_reg_write16(uint32_t address, uint32_t data) {
  const uint32_t index = (address >> 1) & 0x7FFF;
  if (index > 12) return;
  ar.regs[index] = uint16_t(data);
  if (ar.regs[REG_START] != 0xFFFF) return;
  // The start command: codes of an earlier start come out, the current
  // registers go in while the switch is on.
  remove_codes();
  if (ar.switch_state == 1) apply_codes();
  start_game();
}

void arep_pro2_trigger_write16(uint32_t address, uint32_t data) {
  if ((address & 0xFF) == 0x78 && (data & 0xFFFF) == 0xFFFF) start_game();
}

void arep_ram_write8(uint32_t address, uint32_t data) {
  const uint16_t w = uint16_t((data & 0xFF) * 0x0101);
  std::memcpy(ar.ram + (address & 0xFFFE), &w, 2);
}
