// The cheat cartridges with stand-in ROMs of ours in front of a game of ours:
// each ROM enters codes in its registers and hands over, and the game sees
// the patched words. A reset takes the codes out and boots the cartridge again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/cart16.h"
#include "cartridge/cart_image.h"
#include "console/host_options.h"

namespace cs = core_session;
namespace ci = cart_image;

namespace {

constexpr uint32_t TARGET = 0x000300;

class LockonProgram : public core_session::HostOptions {};

// The game in a directory of its own, which is also the system directory the
// core falls back on, with the cartridge's ROM file beside it when given.
std::string game_with(const char* dir, const char* rom_file, const char* program) {
  const std::string d = cs::scratch_dir() + "/" + dir;
  std::filesystem::create_directories(d);
  if (rom_file) {
    const std::vector<uint8_t> rom = ci::read_file(ci::cartridge_program(program));
    cs::write_shared_file(d + "/" + rom_file, std::vector<char>(rom.begin(), rom.end()));
  }
  const std::vector<uint8_t> game = ci::read_file(ci::cartridge_program("lockon_game"));
  const std::string path = d + "/lockon_game.bin";
  cs::write_shared_file(path, std::vector<char>(game.begin(), game.end()));
  return path;
}

uint16_t rom_word(uint32_t address) {
  uint16_t w;
  std::memcpy(&w, cart16.rom_image + address, 2);
  return w;
}

struct seen {
  uint16_t target, next, done;
};
seen run_game() {
  cs::run(2);
  const std::vector<uint8_t> s = cs::serialize();
  return {cs::md_ram_word(s, 0), cs::md_ram_word(s, 2), cs::md_ram_word(s, 4)};
}

TEST_F(LockonProgram, GameGenieEntersCodesAndHandsOver) {
  cs::options = {{"lock_on", "game genie"}};
  ASSERT_TRUE(cs::load(game_with("genie_session", "ggenie.bin", "genie_standin")));
  seen g = run_game();
  EXPECT_EQ(g.done, 0x600D);
  EXPECT_EQ(g.target, 0x600D);
  EXPECT_EQ(g.next, 0x2222);  // its code was entered but not enabled
  const std::vector<uint8_t> s = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(s, 0x100), 0x0013);
  EXPECT_EQ(cs::md_ram_word(s, 0x102), 0x600D);
  EXPECT_EQ(cs::md_ram_word(s, 0x104), 0x6E6E);

  retro_reset();
  EXPECT_EQ(rom_word(TARGET), 0x1111);
  g = run_game();
  EXPECT_EQ(g.target, 0x600D);
  EXPECT_EQ(g.done, 0x600D);

  // Without its ROM file the cartridge is left out and the game boots alone.
  ASSERT_TRUE(cs::load(game_with("genie_missing", nullptr, nullptr)));
  g = run_game();
  EXPECT_EQ(g.target, 0x1111);
  EXPECT_EQ(g.done, 0x600D);
}

TEST_F(LockonProgram, ActionReplayModelsStartTheGameWithTheirCodes) {
  cs::options = {{"lock_on", "action replay (pro)"}};
  for (const char* program : {"areplay_plain", "areplay_pro"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(cs::load(game_with(program, "areplay.bin", program)));
    seen g = run_game();
    EXPECT_EQ(g.done, 0x600D);
    EXPECT_EQ(g.target, 0x600D);
    EXPECT_EQ(g.next, 0x7777);
    const bool pro = std::string(program) == "areplay_pro";
    EXPECT_EQ(cs::md_ram_word(cs::serialize(), 0x110), pro ? 0x5A5A : 0x0000);

    retro_reset();
    EXPECT_EQ(rom_word(TARGET), 0x1111);
    EXPECT_EQ(rom_word(TARGET + 2), 0x2222);
    g = run_game();
    EXPECT_EQ(g.target, 0x600D);
  }
}

}  // namespace
