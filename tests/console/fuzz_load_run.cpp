// libFuzzer target: any image, loaded as a game through the entry points,
// then a few frames with the pad pressed as the input says. The first byte
// picks the file's extension, whether undecoded accesses halt, whether the
// image is taken as given or stretched by repetition to a size the input names
// (up to the whole 10 MB storage), so the paths of large images (linear above
// 4 MB, no backup RAM above 8 MB) are reached as well as those of small ones,
// and (bits 5-7) a set of options: a lock-on cartridge, a forced model, region,
// FM unit or display settings. The game's directory is the system directory and
// holds stand-ins of ours for the BIOS and cheat-cartridge files, so discs boot
// and lock-ons fit. With the first frame's pad word's bit 15 (R3) set, the set
// numbered by its bits 12-14 replaces the first after the first frame, as a
// user changing options while the game runs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "fuzz_seeds.h"

namespace cs = core_session;
namespace fs = fuzz_seeds;

namespace {

constexpr const char* EXTENSIONS[8] = {"bin", "md", "smd", "gen", "sms", "gg", "sg", "mdx"};
constexpr size_t STORAGE = 0xA00000;
constexpr int FRAMES = 3;

const char* force_dtack = "disabled";

// Option sets, each naming every option that any set changes.
struct option_set {
  const char *system_hw, *region, *lock_on, *ym2413, *filter, *overscan, *gg_extra, *render;
};
constexpr option_set OPTION_SETS[8] = {
    {"auto", "auto", "disabled", "auto", "disabled", "disabled", "disabled", "single field"},
    {"auto", "auto", "game genie", "auto", "disabled", "disabled", "disabled", "single field"},
    {"auto", "auto", "action replay (pro)", "auto", "disabled", "disabled", "disabled", "single field"},
    {"auto", "auto", "sonic & knuckles", "auto", "disabled", "disabled", "disabled", "single field"},
    {"mega drive / genesis", "auto", "disabled", "auto", "disabled", "disabled", "disabled", "single field"},
    {"mark-III", "ntsc-j", "disabled", "enabled", "disabled", "disabled", "disabled", "single field"},
    {"auto", "pal", "disabled", "auto", "composite", "full", "disabled", "double field"},
    {"game gear", "ntsc-u", "disabled", "disabled", "svideo", "top/bottom", "enabled", "double field"},
};
const option_set* options = &OPTION_SETS[0];

bool fuzz_env(unsigned cmd, void* data) {
  if (cmd == lr::ENV_GET_VARIABLE) {
    auto* v = static_cast<lr::variable*>(data);
    const std::pair<const char*, const char*> answers[] = {
        {"force_dtack", force_dtack},    {"system_hw", options->system_hw}, {"region_detect", options->region},
        {"lock_on", options->lock_on},   {"ym2413", options->ym2413},       {"tessel_ntsc_filter", options->filter},
        {"overscan", options->overscan}, {"gg_extra", options->gg_extra},   {"render", options->render},
    };
    for (auto& [key, value] : answers)
      if (std::strcmp(v->key, key) == 0) {
        v->value = value;
        return true;
      }
  }
  return cs::environment(cmd, data);
}

bool options_changed = false;
bool fuzz_env_changing(unsigned cmd, void* data) {
  if (cmd == lr::ENV_GET_VARIABLE_UPDATE) {
    *static_cast<bool*>(data) = options_changed;
    options_changed = false;
    return true;
  }
  return fuzz_env(cmd, data);
}

// One private directory per fuzzing process, also its system directory, with the
// stand-in support files; removed when the process ends.
std::string work_dir;

std::vector<uint8_t> image;

// Seeds: images of every machine and of the hardware headers, the game table, the
// lock-on files and discs bring in (fuzz_seeds.h), each with a few pad presses,
// written into the corpus directory scripts/fuzz.sh gives the target.
void write_seeds() {
  const std::string corpus = fs::corpus_directory("load_run");
  // stretch: the size the image is repeated to (a multiple of 16), or 0.
  auto put = [&corpus](const fs::seed& s, unsigned option_set, uint16_t first_pad = 0x0008, uint32_t stretch = 0) {
    unsigned ext = 0;
    while (ext < 8 && s.extension != EXTENSIONS[ext]) ++ext;
    fs::bytes input = {uint8_t((ext & 7) | (stretch ? 0x10 : 0) | option_set << 5)};
    for (uint16_t pad : {first_pad, uint16_t(0x0180), uint16_t(0x0041)})
      input.insert(input.end(), {uint8_t(pad), uint8_t(pad >> 8)});
    if (stretch) input.insert(input.end(), {uint8_t(stretch >> 4), uint8_t(stretch >> 12), uint8_t(stretch >> 20)});
    input.insert(input.end(), s.image.begin(), s.image.end());
    fs::write(corpus + "/" + s.name + "_" + std::to_string(option_set) + (first_pad & 0x8000 ? "_changed" : ""), input);
  };
  for (const fs::seed& s : fs::game_table_images()) put(s, 0);
  for (const fs::seed& s : fs::header_images()) put(s, 0);
  for (const fs::seed& s : fs::header_images())
    if (s.name == "lockon_game")
      for (unsigned set : {1u, 2u, 3u}) put(s, set);
  // The 8-bit check cartridges run from their first 16 KB: that bank, repeated to their 128 KB.
  for (fs::seed s : fs::eight_bit_programs()) {
    s.image.resize(0x4000);
    for (unsigned set : {0u, 4u, 5u, 6u, 7u}) put(s, set, 0x0008, 0x20000);
  }
  for (const fs::seed& s : fs::disc_images()) put(s, s.name == "disc_E" ? 6 : 0);
  // The demo with options changed after its first frame.
  for (unsigned set : {4u, 6u, 7u})
    put({"demo_to_" + std::to_string(set), "bin", cart_image::read_file(cs::demo_path())}, 0,
        uint16_t(0x8008 | set << 12));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Backup-RAM files a Mega CD game may leave go with it.
  work_dir = fs::private_directory("quendel_fuzz");
  fs::write_support_files(work_dir);
  write_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 2 * FRAMES) return 0;
  const uint8_t how = data[0];
  uint16_t pads[FRAMES];
  for (int f = 0; f < FRAMES; ++f) pads[f] = uint16_t(data[1 + 2 * f] | data[2 + 2 * f] << 8);
  data += 1 + 2 * FRAMES;
  size -= 1 + 2 * FRAMES;

  size_t length = size;
  if ((how & 0x10) && size >= 3) {
    length = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) * 0x10 % (STORAGE + 1);
    data += 3;
    size -= 3;
  }
  if (size == 0 || length == 0) return 0;
  image.resize(length);
  for (size_t at = 0; at < length; at += size) std::memcpy(&image[at], data, size < length - at ? size : length - at);

  const std::string path = work_dir + "/game." + EXTENSIONS[how & 7];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);

  force_dtack = (how & 0x08) ? "enabled" : "disabled";
  options = &OPTION_SETS[how >> 5];
  static bool env_set = false;
  if (!env_set) {
    cs::load(path);  // starts the core
    retro_set_environment(fuzz_env_changing);
    env_set = true;
  }
  if (cs::load(path)) {
    for (int frame = 0; frame < FRAMES; ++frame) {
      cs::pad_buttons = pads[frame];
      if (frame == 0 && (pads[0] & 0x8000)) {
        // The core reads the new set at the end of this frame.
        options = &OPTION_SETS[pads[0] >> 12 & 7];
        options_changed = true;
      }
      retro_run();
    }
    if (void* ram = retro_get_memory_data(0)) std::memset(ram, 0xA5, retro_get_memory_size(0));
    retro_unload_game();
  }
  std::remove(path.c_str());
  fs::remove_backup_files(work_dir);
  return 0;
}
