// libFuzzer target: a host session. The input is a list of the calls a frontend
// and its user make, in any order: load a game of any machine (or a file that is
// no game), run frames with pad presses, reset, save and load states (also
// another machine's, or one with a byte changed), change options while a game
// runs, choose controllers, write into the save RAM the host was given, unload.
// The games are images of ours (fuzz_seeds.h) beside stand-in support files in
// one directory, which is also the system directory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/machine.h"
#include "fuzz_seeds.h"

namespace cs = core_session;
namespace fs = fuzz_seeds;

extern "C" void retro_set_controller_port_device(unsigned, unsigned);

namespace {

std::string work_dir;
std::vector<std::string> games;  // paths in work_dir

struct option_choice {
  const char* key;
  std::vector<const char*> values;
};
const option_choice OPTIONS[] = {
    {"system_hw",
     {"auto", "sg-1000", "sg-1000 II", "mark-III", "master system", "master system II", "game gear",
      "mega drive / genesis"}},
    {"region_detect", {"auto", "ntsc-u", "pal", "ntsc-j"}},
    {"force_dtack", {"enabled", "disabled"}},
    {"addr_error", {"enabled", "disabled"}},
    {"lock_on", {"disabled", "game genie", "action replay (pro)", "sonic & knuckles"}},
    {"ym2413", {"auto", "disabled", "enabled"}},
    {"dac_bits", {"disabled", "enabled"}},
    {"tessel_ntsc_filter", {"disabled", "monochrome", "composite", "svideo", "rgb"}},
    {"overscan", {"disabled", "top/bottom", "left/right", "full"}},
    {"gg_extra", {"disabled", "enabled"}},
    {"render", {"single field", "double field"}},
    {"gun_cursor", {"no", "yes"}},
    {"invert_mouse", {"no", "yes"}},
};
constexpr unsigned OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

const unsigned DEVICES[] = {0x001, 0x000, 0x101, 0x201, 0x301, 0x401, 0x501, 0x601, 0x701,
                            0x801, 0x204, 0x304, 0x104, 0x105, 0x205, 0x305, 0x002};

bool options_changed = false;
void quiet(lr::log_level, const char*, ...) {}
bool session_env(unsigned cmd, void* data) {
  if (cmd == lr::ENV_GET_LOG_INTERFACE) {
    static_cast<lr::log_callback*>(data)->log = quiet;
    return true;
  }
  if (cmd == lr::ENV_GET_VARIABLE_UPDATE) {
    *static_cast<bool*>(data) = options_changed;
    options_changed = false;
    return true;
  }
  return cs::environment(cmd, data);
}

std::vector<uint8_t> states[2];

// What the host reports besides port 0's pad: per port and device, a value for
// every id and index (axes, pointer and gun positions, mouse motion, buttons).
int16_t held[2][7][3];
int16_t session_input(unsigned port, unsigned device, unsigned index, unsigned id) {
  device &= lr::DEVICE_MASK;
  if (port == 0 && device == lr::DEVICE_JOYPAD) return cs::input(port, device, index, id);
  if (port > 1 || device > 6 || device == lr::DEVICE_JOYPAD) return 0;
  const int16_t v = held[port][device][index > 2 ? 2 : index];
  // Axes take the value; buttons are pressed when the value is odd.
  return id < 2 ? int16_t(v * int16_t(id ? -1 : 1)) : int16_t((v >> (id & 7)) & 1);
}

void default_options() {
  cs::options.clear();
  for (const option_choice& o : OPTIONS) cs::options[o.key] = o.values[0];
  cs::options["force_dtack"] = "disabled";
  cs::options["addr_error"] = "enabled";
}

void write_games() {
  fs::write_support_files(work_dir);
  auto add = [](const std::string& name, const fs::bytes& image) {
    games.push_back(work_dir + "/" + name);
    fs::write(games.back(), image);
  };
  add("demo.bin", cart_image::read_file(cs::demo_path()));
  add("pico.bin", cart_image::read_file(cs::pico_demo()));
  for (const fs::seed& s : fs::eight_bit_programs()) add(s.name + "." + s.extension, s.image);
  for (const fs::seed& s : fs::header_images())
    if (s.name == "svp" || s.name == "eeprom_counter" || s.name == "sram_counter" || s.name == "lockon_game" ||
        s.name == "header_ssf2" || s.name == "header_t5740" || s.name == "board_row_20")
      add(s.name + ".bin", s.image);
  for (const fs::seed& s : fs::game_table_images())
    if (s.name.rfind("table_13_", 0) == 0 || s.name.rfind("table_12_40", 0) == 0 || s.name.rfind("table_01_", 0) == 0)
      add(s.name + "." + s.extension, s.image);
  const fs::bytes disc = fs::disc_images()[0].image;
  add("disc.iso", disc);
  disc_files::write_text(work_dir + "/disc.cue",
                         "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  games.push_back(work_dir + "/disc.cue");
  // Files that are no games.
  add("empty.md", {});
  add("noise.md", fs::bytes(3000, 0xA7));
  add("tiny.sms", {0xC3});
  std::filesystem::create_directories(work_dir + "/folder.md");
  games.push_back(work_dir + "/folder.md");
  games.push_back(work_dir + "/missing.bin");
}

}  // namespace

// Seeds: a few sessions, written into the corpus directory scripts/fuzz.sh gives
// the target. Each op is a byte (its low nibble names it) and its operands.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work_dir = fs::private_directory("quendel_fuzz_session");
  cs::system_dir = work_dir;
  write_games();

  const std::string corpus = fs::corpus_directory("session");
  // load g, run n, save s, option k v, load state s, reset, controller p d, unload.
  for (uint8_t g = 0; g < games.size(); ++g) {
    const fs::bytes session = {0x00, g,    0x01,           20,   0x03, 0,    0x05, 7,    2, 0x01, 3, 0x04, 0,    0x01,
                               3,    0x02, 0x01,           3,    0x05, 0,    6,    0x01, 3, 0x07, 1, 3,    0x01, 3,
                               0x06, 0x00, uint8_t(g + 1), 0x01, 10,   0x04, 0,    0x01, 3};
    fs::write(corpus + "/session_" + std::to_string(g), session);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    retro_set_environment(session_env);
    retro_set_video_refresh(cs::video);
    retro_set_audio_sample_batch(cs::audio);
    retro_set_input_poll(cs::poll);
    retro_set_input_state(session_input);
    retro_init();
    started = true;
  }
  // Every session starts alike: default options, automatic pads, no states, the
  // start-phase sequence of a fresh process.
  default_options();
  options_changed = false;
  retro_set_controller_port_device(0, 1);
  retro_set_controller_port_device(1, 1);
  states[0].clear();
  states[1].clear();
  cs::pad_buttons = 0;
  std::memset(held, 0, sizeof held);
  machine_random_state = 1;
  size_t at = 0;
  auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
  int frames = 0;
  for (int ops = 0; at < size && ops < 48; ++ops) {
    switch (next() & 15) {
      case 0: {
        const lr::game_info game{games[next() % games.size()].c_str(), nullptr, 0, nullptr};
        retro_load_game(&game);
        break;
      }
      case 1:
        for (unsigned n = next() % 32; n > 0 && frames < 100; --n, ++frames) retro_run();
        break;
      case 2: retro_reset(); break;
      case 3: states[next() & 1] = cs::serialize(); break;
      case 4: {
        std::vector<uint8_t>& s = states[next() & 1];
        if (!s.empty()) retro_unserialize(s.data(), s.size());
        break;
      }
      case 5: {
        const option_choice& o = OPTIONS[next() % OPTION_COUNT];
        cs::options[o.key] = o.values[next() % o.values.size()];
        options_changed = true;
        break;
      }
      case 6: retro_unload_game(); break;
      case 7: {
        const unsigned port = next() & 1;
        retro_set_controller_port_device(port, DEVICES[next() % (sizeof DEVICES / sizeof DEVICES[0])]);
        break;
      }
      case 8: cs::pad_buttons = uint16_t(next() | next() << 8); break;
      case 9:
        if (uint8_t* ram = static_cast<uint8_t*>(retro_get_memory_data(0))) {
          const size_t n = retro_get_memory_size(0);
          const unsigned offset = next() << 8 | next();
          if (n) ram[offset % n] = uint8_t(next());
        }
        break;
      case 10: {
        // A state with one byte changed, at an offset the input names.
        std::vector<uint8_t>& s = states[next() & 1];
        const size_t offset = size_t(next()) << 16 | next() << 8 | next();
        if (!s.empty()) {
          std::vector<uint8_t> bent = s;
          bent[offset % bent.size()] ^= uint8_t(next() | 1);
          retro_unserialize(bent.data(), bent.size());
        }
        break;
      }
      case 11: {
        const unsigned port = next() & 1, device = next() % 7, index = next() % 3;
        held[port][device][index] = int16_t(next() << 8 | next());
        break;
      }
      default: break;
    }
  }
  retro_unload_game();
  fs::remove_backup_files(work_dir);
  return 0;
}
