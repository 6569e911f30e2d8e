// A save state of the stand-in BIOS's program, taken while both 68000s are in
// the middle of their work, loaded into a fresh core (another host process)
// and run on: it ends in exactly the state of one process that ran straight
// through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libretro/host_process.h"
#include "megacd/disc_files.h"

namespace {

std::string read_file(const std::string& path) { return host_test::read_text(path); }

uint16_t ram_word(const std::string& state, uint32_t offset) {
  const size_t at = 0x10 + offset;  // work RAM follows the 16-byte header, words little-endian
  return uint16_t(uint8_t(state[at]) | uint8_t(state[at + 1]) << 8);
}

TEST(MegaCdState, RunningProgramResumesIdenticallyInAFreshCore) {
  host_test::temp_dir dir;
  std::filesystem::create_directories(dir.path() / "system");
  std::filesystem::copy_file(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/mcd_bios.bin",
                             dir.path() / "system" / "bios_CD_U.bin");
  const std::string disc = dir.write("disc.iso", disc_files::data_image(16, 2048));
  const std::string system = (dir.path() / "system").string();
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--no-log", "--system-dir", system});
    const host_test::host_result r = host_test::run_host(args, disc);
    EXPECT_EQ(r.status, 0) << r.err;
  };

  // Frame 1: word RAM handed over in both layouts; the timer runs and the
  // main CPU raises level 2 (the results are complete about a frame later).
  run({"--frames", "1", "--save-state", dir.file("at.state")});
  run({"--frames", "6", "--save-state", dir.file("whole.state")});
  run({"--load-state", dir.file("at.state"), "--frames", "5", "--save-state", dir.file("resumed.state")});

  const std::string at = read_file(dir.file("at.state"));
  const std::string whole = read_file(dir.file("whole.state"));
  const std::string resumed = read_file(dir.file("resumed.state"));
  ASSERT_EQ(whole.size(), 1036288u);
  ASSERT_EQ(resumed.size(), whole.size());
  EXPECT_EQ(ram_word(at, 0x00), 0x5244);  // the sub program runs
  EXPECT_NE(ram_word(at, 0x4A), 0x600D);  // not done yet
  EXPECT_EQ(ram_word(whole, 0x4A), 0x600D);
  EXPECT_EQ(ram_word(whole, 0x44), 5);  // level-2 interrupts counted
  for (size_t i = 0; i < whole.size(); ++i)
    if (whole[i] != resumed[i]) {
      ADD_FAILURE() << "the resumed run's state differs from byte " << i;
      break;
    }
}

}  // namespace
