// libFuzzer target: any image, loaded as a game through the entry points,
// then a few frames with the pad pressed as the input says. The first byte
// picks the file's extension, whether undecoded accesses halt, and whether the
// image is taken as given or stretched by repetition to a size the input names
// (up to the whole 10 MB storage), so the paths of large images (linear above
// 4 MB, no backup RAM above 8 MB) are reached as well as those of small ones.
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

namespace cs = core_session;

namespace {

constexpr const char* EXTENSIONS[8] = {"bin", "md", "smd", "gen", "sms", "gg", "sg", "mdx"};
constexpr size_t STORAGE = 0xA00000;
constexpr int FRAMES = 3;

const char* force_dtack = "disabled";

bool fuzz_env(unsigned cmd, void* data) {
  if (cmd == lr::ENV_GET_VARIABLE) {
    auto* v = static_cast<lr::variable*>(data);
    if (std::strcmp(v->key, "force_dtack") == 0) {
      v->value = force_dtack;
      return true;
    }
  }
  return cs::environment(cmd, data);
}

// One private directory per fuzzing process (its system directory too, so no
// support file of the machine's is found), removed when the process ends.
std::string work_dir;

std::vector<uint8_t> image;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/quendel_fuzz_XXXXXX";
  if (!mkdtemp(name)) __builtin_trap();
  work_dir = name;
  // Backup-RAM files a Mega CD game may leave go with it.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir, ignored);
  });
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
  static bool env_set = false;
  if (!env_set) {
    cs::load(path);  // starts the core
    retro_set_environment(fuzz_env);
    env_set = true;
  }
  if (cs::load(path)) {
    for (int frame = 0; frame < FRAMES; ++frame) {
      cs::pad_buttons = pads[frame];
      retro_run();
    }
    if (void* ram = retro_get_memory_data(0)) std::memset(ram, 0xA5, retro_get_memory_size(0));
  }
  std::remove(path.c_str());
  return 0;
}
