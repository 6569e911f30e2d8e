// 68000 programs of our own that drive the Z80's control lines and reach
// undecoded addresses, run through the core's entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "console/core_session.h"

namespace cs = core_session;

namespace {

uint8_t ram_byte(const std::vector<uint8_t>& state, uint32_t offset) {
  const uint16_t w = cs::md_ram_word(state, offset);
  return (offset & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

uint16_t ram_pair(const std::vector<uint8_t>& state, uint32_t offset) {
  return uint16_t(ram_byte(state, offset) << 8 | ram_byte(state, offset + 1));
}

// The Z80 loop of z80_control.s, instruction by instruction: an instruction
// runs when it starts before the target, and its store lands at once.
struct Z80Model {
  uint32_t clock = 0;
  int next = 0;  // 0 ld hl,0; 1 inc hl; 2 ld (0x1000),hl; 3 jr
  uint16_t hl = 0, stored = 0;
  void run_to(uint32_t target) {
    static constexpr uint32_t tstates[] = {10, 6, 16, 12};
    while (clock < target) {
      clock += tstates[next] * 15;
      if (next == 1) ++hl;
      if (next == 2) stored = hl;
      next = next == 3 ? 1 : next + 1;
    }
  }
};

// From one line write to the next: move.w Dn,(An) (8 cycles), move.w #n,d0
// (8), and n turns of dbra (10 each, 14 for the last), 7 mclk per cycle.
constexpr uint32_t delay_mclk(uint32_t n) { return 7 * (8 + 8 + 10 * (n - 1) + 14); }

TEST(BusPrograms, Z80ControlLinesAndTheirTiming) {
  ASSERT_TRUE(cs::load(cs::program("z80_control")));
  cs::run(3);
  const std::vector<uint8_t> s = cs::serialize();
  ASSERT_FALSE(s.empty());
  ASSERT_EQ(ram_pair(s, 10), 0x600D);

  EXPECT_EQ(ram_byte(s, 0) & 1, 1);  // requested while in reset: not granted
  EXPECT_EQ(ram_byte(s, 1) & 1, 0);  // reset released: granted at once

  Z80Model z;
  z.run_to(delay_mclk(200));
  EXPECT_EQ(ram_pair(s, 2), z.stored);
  EXPECT_EQ(ram_pair(s, 4), z.stored);  // held: no progress
  z.clock = 1000000;                    // the bus is freed: resumes at that time
  z.run_to(1000000 + delay_mclk(100));
  EXPECT_EQ(ram_byte(s, 6) & 1, 1);
  EXPECT_EQ(ram_pair(s, 8), z.stored);
  EXPECT_GT(z.stored, 30);
}

// "System lockups": force_dtack enabled means undecoded accesses complete.
const char* force_dtack_value;

bool options_env(unsigned cmd, void* data) {
  if (cmd == lr::ENV_GET_VARIABLE) {
    auto* v = static_cast<lr::variable*>(data);
    if (std::strcmp(v->key, "force_dtack") == 0) {
      v->value = force_dtack_value;
      return true;
    }
  }
  return cs::environment(cmd, data);
}

std::vector<uint8_t> run_lockup(const char* force_dtack) {
  force_dtack_value = force_dtack;
  if (!cs::load(cs::program("lockup"))) return {};  // starts the core the first time
  retro_set_environment(options_env);
  if (!cs::load(cs::program("lockup"))) return {};
  cs::run(4);
  std::vector<uint8_t> s = cs::serialize();
  retro_set_environment(cs::environment);
  return s;
}

TEST(BusPrograms, UndecodedAddressesWithLockupsOnAndOff) {
  const std::vector<uint8_t> halts = run_lockup("disabled");
  ASSERT_FALSE(halts.empty());
  EXPECT_EQ(ram_byte(halts, 0) & 1, 1);  // the locked-up Z80 counts as held in reset
  EXPECT_EQ(ram_byte(halts, 1), 0x00);   // and never got past its read
  EXPECT_EQ(ram_pair(halts, 2), 1);      // the 68000 halted at its first undecoded write

  const std::vector<uint8_t> completes = run_lockup("enabled");
  ASSERT_FALSE(completes.empty());
  EXPECT_EQ(ram_byte(completes, 0) & 1, 0);
  EXPECT_EQ(ram_byte(completes, 1), 0x55);
  EXPECT_EQ(ram_pair(completes, 2), 4);

  run_lockup("disabled");  // leave the default for the tests that follow
}

}  // namespace
