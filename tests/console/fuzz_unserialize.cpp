// libFuzzer target: save-state images from outside. Each input becomes an
// image fed to retro_unserialize, and the core then runs frames. Inputs are
// taken three ways so both the header check and the blocks behind it are
// reached: as the whole image (short inputs padded with zeros), as a patch
// laid over a valid image of the demo at an offset the input names, or as a
// valid image with its header only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/core_session.h"

namespace cs = core_session;

namespace {

std::vector<uint8_t> good_state;

void start_once() {
  if (!good_state.empty()) return;
  if (!cs::load(cs::demo_path())) __builtin_trap();
  cs::run(30);
  good_state = cs::serialize();
  if (good_state.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_once();
  std::vector<uint8_t> image = good_state;
  uint8_t how = size ? data[0] % 3 : 0;
  if (size) {
    ++data;
    --size;
  }
  if (how == 0) {
    std::memset(image.data(), 0, image.size());
    std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  } else if (how == 1 && size >= 4) {
    uint32_t at = (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) %
                  image.size();
    data += 4;
    size -= 4;
    size_t n = size < image.size() - at ? size : image.size() - at;
    std::memcpy(image.data() + at, data, n);
  } else {
    std::memcpy(image.data(), data, size < 16 ? size : 16);
  }
  retro_unserialize(image.data(), image.size());
  cs::run(2);
  // the next input starts from the same machine
  if (!retro_unserialize(good_state.data(), good_state.size())) __builtin_trap();
  return 0;
}
