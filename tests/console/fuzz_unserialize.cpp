// libFuzzer target: save-state images from outside. Each input becomes an
// image fed to retro_unserialize, and the core then runs frames. The first
// input byte picks the machine (every model, and the hardware a cartridge or
// the options bring: SVP, EEPROM, a board, an 8-bit mapper, a lock-on, the
// Mega CD) and how the rest is taken, so both the header check and the blocks
// behind it are reached: as the whole image (short inputs padded with zeros),
// as a patch laid over a valid image of that machine at an offset the input
// names, or as a valid image with its header only.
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
#include "console/machine.h"
#include "fuzz_seeds.h"

namespace cs = core_session;
namespace fs = fuzz_seeds;

namespace {

// Where the machines' images and the stand-in support files lie (also the
// system directory), removed when the process ends.
std::string work_dir;

struct fuzz_machine {
  const char* name;
  const char* file;       // written into work_dir from the seed images (or the demo's, Pico's, SMS's own)
  const char* system_hw;  // the options given at its load
  const char* region;
  const char* lock_on;
  const char* ym2413;
  std::vector<uint8_t> good_state;  // after 30 frames, taken at the first use
};

fuzz_machine machines[] = {
    {"md", "demo.bin", "auto", "auto", "disabled", "auto", {}},
    {"pico", "demo_pico.bin", "auto", "auto", "disabled", "auto", {}},
    {"sms", "blank.sms", "auto", "auto", "disabled", "auto", {}},
    {"gg", "m8_gg.gg", "auto", "auto", "disabled", "auto", {}},
    {"sg", "m8_sg.sg", "auto", "auto", "disabled", "auto", {}},
    {"sms_fm", "poke.sms", "master system", "ntsc-j", "disabled", "enabled", {}},
    {"md_sms", "m8_sms.sms", "mega drive / genesis", "auto", "disabled", "auto", {}},
    {"mark3", "m8_sms.sms", "mark-III", "auto", "disabled", "auto", {}},
    {"gg_sms", "m8_sms.sms", "game gear", "pal", "disabled", "auto", {}},
    {"svp", "svp.bin", "auto", "auto", "disabled", "auto", {}},
    {"eeprom", "eeprom_counter.bin", "auto", "auto", "disabled", "auto", {}},
    {"board", "header_ssf2.bin", "auto", "auto", "disabled", "auto", {}},
    {"mapper", "table_13_21_29822980.sms", "auto", "auto", "disabled", "auto", {}},
    {"genie", "lockon_game.bin", "auto", "auto", "game genie", "auto", {}},
    {"areplay", "lockon_game.bin", "auto", "auto", "action replay (pro)", "auto", {}},
    {"mega_cd", "disc_U.bin", "auto", "auto", "disabled", "auto", {}},
};
constexpr unsigned MACHINES = sizeof machines / sizeof machines[0];
unsigned loaded = MACHINES;

// Loads the machine unless it is the one running, and puts it in its valid state.
const std::vector<uint8_t>& machine_start(unsigned which) {
  fuzz_machine& m = machines[which];
  if (which != loaded) {
    cs::options = {
        {"system_hw", m.system_hw}, {"region_detect", m.region}, {"lock_on", m.lock_on}, {"ym2413", m.ym2413}};
    fs::remove_backup_files(work_dir);
    if (!cs::load(work_dir + "/" + m.file)) __builtin_trap();
    loaded = which;
    if (m.good_state.empty()) {
      cs::run(30);
      m.good_state = cs::serialize();
      if (m.good_state.empty()) __builtin_trap();
    }
  }
  if (!retro_unserialize(m.good_state.data(), m.good_state.size())) __builtin_trap();
  return m.good_state;
}

void write_images() {
  fs::write_support_files(work_dir);
  auto copy = [](const std::string& from, const char* to) {
    fs::write(work_dir + "/" + to, cart_image::read_file(from));
  };
  copy(cs::demo_path(), "demo.bin");
  copy(cs::pico_demo(), "demo_pico.bin");
  copy(cs::sms_blank(), "blank.sms");
  for (const std::vector<fs::seed>& group :
       {fs::eight_bit_programs(), fs::header_images(), fs::disc_images(), fs::game_table_images()})
    for (const fs::seed& s : group) fs::write(work_dir + "/" + s.name + "." + s.extension, s.image);
  fs::bytes poke;
  for (int k = 0; k < 4; ++k) {
    const fs::bytes block = fs::program("mapper_poke");
    poke.insert(poke.end(), block.begin(), block.end());
  }
  fs::write(work_dir + "/poke.sms", poke);
}

}  // namespace

// Seeds: each machine's state as the core writes it (the used part of the image),
// as an input that takes it whole when it fits fuzz/unserialize.options' length,
// and the blocks behind the 68000's (the cartridge's, the SVP's, the Mega CD's) as a
// patch of the same bytes, so that mutations start inside them. They go into the
// corpus directory scripts/fuzz.sh gives the target, which libFuzzer reads after this.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work_dir = fs::private_directory("quendel_fuzz_state");
  cs::system_dir = work_dir;
  write_images();

  const std::string corpus = fs::corpus_directory("unserialize");
  static uint8_t state[SNAPSHOT_SIZE];
  constexpr size_t LONGEST_INPUT = 150000, PATCH = 0x10000;
  for (unsigned which = 0; which < MACHINES; ++which) {
    machine_start(which);
    const size_t used = snapshot_write(state);
    if (1 + used <= LONGEST_INPUT) {
      fs::bytes whole = {uint8_t(which)};  // this machine, the input taken as the whole image
      whole.insert(whole.end(), state, state + used);
      fs::write(corpus + "/state_" + machines[which].name, whole);
    }
    if (model_is_md_family(machine_model)) {
      const uint32_t at = uint32_t(cs::MD_Z80_BLOCK);
      fs::bytes patch = {uint8_t(which + MACHINES), uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), 0};
      patch.insert(patch.end(), state + at, state + std::min(used, at + PATCH));
      fs::write(corpus + "/tail_" + machines[which].name, patch);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t pick = size ? data[0] : 0;
  if (size) {
    ++data;
    --size;
  }
  std::vector<uint8_t> image = machine_start(pick % MACHINES);
  uint8_t how = static_cast<uint8_t>(pick / MACHINES % 3);
  if (how == 0) {
    std::memset(image.data(), 0, image.size());
    std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  } else if (how == 1 && size >= 4) {
    uint32_t at = (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) % image.size();
    data += 4;
    size -= 4;
    size_t n = size < image.size() - at ? size : image.size() - at;
    std::memcpy(image.data() + at, data, n);
  } else {
    std::memcpy(image.data(), data, size < 16 ? size : 16);
  }
  retro_unserialize(image.data(), image.size());
  cs::run(2);
  return 0;
}
