// Every opcode word, from a few register states chosen to reach the edges
// (shift counts of 32 and more, the most negative dividend with a divisor of
// -1, odd addresses, user mode), runs one instruction without a crash; under
// the sanitizers this also shows no host-side undefined behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cpu68k/cpu68k.h"

namespace {

struct Start {
  const char* name;
  uint32_t d[8], a[8];
  uint32_t sr;
  uint32_t fault_enabled;
};

uint32_t next_random(uint32_t& seed) {
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
  return seed;
}

TEST(Cpu68kOpcodeWalk, EveryOpcodeRunsFromEdgeStates) {
  constexpr uint32_t kMem = 1u << 24, kStart = 0x10000;
  std::unique_ptr<uint8_t[]> mem(new uint8_t[kMem]);
  uint32_t seed = 0x2545F491;
  for (uint32_t i = 0; i < kMem; i += 4) {
    const uint32_t r = next_random(seed);
    std::memcpy(&mem[i], &r, 4);
  }
  cpu68k_state& c = cpu68k_main;
  for (uint32_t s = 0; s < 256; ++s) c.map[s] = cpu68k_map_slot{&mem[s << 16], nullptr, nullptr, nullptr, nullptr};

  Start starts[] = {
      {"edges",
       {0x80000000, 0xFFFFFFFF, 32, 63, 0x7FFFFFFF, 0xFFFF8000, 0, 0x00010000},
       {0x1001, 0xFFFFFF, 0x2000, 0x7FFE, 0xFFFFFFFF, 0x80000000, 0x3FFF, 0x00F00000},
       0x271F,
       1},
      {"user", {}, {}, 0x001F, 1},
      {"no address errors", {}, {}, 0x2000, 0},
  };
  for (Start& st : starts) {
    if (st.d[0] || st.a[0]) continue;
    for (uint32_t& r : st.d) r = next_random(seed);
    for (uint32_t& r : st.a) r = next_random(seed) | 1;
  }
  for (const Start& st : starts) {
    for (uint32_t op = 0; op < 65536; ++op) {
      std::memcpy(c.d, st.d, sizeof c.d);
      std::memcpy(c.a, st.a, sizeof c.a);
      c.sr_s = 4;
      c.irq_level = 0;
      cpu68k_write_sr(st.sr);
      c.stack_save[0] = st.a[7] ^ 0x100;
      c.wait_state = 0;
      c.fault_active = 0;
      c.fault_enabled = st.fault_enabled;
      c.clock = 0;
      c.pc = kStart;
      mem[kStart] = uint8_t(op);
      mem[kStart + 1] = uint8_t(op >> 8);
      cpu68k_advance_to(1);
      // The longest instruction with its exception stays well under 400 cycles.
      ASSERT_LT(c.clock, 400u * 7) << st.name << " opcode " << std::hex << op;
    }
  }
}

}  // namespace
