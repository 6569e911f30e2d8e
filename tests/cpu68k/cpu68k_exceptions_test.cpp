// Our exception walk-through program on a bare main 68000: program at 0,
// 64 KB of RAM at 0xFF0000; the log it leaves in RAM is checked word by word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu68k/cpu68k.h"

namespace {

alignas(2) uint8_t rom[65536], ram[65536], unmapped[65536];

bool load(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::vector<uint8_t> image(65536);
  const size_t n = std::fread(image.data(), 1, image.size(), f);
  std::fclose(f);
  std::memset(rom, 0, sizeof rom);
  for (size_t i = 0; i < n; ++i) rom[i ^ 1] = image[i];
  return n >= 8;
}
uint32_t rom_long(uint32_t a) {
  return uint32_t(rom[a ^ 1]) << 24 | rom[(a + 1) ^ 1] << 16 | rom[(a + 2) ^ 1] << 8 | rom[(a + 3) ^ 1];
}
uint32_t ram_word(uint32_t a) { return ram[a ^ 1] << 8 | ram[(a + 1) ^ 1]; }

void boot() {
  cpu68k_state& c = cpu68k_main;
  for (cpu68k_map_slot& s : c.map) s = cpu68k_map_slot{unmapped, nullptr, nullptr, nullptr, nullptr};
  c.map[0].host_mem = rom;
  c.map[0xFF].host_mem = ram;
  std::memset(ram, 0, sizeof ram);
  c.irq_level = 0;
  c.sr_s = 4;
  cpu68k_write_sr(0x2700);
  c.a[7] = rom_long(0);
  c.pc = rom_long(4);
  c.clock = 0;
  c.wait_state = 0;
  c.fault_active = 0;
  c.fault_in_bit = 0;
  c.fault_enabled = 1;
  cpu68k_irq_delay_flag = 0;
}

TEST(Cpu68kExceptionsProgram, WalkThrough) {
  ASSERT_TRUE(load(QUENDEL_CPU68K_EXCEPTIONS_PROGRAM));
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
