// The stand-in BIOS of tests/megacd/programs, read from the system directory
// for a disc of our own and run through the core's entry points: both 68000s,
// the gate array's communication words, word RAM in both layouts and the sub
// CPU's interrupts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "cpu68k/cpu68k.h"
#include "megacd/disc_files.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace cs = core_session;

namespace {

std::vector<char> file_bytes(const std::string& path) {
  std::vector<char> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) bytes.insert(bytes.end(), b, b + n);
    std::fclose(f);
  }
  return bytes;
}

// Loads a disc of our own (16 sectors, region U) with a system directory
// whose "bios_CD_U.bin" is the stand-in BIOS program.
bool load_stand_in(const char* program) {
  const std::string dir = cs::scratch_dir() + "/mcd_" + program;
  std::filesystem::create_directories(dir + "/system");
  cs::write_shared_file(dir + "/system/bios_CD_U.bin",
                        file_bytes(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/" + program + ".bin"));
  const std::vector<uint8_t> image = disc_files::data_image(16, 2048);
  cs::write_shared_file(dir + "/disc.iso", std::vector<char>(image.begin(), image.end()));
  cs::system_dir = dir + "/system";
  boot_rom_state = 0;  // read the BIOS file again, whatever an earlier test left
  const bool loaded = cs::load(dir + "/disc.iso");
  cs::system_dir.clear();
  return loaded;
}

uint16_t ram_word(uint32_t offset) {
  uint16_t w;
  std::memcpy(&w, system_ram + offset, 2);
  return w;
}
uint8_t ram_byte(uint32_t offset) { return system_ram[offset ^ 1]; }

struct Results {
  uint16_t ready, sum2m, back2m[16];
  uint8_t ret_bits, mode2m;
  uint16_t bank0[4], beef, cell0, subsaw[4], merged[4], l2, l3, watch, done;
};

Results read_results() {
  Results r{};
  r.ready = ram_word(0x00);
  r.sum2m = ram_word(0x02);
  for (int i = 0; i < 16; ++i) r.back2m[i] = ram_word(0x04 + 2 * i);
  r.ret_bits = ram_byte(0x24);
  for (int i = 0; i < 4; ++i) r.bank0[i] = ram_word(0x26 + 2 * i);
  r.beef = ram_word(0x2E);
  r.cell0 = ram_word(0x30);
  for (int i = 0; i < 4; ++i) r.subsaw[i] = ram_word(0x32 + 2 * i);
  for (int i = 0; i < 4; ++i) r.merged[i] = ram_word(0x3A + 2 * i);
  r.mode2m = ram_byte(0x42);
  r.l2 = ram_word(0x44);
  r.l3 = ram_word(0x46);
  r.watch = ram_word(0x48);
  r.done = ram_word(0x4A);
  return r;
}

void expect_results(const Results& r) {
  EXPECT_EQ(r.ready, 0x5244);
  uint16_t sum = 0;
  for (int i = 0; i < 16; ++i) sum = uint16_t(sum + 0x1234 + i * 0x0101);
  EXPECT_EQ(r.sum2m, sum);  // the sub CPU saw the main CPU's words
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.back2m[i], 0xA000 + 3 * i) << i;
  EXPECT_EQ(r.ret_bits, 0x01);  // handed back: RET set, DMNA clear

  // 1M: the sub CPU's dot-image pixels 0-15 in bank 0, seen linearly and
  // through the cell image by the main CPU after the swap.
  const uint16_t pixels[4] = {0x0123, 0x4567, 0x89AB, 0xCDEF};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.bank0[i], pixels[i]) << i;
  EXPECT_EQ(r.beef, 0xBEEF);
  EXPECT_EQ(r.cell0, 0x0123);
  // The main CPU's cell-image and linear words in bank 1, seen by the sub CPU.
  EXPECT_EQ(r.subsaw[0], 0x1111);
  EXPECT_EQ(r.subsaw[1], 0x2222);
  EXPECT_EQ(r.subsaw[2], 0x0303);
  EXPECT_EQ(r.subsaw[3], 0x3333);
  // Merged: bank 0 on even words, bank 1 (split from word 3 of the 2M fill) on odd.
  const uint16_t merged[4] = {0x0123, 0x1111, 0x4567, uint16_t(0x1234 + 3 * 0x0101)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.merged[i], merged[i]) << i;
  EXPECT_EQ(r.mode2m, 0x01);  // 2M with RET set although the sub wrote RET 0

  EXPECT_EQ(r.l2, 5);
  // Interval 3: one interrupt per 4608 sclk, each at the end of its line.
  EXPECT_GE(r.watch, 1000);
  EXPECT_NEAR(r.l3, r.watch / 3, 2);
  EXPECT_EQ(r.done, 0x600D);
}

TEST(MegaCdProgram, StandInBiosDrivesTheSubCpu) {
  ASSERT_TRUE(load_stand_in("mcd_bios"));
  ASSERT_EQ(machine_model, MODEL_MCD);
  ASSERT_EQ(mcd_unit.mcd_boot_slot, MCD_BOOT_DISC);
  cs::run(10);
  expect_results(read_results());
  // Both wait for a write that never comes: each is parked on its register.
  EXPECT_EQ(cpu68k_main.wait_state, 3u << 16);
  EXPECT_EQ(cpu68k_sub.wait_state, 3u << 16);
}

TEST(MegaCdProgram, WaitsBuiltOnDbccGiveTheSameResultsUnparked) {
  ASSERT_TRUE(load_stand_in("mcd_bios_nopark"));
  cs::run(10);
  expect_results(read_results());
  EXPECT_EQ(cpu68k_main.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
}

// A disc loaded after a cartridge game with a bank-switching board runs on no
// trace of that board: the console reset must not map the old cartridge over
// the BIOS, nor leave its registers at A130xx.
TEST(MegaCdProgram, ADiscAfterABankedCartridgeStartsItsBios) {
  std::vector<char> rom = file_bytes(cs::demo_path());
  ASSERT_GT(rom.size(), 0x140u);
  std::memcpy(&rom[0x120], "SUPER STREET FIGHTER2", 21);
  cs::write_shared_file(cs::scratch_dir() + "/ssf2_board.bin", rom);
  ASSERT_TRUE(cs::load(cs::scratch_dir() + "/ssf2_board.bin"));
  cs::run(2);
  ASSERT_TRUE(load_stand_in("mcd_bios"));
  cs::run(10);
  expect_results(read_results());
}

}  // namespace
