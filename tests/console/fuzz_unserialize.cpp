// libFuzzer target: save-state images from outside. Each input becomes an
// image fed to retro_unserialize, and the core then runs frames. The first
// input byte picks the machine (Mega Drive, Pico or Master System) and how the
// rest is taken, so both the header check and the blocks behind it are
// reached: as the whole image (short inputs padded with zeros), as a patch
// laid over a valid image of that machine at an offset the input names, or as
// a valid image with its header only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/machine.h"

namespace cs = core_session;

namespace {

struct fuzz_machine {
  std::string (*image)();
  std::vector<uint8_t> good_state;  // after 30 frames, taken at the first use
};

fuzz_machine machines[] = {{cs::demo_path, {}}, {cs::pico_demo, {}}, {cs::sms_blank, {}}};
constexpr unsigned MACHINES = sizeof machines / sizeof machines[0];
unsigned loaded = MACHINES;

// Loads the machine unless it is the one running, and puts it in its valid state.
const std::vector<uint8_t>& machine_start(unsigned which) {
  fuzz_machine& m = machines[which];
  if (which != loaded) {
    if (!cs::load(m.image())) __builtin_trap();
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

}  // namespace

// Seeds: each machine's whole state as the core writes it (the used part of
// the image), as an input that takes it whole. They go into the corpus
// directory scripts/fuzz.sh gives the target, which libFuzzer reads after
// this; fuzz/unserialize.options lets inputs be that long.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string corpus = std::string(QUENDEL_BINARY_DIR) + "/corpus/unserialize";
  std::error_code ignored;
  std::filesystem::create_directories(corpus, ignored);
  static uint8_t state[SNAPSHOT_SIZE];
  for (unsigned which = 0; which < MACHINES; ++which) {
    machine_start(which);
    const size_t used = snapshot_write(state);
    std::vector<char> seed(1 + used);
    seed[0] = char(which);  // this machine, the input taken as the whole image
    std::memcpy(seed.data() + 1, state, used);
    const std::string path = corpus + "/state_" + std::to_string(which);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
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
