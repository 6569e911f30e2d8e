// The whole game image load path: file loader, copier formats, header parse,
// model and region detection and the user's overrides, on arbitrary files.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/game_load.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "fuzz_seeds.h"

namespace {

std::string work_dir;

// The first input byte picks the extension and the user's model choice, the
// second the region choice and the timing overrides; the rest is the file.
const char* const extensions[] = {"md",  "MD", "smd", "gen", "bin", "mdx", "MDX", "sms",
                                  "SMS", "gg", "GG",  "sg",  "x",   "",    "iso", "Mdx"};
const uint8_t model_choices[] = {0, 0, 0, 0, MODEL_SG1000, MODEL_SMS, MODEL_GG, MODEL_MD};

// Seeds: the generated images of every machine (fuzz_seeds.h) under the extension
// that picks their machine, the discs as .iso; written into the corpus directory
// scripts/fuzz.sh gives the target. The work directory, the system directory, holds
// the stand-in BIOS files so that discs load.
void write_seeds() {
  namespace fs = fuzz_seeds;
  const std::string corpus = fs::corpus_directory("image_load");
  for (const std::vector<fs::seed>& group :
       {fs::game_table_images(), fs::header_images(), fs::disc_images(), fs::eight_bit_programs()})
    for (const fs::seed& s : group) {
      const std::string ext = s.name.rfind("disc", 0) == 0 ? "iso" : s.extension;
      uint8_t pick = 0;
      while (pick < 15 && ext != extensions[pick]) ++pick;
      fs::bytes input = {pick, 0};
      // The 8-bit check cartridges' first 32 KB hold their code and header.
      input.insert(input.end(), s.image.begin(), s.image.begin() + std::min<size_t>(s.image.size(), 0x8000));
      fs::write(corpus + "/" + s.name, input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work_dir = fuzz_seeds::private_directory("quendel-fuzz");
  host_default_settings();
  host_build_paths(work_dir.c_str());
  fuzz_seeds::write_support_files(work_dir);
  write_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t pick = data[0], region = data[1];
  user_settings.model_choice = model_choices[pick >> 4 & 7];
  user_settings.region_choice = static_cast<uint8_t>((region & 7) % 5);
  user_settings.timing_override = static_cast<uint8_t>((region >> 3 & 3) % 3);
  user_settings.mclk_override = static_cast<uint8_t>((region >> 5 & 3) % 3);

  std::string path = work_dir + "/game." + extensions[pick & 15];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 2 && std::fwrite(data + 2, 1, size - 2, f) != size - 2) std::abort();
  std::fclose(f);

  if (game_image_load(path.c_str())) console_region_select(nullptr);
  std::remove(path.c_str());
  return 0;
}
