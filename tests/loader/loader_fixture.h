#pragma once
// Small game images of our own, written to a temporary directory and loaded by
// the loader's own functions, with the log lines it writes kept for the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/cart16.h"
#include "console/console_hooks.h"
#include "console/game_load.h"
#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "input/input.h"
#include "libretro/host_process.h"
#include "megacd/mcd_bios.h"

namespace loader_test {

using bytes = std::vector<uint8_t>;

inline std::vector<std::string> log_lines;

inline void keep_log(console_log_level level, const char* line) {
  log_lines.push_back(std::string(level == CONSOLE_LOG_ERROR ? "E " : "I ") + line);
}

inline bool logged(const std::string& line) {
  for (const std::string& l : log_lines)
    if (l == line) return true;
  return false;
}

inline void put(bytes& img, size_t at, const std::string& text) {
  if (img.size() < at + text.size()) img.resize(at + text.size());
  std::memcpy(img.data() + at, text.data(), text.size());
}

// A 16-bit cartridge image in file byte order: a header at 0x100 and a counting
// pattern after it, so that every word of the image differs.
struct md_header {
  std::string console = "SEGA MEGA DRIVE ";
  std::string domestic = "QUENDEL TEST";
  std::string overseas = "QUENDEL TEST";
  std::string media = "GM";
  std::string product = "T-00000 -00";
  std::string io = "J";
  std::string region = "U";
};

inline bytes md_image(size_t size, const md_header& h = {}) {
  bytes img(size);
  for (size_t i = 0; i < size; ++i) img[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  if (size < 0x200) return img;
  std::memset(img.data() + 0x100, ' ', 0x100);
  put(img, 0x100, h.console);
  put(img, 0x120, h.domestic);
  put(img, 0x150, h.overseas);
  put(img, 0x180, h.media);
  put(img, 0x182, h.product);
  put(img, 0x190, h.io);
  put(img, 0x1F0, h.region);
  img.resize(size);
  return img;
}

// An 8-bit image with the "TMR SEGA" header at offset at (when at is not 0).
// tail: header bytes 0x0A-0x0F (checksum low, high, product code low, middle, high/version, region/size).
inline bytes sms_image(size_t size, size_t at, const uint8_t (&tail)[6]) {
  bytes img(size, 0xC9);
  if (at) {
    put(img, at, "TMR SEGA");
    std::memcpy(img.data() + at + 10, tail, 6);
  }
  return img;
}

inline bytes swap_pairs(bytes img) {
  for (size_t i = 0; i + 1 < img.size(); i += 2) std::swap(img[i], img[i + 1]);
  return img;
}

// Saves the machine-wide values the loader writes and puts them back afterwards,
// so that the other tests of the binary find the state they expect.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_model = machine_model;
    saved_region = console_region;
    saved_log = console_log_hook;
    host_default_settings();
    console_log_hook = keep_log;
    log_lines.clear();
    host_build_paths(dir.path().c_str());
    log_lines.clear();
  }
  void TearDown() override {
    console_log_hook = saved_log;
    machine_model = saved_model;
    console_region = saved_region;
    boot_rom_state = 0;
  }

  // Writes the image under name and loads it; the loader's result.
  int load(const std::string& name, const bytes& img) {
    log_lines.clear();
    return game_image_load(dir.write(name, img).c_str());
  }

  // The loaded 16-bit image in file byte order (the storage holds host-order words).
  bytes loaded_md() const {
    bytes out(cart16.image_size);
    for (size_t i = 0; i < out.size(); ++i) out[i] = cart16.rom_image[i ^ 1];
    return out;
  }
  bytes loaded_plain() const { return bytes(cart16.rom_image, cart16.rom_image + cart16.image_size); }

  core_test::kept_settings kept_;
  host_test::temp_dir dir;
  uint8_t saved_model{}, saved_region{};
  console_log_fn saved_log{};
};

}  // namespace loader_test
