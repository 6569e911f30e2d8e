// 68000 programs of ours that enable VDP interrupts while they are pending.
#include <gtest/gtest.h>

#include <vector>

#include "console/core_session.h"

namespace cs = core_session;

namespace {

uint8_t ram_byte(const std::vector<uint8_t>& state, uint32_t offset) {
  const uint16_t w = cs::md_ram_word(state, offset);
  return (offset & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

// Enabling the line interrupt raises it late, and the frame interrupt enabled
// by the very next instruction is raised from inside that raise: neither may
// vanish. The frame interrupt (level 6) comes first, then the line interrupt
// once, after its handler returns.
TEST(InterruptPrograms, TwoEnablesInARowTakeBothInterruptsOnce) {
  ASSERT_TRUE(cs::load(cs::program("irq_late_pair")));
  cs::run(3);
  const std::vector<uint8_t> s = cs::serialize();
  ASSERT_FALSE(s.empty());
  ASSERT_EQ(cs::md_ram_word(s, 0x10), 0x600D);
  const uint16_t entries = cs::md_ram_word(s, 0);
  std::vector<int> levels;
  for (uint16_t i = 0; i < entries && i < 8; ++i) levels.push_back(ram_byte(s, 2 + i));
  EXPECT_EQ(levels, (std::vector<int>{6, 4}));
}

}  // namespace
