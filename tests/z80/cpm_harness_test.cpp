/*
 * Runs the CP/M harness on a prebuilt check program, whose console text must match exactly, and on
 * tiny hand-assembled images that end a run in different ways.
 */
#include "z80/cpm_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(CpmHarness, OwnCheckProgramPrintsThroughTheBdos) {
  const auto image = read_file(QUENDEL_BINARY_DIR "/tests/z80/cpm_check.bin");
  ASSERT_FALSE(image.empty());
  const cpm::run_result r = cpm::run(image.data(), image.size(), 10'000'000);
  EXPECT_EQ(r.output, "quendel cpm check\r\n......\r\nok\r\n");
  EXPECT_TRUE(r.finished);
  EXPECT_GT(r.tstates, 0u);
}

TEST(CpmHarness, WaysToEndARun) {
  struct Case {
    std::vector<uint8_t> image;
    bool finished;
  } cases[] = {
      {{0x0E, 0x00, 0xCD, 0x05, 0x00}, true},  // BDOS call 0
      {{0xC9}, true},                          // RET to the warm boot
      {{0xF3, 0x76}, false},                   // DI; HALT elsewhere
      {{0x18, 0xFE}, false},                   // JR to itself: the budget runs out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.size());
    const cpm::run_result r = cpm::run(c.image.data(), c.image.size(), 1'000'000);
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_TRUE(r.output.empty());
    // The budget is tested only between frames of 3420 * 262 / 15 = 59,736 T-states, so the
    // endless jump stops after 17 of them, at 1,015,512.
    EXPECT_LT(r.tstates, 1'100'000u);
  }
}

}  // namespace
