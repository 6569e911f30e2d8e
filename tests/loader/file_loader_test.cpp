// The whole-file loader, the support-file paths and the Mega CD BIOS loader.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "loader/loader_fixture.h"
#include "megacd/megacd.h"

using namespace loader_test;

namespace {
uint8_t buffer[0x20000 + 16];
}

TEST_F(Loader, FileLoaderSizesAndMessages) {
  struct row {
    const char* name;
    long size;  // -1: no file
    uint32_t max;
    uint32_t result;
    const char* message;
  } rows[] = {
      {"missing.bin", -1, 0x20000, 0, "E Unable to open file.\n"},
      {"empty.bin", 0, 0x20000, 0, "E File is empty.\n"},
      {"one.bin", 1, 0x20000, 1, "I INFORMATION - Loading 1 bytes ...\n"},
      {"chunk.bin", 0x10000, 0x20000, 0x10000, "I INFORMATION - Loading 65536 bytes ...\n"},
      {"chunk1.bin", 0x10001, 0x20000, 0x10001, "I INFORMATION - Loading 65537 bytes ...\n"},
      {"max.bin", 0x20000, 0x20000, 0x20000, "I INFORMATION - Loading 131072 bytes ...\n"},
      {"over.bin", 0x20001, 0x20000, 0, "E File is too large.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bytes content(r.size > 0 ? static_cast<size_t>(r.size) : 0);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
    std::string path = r.size >= 0 ? dir.write(r.name, content) : dir.file(r.name);
    std::memset(buffer, 0xEE, sizeof buffer);
    log_lines.clear();
    EXPECT_EQ(host_load_file(path.c_str(), buffer, r.max, nullptr), r.result);
    EXPECT_TRUE(logged(r.message)) << (log_lines.empty() ? "" : log_lines.back());
    if (r.result) {
      EXPECT_EQ(std::memcmp(buffer, content.data(), content.size()), 0);
      EXPECT_EQ(buffer[content.size()], 0xEE);
    } else if (r.size > 0) {
      EXPECT_EQ(buffer[0], 0xEE);  // a refused file is not read at all
    }
  }
}

// A path that opens but cannot be read as a whole file is a failure, never an image:
// a directory, a file that reports no size, and one that reads shorter than
// its reported size.
TEST_F(Loader, UnreadablePathFails) {
  std::string sub = dir.file("adir");
  std::filesystem::create_directory(sub);
  for (const std::string& path :
       {sub, std::string("/proc/self/status"), std::string("/sys/kernel/mm/transparent_hugepage/enabled")}) {
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(path);
    log_lines.clear();
    EXPECT_EQ(host_load_file(path.c_str(), buffer, 0x20000, nullptr), 0u);
    ASSERT_FALSE(log_lines.empty());
    EXPECT_EQ(log_lines.back()[0], 'E') << log_lines.back();
  }
}

// Only regular files are opened: a named pipe nobody writes to is refused at
// once instead of blocking the host, and a directory is no file at all.
TEST_F(Loader, OnlyRegularFilesAreOpened) {
  const std::string pipe = dir.file("game.md");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string sub = dir.file("folder.md");
  std::filesystem::create_directory(sub);
  alarm(20);  // a blocked open fails the test instead of hanging it
  for (const std::string& path : {pipe, sub}) {
    SCOPED_TRACE(path);
    log_lines.clear();
    EXPECT_EQ(host_load_file(path.c_str(), buffer, 0x20000, nullptr), 0u);
    EXPECT_EQ(log_lines, std::vector<std::string>{"E Unable to open file.\n"});
    log_lines.clear();
    EXPECT_EQ(game_image_load(path.c_str()), 0);  // the disc mounter looks first
    EXPECT_TRUE(logged("E Unable to open file.\n"));
  }
  alarm(0);
}

TEST_F(Loader, ExtensionIsTheLastThreeCharacters) {
  struct {
    const char* name;
    const char* ext;
  } rows[] = {{"game.SMS", "SMS"}, {"game.gg", ".gg"}, {"ab", "ab"}, {"x", "x"}};
  auto cwd = std::filesystem::current_path();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    char ext[4] = {'#', '#', '#', '#'};
    std::filesystem::current_path(dir.path());
    dir.write(r.name, bytes(4, 1));
    EXPECT_EQ(host_load_file(r.name, buffer, 0x20000, ext), 4u);
    EXPECT_STREQ(ext, r.ext);
  }
  std::filesystem::current_path(cwd);
}

TEST_F(Loader, SupportPathsAndTheirLogLines) {
  host_build_paths("/sys/dir");
  const char* expected[] = {
      "I Game Genie ROM should be located at: /sys/dir/ggenie.bin\n",
      "I Action Replay (Pro) ROM should be located at: /sys/dir/areplay.bin\n",
      "I Sonic & Knuckles (2 MB) ROM should be located at: /sys/dir/sk.bin\n",
      "I Sonic & Knuckles UPMEM (256 KB) ROM should be located at: /sys/dir/s2k.bin\n",
      "I Mega CD PAL BIOS should be located at: /sys/dir/bios_CD_E.bin\n",
      "I Sega CD NTSC-U BIOS should be located at: /sys/dir/bios_CD_U.bin\n",
      "I Mega CD NTSC-J BIOS should be located at: /sys/dir/bios_CD_J.bin\n",
      "I Mega CD PAL BRAM is located at: /sys/dir/scd_E.brm\n",
      "I Sega CD NTSC-U BRAM is located at: /sys/dir/scd_U.brm\n",
      "I Mega CD NTSC-J BRAM is located at: /sys/dir/scd_J.brm\n",
      "I Mega CD RAM CART is located at: /sys/dir/cart.brm\n",
  };
  EXPECT_EQ(log_lines, std::vector<std::string>(std::begin(expected), std::end(expected)));
  EXPECT_STREQ(host_paths[PATH_CART_BRM], "/sys/dir/cart.brm");

  // A directory too long for the paths gives no path at all, never a cut one.
  std::string longdir(250, 'd');
  host_build_paths(longdir.c_str());
  EXPECT_STREQ(host_paths[PATH_GGENIE], "");
  EXPECT_STREQ(host_paths[PATH_BIOS_CD_U], "");
  std::string exact(255 - 1 - 7, 'd');  // "/sk.bin" fits exactly in 255 characters
  host_build_paths(exact.c_str());
  EXPECT_EQ(std::string(host_paths[PATH_SK]), exact + "/sk.bin");
  EXPECT_STREQ(host_paths[PATH_AREPLAY], "");
}

// A BIOS path of 255 characters is used; one of 256 does not fit the path
// buffer and is refused with the BIOS's own message, never cut.
TEST_F(Loader, BiosPathOfTheLongestLength) {
  bytes bios(0x800, 0x11);
  const std::string base = dir.path().string();
  machine_model = MODEL_MCD;
  console_region = REGION_USA;
  for (size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    const std::string sysdir = base + "/" + std::string(length - base.size() - 1 - 14, char('a' + length % 26));
    std::filesystem::create_directory(sysdir);
    const std::string path = sysdir + "/bios_CD_U.bin";
    ASSERT_EQ(path.size(), length);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bios.data(), 1, bios.size(), f);
    std::fclose(f);
    host_build_paths(sysdir.c_str());
    boot_rom_state = 0;
    log_lines.clear();
    if (length == 255) {
      EXPECT_EQ(system_bios_fetch(), 0x800);
    } else {
      EXPECT_EQ(system_bios_fetch(), 0);
      EXPECT_EQ(log_lines, std::vector<std::string>{"E Unable to open CD BIOS: " + path + ".\n"});
    }
  }
  machine_model = MODEL_MD;
}

TEST_F(Loader, MegaCdBiosIsReadOncePerRegion) {
  bytes bios(0x20000);
  for (size_t i = 0; i < bios.size(); ++i) bios[i] = static_cast<uint8_t>(i * 3);
  dir.write("bios_CD_U.bin", bios);
  bios[0] = 0x42;
  dir.write("bios_CD_E.bin", bios);
  boot_rom_state = 0;
  machine_model = MODEL_MCD;

  console_region = REGION_USA;
  EXPECT_EQ(system_bios_fetch(), 0x20000);
  EXPECT_EQ(mcd_unit.mcd_bios[0], (0x00 << 8) | 0x03);  // host-order words of big-endian pairs
  EXPECT_EQ(mcd_unit.mcd_bios[0xFFFF], ((0x1FFFE * 3 & 0xFF) << 8) | (0x1FFFF * 3 & 0xFF));
  EXPECT_EQ(boot_rom_state, BOOT_ROM_MCD | (REGION_USA >> 4));

  std::filesystem::remove(dir.file("bios_CD_U.bin"));
  EXPECT_EQ(system_bios_fetch(), -1);  // held: the file is not opened again

  console_region = REGION_EUROPE;
  EXPECT_EQ(system_bios_fetch(), 0x20000);
  EXPECT_EQ(mcd_unit.mcd_bios[0], 0x4203);

  console_region = REGION_JAPAN_NTSC;
  log_lines.clear();
  EXPECT_EQ(system_bios_fetch(), 0);
  EXPECT_TRUE(logged("E Unable to open CD BIOS: " + dir.file("bios_CD_J.bin") + ".\n"));

  // Too large: refused, and the BIOS held before stays marked.
  bios.resize(0x20000 + 1024);
  dir.write("bios_CD_J.bin", bios);
  uint8_t before = boot_rom_state;
  log_lines.clear();
  EXPECT_EQ(system_bios_fetch(), 0);
  EXPECT_TRUE(logged("E File is too large.\n"));
  EXPECT_EQ(boot_rom_state, before);

  machine_model = MODEL_MD;
  EXPECT_EQ(system_bios_fetch(), 0);
}
