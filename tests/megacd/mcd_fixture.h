#pragma once
// A Mega CD just loaded (the stand-in BIOS as a disc-boot image) and reset:
// the main CPU at the BIOS entry, the sub CPU held. Tests reach both buses
// through the interpreter's own accessors and run small sub programs placed in
// PRG-RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "console/core_session.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "cpu68k/cpu68k_kernel.h"
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace mcd_test {

using M = cpu68k_main_traits;
using S = cpu68k_sub_traits;

inline std::string bios_program(const char* name) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/" + name + ".bin";
}

inline uint32_t main_read8(uint32_t a) { return cpu68k_read8<M>(a); }
inline uint32_t main_read16(uint32_t a) { return cpu68k_read16_checked<M>(a, 5); }
inline void main_write8(uint32_t a, uint32_t v) { cpu68k_write8<M>(a, v); }
inline void main_write16(uint32_t a, uint32_t v) { cpu68k_write16_unchecked<M>(a, v); }
inline uint32_t sub_read8(uint32_t a) { return cpu68k_read8<S>(a); }
inline uint32_t sub_read16(uint32_t a) { return cpu68k_read16_checked<S>(a, 5); }
inline void sub_write8(uint32_t a, uint32_t v) { cpu68k_write8<S>(a, v); }
inline void sub_write16(uint32_t a, uint32_t v) { cpu68k_write16_unchecked<S>(a, v); }

class MegaCd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core_session::load(bios_program("mcd_bios")));
    ASSERT_EQ(machine_model, MODEL_MCD);
    cpu68k_main.wait_state = 2;  // halted: no BIOS code runs behind a test's back
  }
  // The program loaded as a game is held as the BIOS (as a BIOS image run as a
  // game is); a later disc must read its own.
  void TearDown() override { boot_rom_state = 0; }

  // Words of a sub program at PRG-RAM address at; the sub CPU released there
  // in supervisor mode with the given SR (no interrupt taken by the write).
  static void sub_program(uint32_t at, std::initializer_list<uint16_t> words, uint32_t sr = 0x2700) {
    for (uint16_t w : words) {
      mcd_unit.mcd_prg_ram[(at >> 1) & 0x3FFFF] = w;
      at += 2;
    }
    cpu68k_state& c = cpu68k_sub;
    c.pc = at - 2 * uint32_t(words.size());
    c.a[7] = 0x7F000;
    c.wait_state = 0;
    c.sr_mask = sr & 0x700;
    c.sr_s = 4;
  }
  // A sub exception vector (PRG-RAM long at 4 * n).
  static void sub_vector(uint32_t n, uint32_t target) {
    mcd_unit.mcd_prg_ram[2 * n] = uint16_t(target >> 16);
    mcd_unit.mcd_prg_ram[2 * n + 1] = uint16_t(target);
  }
  // Words of a main program in work RAM at FF0000 + offset, the main CPU
  // released there.
  static void main_program(uint32_t offset, std::initializer_list<uint16_t> words) {
    uint32_t at = offset;
    for (uint16_t w : words) {
      std::memcpy(system_ram + at, &w, 2);
      at += 2;
    }
    cpu68k_main.pc = 0xFF0000 + offset;
    cpu68k_main.wait_state = 0;
  }
};

}  // namespace mcd_test
