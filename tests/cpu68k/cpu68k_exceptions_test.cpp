// Our exception walk-through program on a bare main 68000: program at 0,
// 64 KB of RAM at 0xFF0000; the log it leaves in RAM is checked word by word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_flat.h"

namespace {

alignas(2) uint8_t rom[65536], ram[65536], unmapped[65536];

uint32_t ram_word(uint32_t a) { return ram[a ^ 1] << 8 | ram[(a + 1) ^ 1]; }

void boot() {
  cpu68k_state& c = cpu68k_main;
  for (cpu68k_map_slot& s : c.map) s = cpu68k_map_slot{unmapped, nullptr, nullptr, nullptr, nullptr};
  c.map[0].host_mem = rom;
  c.map[0xFF].host_mem = ram;
  std::memset(ram, 0, sizeof ram);
  cpu68k_flat::reset(0x2700, cpu68k_flat::image_long(rom, 0), cpu68k_flat::image_long(rom, 4));
}

TEST(Cpu68kExceptionsProgram, WalkThrough) {
  ASSERT_GE(cpu68k_flat::load_image(QUENDEL_CPU68K_EXCEPTIONS_PROGRAM, rom, sizeof rom), 8u);
  boot();
  cpu68k_advance_to(200000);
  EXPECT_EQ(cpu68k_main.wait_state, 1u);  // reached its final STOP
  const uint32_t expected[] = {
      0x0123, 0x2700,                                  // TRAP #3, supervisor
      0x0125, 0x0000, 0x00FF, 0xFDFA, 0x00FF, 0xF000,  // TRAP #5 from user mode: SR, SSP, USP
      0x0108, 0,                                       // MOVE to SR in user mode
      0x010A, 0,                                       // line A
      0x0106, 0x0000, 0,                               // CHK 11 > 10: N, Z, V, C clear
      0x0107, 0x0002,                                  // TRAPV with V set
      0x0104, 0,                                       // ILLEGAL
      0x012F, 0x00FF, 0xFE00, 0x00FF, 0xF000,          // TRAP #15 back to supervisor: SSP, USP
      0x0103, 0x0015, 0x00FF, 0x1001, 0x3010,          // address error: status, address, opcode
      0x0103, 0x0015, 0x00FF, 0x1001, 0x3010,          // again, since RTE ended the first
      0xD0E5,
  };
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(ram_word(2 * i), expected[i]) << "log word " << i;
}

}  // namespace
