// A 68000 program of ours (programs/arith.s) on a bare main CPU: decimal,
// multi-precision, multiply/divide, CRC, sieve, rotate and MOVEP steps, with
// their results read back from RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_flat.h"

namespace {

alignas(2) uint8_t rom[1 << 16], ram[1 << 16], unmapped[1 << 16];

// Words at even addresses, in the map's host order.
uint32_t ram16(uint32_t a) { return ram[(a & 0xFFFF) + 1] << 8 | ram[a & 0xFFFF]; }
uint32_t ram32(uint32_t a) { return ram16(a) << 16 | ram16(a + 2); }

uint32_t crc16_ccitt(const char* s) {
  uint32_t crc = 0xFFFF;
  for (; *s; ++s) {
    crc ^= uint32_t(uint8_t(*s)) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1) & 0xFFFF;
  }
  return crc;
}

TEST(Cpu68kProgram, ArithmeticWorkout) {
  ASSERT_GE(cpu68k_flat::load_image(QUENDEL_CPU68K_ARITH_PROGRAM, rom, sizeof rom), 8u);
  std::memset(ram, 0, sizeof ram);

  cpu68k_state& c = cpu68k_main;
  for (uint32_t s = 0; s < 256; ++s) c.map[s] = cpu68k_map_slot{unmapped, nullptr, nullptr, nullptr, nullptr};
  c.map[0x00] = cpu68k_map_slot{rom, nullptr, nullptr, nullptr, nullptr};
  c.map[0xFF] = cpu68k_map_slot{ram, nullptr, nullptr, nullptr, nullptr};
  cpu68k_flat::reset(0x2700, cpu68k_flat::image_long(rom, 0), cpu68k_flat::image_long(rom, 4));
  for (uint32_t slice = 1; slice <= 100 && !(c.wait_state & 1); ++slice) cpu68k_advance_to(slice * 20000);
  ASSERT_EQ(ram16(0xFF0100), 0x600Du) << "the program took an exception or did not finish";

  const uint32_t R = 0xFF0000;
  EXPECT_EQ(ram32(R + 0), 0x00000000u);  // 12345678 + 87654322, carry out
  EXPECT_EQ(ram16(R + 4), 0x2715u);      // X, Z kept through the chain, C
  EXPECT_EQ(ram32(R + 6), 0x00000000u);  // 0x1_00000000 - 1
  EXPECT_EQ(ram32(R + 10), 0xFFFFFFFFu);
  EXPECT_EQ(ram32(R + 14), 0xFFFFFFFFu);  // its 64-bit negation
  EXPECT_EQ(ram32(R + 18), 0x00000001u);
  EXPECT_EQ(ram32(R + 22), 1234u * 5678);
  EXPECT_EQ(ram32(R + 26), 1234u * 5678);  // DIVU overflow keeps the register
  EXPECT_EQ(ram16(R + 30), 0x271Au);       // X kept, N and V set
  EXPECT_EQ(ram32(R + 32), 66u << 16 | 70);
  EXPECT_EQ(ram32(R + 36), 0xFFFAu << 16 | 0xFF72);  // -1000 / 7 = -142 remainder -6
  EXPECT_EQ(ram32(R + 40), 90000u);
  EXPECT_EQ(ram16(R + 44), crc16_ccitt("123456789"));
  EXPECT_EQ(ram32(R + 46), 0x11112222u);  // kept by MOVEM around the subroutine
  EXPECT_EQ(ram32(R + 50), 0x33334444u);
  EXPECT_EQ(ram16(R + 54), 54u);  // primes below 256
  EXPECT_EQ(ram32(R + 56), 0x0000C000u);
  EXPECT_EQ(ram16(R + 60), 0x2719u);
  EXPECT_EQ(ram32(R + 62), 0x00110022u);  // MOVEP.L to odd bytes
  EXPECT_EQ(ram16(R + 66), 0x1122u);
}

}  // namespace
