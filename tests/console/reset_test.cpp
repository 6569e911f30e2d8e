#include <gtest/gtest.h>

#include "console/core_session.h"
#include "console/host_options.h"
#include "console/machine.h"

namespace cs = core_session;

namespace {

class Reset : public core_session::HostOptions {};

using cs::le32;
using cs::MD_CPU68K_BLOCK;
using cs::MD_Z80_BLOCK;

TEST_F(Reset, KeepsTheCartridgeAndItsBatteryRam) {
  ASSERT_TRUE(cs::load(cs::program("sram_counter")));
  ASSERT_EQ(retro_get_memory_size(lr::MEMORY_SAVE_RAM), 0x10000u);
  auto* sram = static_cast<uint8_t*>(retro_get_memory_data(lr::MEMORY_SAVE_RAM));
  ASSERT_NE(sram, nullptr);
  sram[1] = 0x41;
  sram[0x8000] = 0x5A;
  retro_reset();
  cs::run(5);
  EXPECT_EQ(sram[1], 0x42) << "the program adds one to the first backup byte at start";
  EXPECT_EQ(sram[0x8000], 0x5A);
  uint16_t frames_before = cs::md_ram_word(cs::serialize(), 0);
  EXPECT_GE(frames_before, 3);

  retro_reset();
  cs::run(2);
  auto state = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(state, 2) & 0xFF, 0x42) << "backup RAM survived the reset";
  EXPECT_EQ(sram[1], 0x43);
  EXPECT_EQ(sram[0x8000], 0x5A);
  uint16_t frames_after = cs::md_ram_word(state, 0);
  EXPECT_GE(frames_after, 1) << "the cartridge still runs after the reset";
  EXPECT_LT(frames_after, frames_before) << "work RAM was cleared";
}

// Each reset draws the next number of a fixed sequence: p = r / 32767 of a
// frame, cut to whole 68000 and Z80 cycles; the 68000 reset adds 40 cycles.
TEST_F(Reset, StartPhasesFollowTheFixedSequence) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  uint32_t previous_68k = 0;
  for (int round = 0; round < 3; ++round) {
    uint32_t seed = machine_random_state;
    uint32_t r = machine_random();
    machine_random_state = seed;
    ASSERT_LE(r, 32767u);
    uint32_t p = static_cast<uint32_t>(r / 32767.0 * 262 * 3420);
    retro_reset();
    auto state = cs::serialize();
    uint32_t clock_68k = le32(state, MD_CPU68K_BLOCK + 0x4E);
    EXPECT_EQ(clock_68k, p - p % 7 + 280);
    EXPECT_EQ(le32(state, MD_Z80_BLOCK + 0x40), p - p % 15);
    EXPECT_LT(p, 262u * 3420);
    if (round > 0) {
      EXPECT_NE(clock_68k, previous_68k);
    }
    previous_68k = clock_68k;
  }
}

// The 8-bit consoles whose boot code leaves 0xF0 in work RAM.
TEST_F(Reset, MasterSystemWorkRamByRegion) {
  struct region_case {
    const char* option;
    uint8_t fill;
  };
  for (auto c : {region_case{"ntsc-j", 0xF0}, region_case{"ntsc-u", 0x00}, region_case{"pal", 0x00}}) {
    cs::options["region_detect"] = c.option;
    ASSERT_TRUE(cs::load(cs::sms_blank()));
    retro_reset();
    auto state = cs::serialize();
    // the 8-bit image holds the first 8 KB of work RAM from offset 0x10; the
    // cartridge reset leaves its memory-control byte at 0xC000, as the BIOS would
    EXPECT_EQ(state[0x10], 0xA8) << c.option;
    EXPECT_TRUE(std::all_of(state.begin() + 0x11, state.begin() + 0x2010, [&](uint8_t b) { return b == c.fill; }))
        << c.option;
  }
  cs::options["region_detect"] = "auto";  // an option the host leaves out keeps its last value
}

TEST_F(Reset, GeneratorRangeIsFifteenBits) {
  uint32_t seed = machine_random_state;
  uint32_t low = 32767, high = 0;
  for (int i = 0; i < 100000; ++i) {
    uint32_t r = machine_random();
    low = r < low ? r : low;
    high = r > high ? r : high;
  }
  machine_random_state = seed;
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 32767u);
}

}  // namespace
