// A host that keeps the core loaded hands it one game after another. Each game
// must then start as it does in a fresh process: nothing an earlier game of any
// machine left (registers, mappings, chip states) may reach the next one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/cart_image.h"
#include "cartridge/svp/svp.h"
#include "console/core_session.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "megacd/disc_files.h"

namespace cs = core_session;

namespace {

constexpr int FRAMES = 40;

std::string built(const char* path) { return std::string(QUENDEL_BINARY_DIR) + "/" + path; }

// The SVP host program under the title that fits the SVP.
std::string svp_game() {
  cart_image::header h;
  h.name_overseas = "Virtua Racing";
  return cart_image::write("switch_svp.bin",
                           cart_image::build(cart_image::read_file(built("tests/cartridge/svp_host.bin")), 0x20000, h));
}

// A disc of ours with a stand-in BIOS beside it, the folder being the system directory.
std::string mega_cd_disc(const std::string& bios) {
  const std::string dir = cs::scratch_dir() + "/switch_" + bios;
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(built(("tests/megacd/" + bios + ".bin").c_str()), dir + "/bios_CD_U.bin",
                             std::filesystem::copy_options::overwrite_existing);
  const std::vector<uint8_t> image = disc_files::data_image(300, 2048);
  cs::write_shared_file(dir + "/game.iso", std::vector<char>(image.begin(), image.end()));
  return dir + "/game.iso";
}

// The state after FRAMES frames, followed by the last picture: what the game did.
std::vector<uint8_t> run_game(const std::string& game) {
  // The same start phase as a fresh process's first load, and no backup RAM left by
  // an earlier run of the disc.
  machine_random_state = 1;
  const std::filesystem::path dir = std::filesystem::path(game).parent_path();
  for (const char* file : {"scd_U.brm", "cart.brm"}) std::filesystem::remove(dir / file);
  // A BIOS held from an earlier disc of the same region is used again without reading
  // its file; each disc here brings a BIOS of its own.
  boot_rom_state = 0;
  if (!cs::load(game)) return {};
  cs::run(FRAMES);
  std::vector<uint8_t> out = cs::serialize();
  for (uint16_t pixel : cs::last_picture) out.insert(out.end(), {uint8_t(pixel), uint8_t(pixel >> 8)});
  // The cartridge hardware the set-up fitted, which the state of an 8-bit game does not show.
  out.push_back(uint8_t(svp_attached != nullptr));
  retro_unload_game();
  return out;
}

// The same in a child process that has loaded nothing before.
std::vector<uint8_t> run_game_fresh(const std::string& game) {
  const std::string result = cs::scratch_dir() + "/switch_fresh." + std::to_string(getpid());
  const pid_t child = fork();
  if (child == 0) {
    const std::vector<uint8_t> out = run_game(game);
    cs::write_shared_file(result, std::vector<char>(out.begin(), out.end()));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<uint8_t> out = cart_image::read_file(result);
  std::filesystem::remove(result);
  return out;
}

}  // namespace

TEST(MachineSwitch, EachGameStartsAsInAFreshProcess) {
  cs::start_phase_kept phase;  // each game below starts from a fresh process's phase
  const std::vector<std::string> games = {
      built("demo/demo.bin"),
      cs::pico_demo(),
      built("tests/console/m8_check_sms.sms"),
      built("tests/console/m8_check_gg.gg"),
      built("tests/console/m8_check_sg.sg"),
      built("tests/audio/fm_notes.sms"),
      svp_game(),
      built("tests/cartridge/eeprom_counter.bin"),
      built("tests/cartridge/board_probe.bin"),
      built("tests/console/sram_counter.bin"),
      built("tests/audio/mixed_notes.bin"),
      mega_cd_disc("mcd_cd"),
      mega_cd_disc("mcd_bios"),
  };
  std::vector<std::vector<uint8_t>> fresh;
  for (const std::string& game : games) {
    fresh.push_back(run_game_fresh(game));
    ASSERT_GT(fresh.back().size(), SNAPSHOT_SIZE) << game;
  }
  // Forward and back, so that each game follows games of other machines.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < games.size(); ++k) {
      const size_t i = pass ? games.size() - 1 - k : k;
      const std::vector<uint8_t> seen = run_game(games[i]);
      ASSERT_EQ(seen.size(), fresh[i].size()) << games[i];
      size_t at = 0;
      while (at < seen.size() && seen[at] == fresh[i][at]) ++at;
      EXPECT_EQ(at, seen.size()) << games[i] << " (pass " << pass
                                 << "): " << (at < SNAPSHOT_SIZE ? "state" : "picture or fitted hardware")
                                 << " differs from byte " << at;
    }
}
