// Mega CD backup-RAM files: read and formatted at the load, written at the unload only
// when changed and still formatted, atomically, and always to the file they came from.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/cart16.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "libretro/host.h"
#include "libretro/host_process.h"
#include "megacd/megacd.h"

namespace {

namespace fs = std::filesystem;

class BackupRamFiles : public ::testing::Test {
 protected:
  host_test::temp_dir dir;
  void SetUp() override {
    host_build_paths(dir.path().c_str());
    console_region = REGION_USA;
    mcd_unit.ramcart_size_code = 0;
    std::memset(mcd_unit.mcd_backup_ram, 0xAA, sizeof mcd_unit.mcd_backup_ram);
  }
  void TearDown() override { console_region = REGION_USA; }
  std::vector<uint8_t> file(const std::string& name) {
    std::string bytes = host_test::read_text(dir.path() / name);
    return {bytes.begin(), bytes.end()};
  }
  static const uint8_t* internal() { return mcd_unit.mcd_backup_ram; }
};

TEST_F(BackupRamFiles, FirstLoadFormatsAndTheUnloadCreatesTheFile) {
  host_backup_ram_restore();
  EXPECT_EQ(internal()[0], 0);
  EXPECT_EQ(internal()[0x1FBF], 0);
  EXPECT_EQ(std::memcmp(internal() + 0x1FC0, "___________", 11), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(internal()[0x1FD0 + 2 * i] << 8 | internal()[0x1FD1 + 2 * i], 0x007D);
  EXPECT_EQ(std::memcmp(internal() + 0x1FE0, "SEGA_CD_ROM\0\1\0\0\0RAM_CARTRIDGE___", 32), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "scd_U.brm"));
  host_backup_ram_flush();  // written though the game saved nothing
  EXPECT_EQ(file("scd_U.brm"), std::vector<uint8_t>(internal(), internal() + 0x2000));
  EXPECT_FALSE(fs::exists(dir.path() / "scd_U.brm.tmp"));
  // Unloading again without a change writes nothing.
  fs::remove(dir.path() / "scd_U.brm");
  host_backup_ram_flush();
  EXPECT_FALSE(fs::exists(dir.path() / "scd_U.brm"));
}

TEST_F(BackupRamFiles, SavesSurviveAndSpoiledImagesAreNotWritten) {
  host_backup_ram_restore();
  mcd_unit.mcd_backup_ram[0x40] = 0x5A;  // the game saves
  host_backup_ram_flush();
  std::vector<uint8_t> saved = file("scd_U.brm");
  ASSERT_EQ(saved.size(), 0x2000u);
  EXPECT_EQ(saved[0x40], 0x5A);

  std::memset(mcd_unit.mcd_backup_ram, 0, sizeof mcd_unit.mcd_backup_ram);
  host_backup_ram_restore();  // the next load reads it back
  EXPECT_EQ(std::vector<uint8_t>(internal(), internal() + 0x2000), saved);
  std::memset(mcd_unit.mcd_backup_ram, 0, sizeof mcd_unit.mcd_backup_ram);  // the game wipes it all
  host_backup_ram_flush();
  EXPECT_EQ(file("scd_U.brm"), saved);

  // A short file is no image: it is formatted, not filled up with what memory held before.
  dir.write("scd_U.brm", std::vector<uint8_t>(100, 0x11));
  std::memcpy(mcd_unit.mcd_backup_ram, saved.data(), saved.size());
  host_backup_ram_restore();
  EXPECT_EQ(internal()[99], 0);
  EXPECT_EQ(internal()[100], 0);
  EXPECT_EQ(internal()[0x40], 0);
}

TEST_F(BackupRamFiles, AFailedWriteKeepsTheOldSaveAndTriesAgain) {
  host_backup_ram_restore();
  mcd_unit.mcd_backup_ram[7] = 1;
  host_backup_ram_flush();
  std::vector<uint8_t> old = file("scd_U.brm");
  mcd_unit.mcd_backup_ram[7] = 2;
  fs::create_directory(dir.path() / "scd_U.brm.tmp");  // the temporary file cannot be made
  host_backup_ram_flush();
  EXPECT_EQ(file("scd_U.brm"), old);
  fs::remove(dir.path() / "scd_U.brm.tmp");
  host_backup_ram_flush();  // the checksum was kept: the next unload writes it
  EXPECT_EQ(file("scd_U.brm")[7], 2);
}

TEST_F(BackupRamFiles, EachImageGoesBackToItsOwnRegionsFile) {
  console_region = REGION_JAPAN_NTSC;
  host_backup_ram_restore();
  mcd_unit.mcd_backup_ram[3] = 3;
  console_region = REGION_EUROPE;  // the region option changed while the game ran
  host_backup_ram_flush();
  EXPECT_TRUE(fs::exists(dir.path() / "scd_J.brm"));
  EXPECT_FALSE(fs::exists(dir.path() / "scd_E.brm"));

  // Japan PAL has no files: nothing is read, formatted or written, the RAM cartridge too.
  console_region = REGION_JAPAN_PAL;
  mcd_unit.ramcart_size_code = 6;
  mcd_unit.ramcart_mask = 0x7FFFF;
  dir.write("cart.brm", std::vector<uint8_t>(0x80000, 0x22));
  host_backup_ram_restore();
  EXPECT_EQ(internal()[3], 3);
  EXPECT_NE(cart16.rom_image[0], 0x22);
  console_region = REGION_USA;
  mcd_unit.mcd_backup_ram[5] = 5;
  host_backup_ram_flush();
  EXPECT_FALSE(fs::exists(dir.path() / "scd_U.brm"));
  EXPECT_EQ(file("cart.brm"), std::vector<uint8_t>(0x80000, 0x22));
}

TEST_F(BackupRamFiles, RamCartridgeIsFormattedAndWrittenWhenPresent) {
  mcd_unit.ramcart_size_code = 6;
  mcd_unit.ramcart_mask = 0x7FFFF;
  std::memset(cart16.rom_image, 0x33, 0x80000);
  host_backup_ram_restore();  // no cart.brm: cleared, then formatted
  EXPECT_EQ(cart16.rom_image[0], 0);
  const uint8_t* footer = cart16.rom_image + 0x80000 - 64;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(footer[0x10 + 2 * i] << 8 | footer[0x11 + 2 * i], 0x1FFD);
  host_backup_ram_flush();  // the fresh format is written though the game saved nothing
  EXPECT_EQ(file("cart.brm"), std::vector<uint8_t>(cart16.rom_image, cart16.rom_image + 0x80000));
  cart16.rom_image[0x100] = 9;
  host_backup_ram_flush();
  std::vector<uint8_t> cart = file("cart.brm");
  ASSERT_EQ(cart.size(), 0x80000u);
  EXPECT_EQ(cart[0x100], 9);
  // A cartridge-booted disc has no RAM cartridge: cart.brm is neither read nor written.
  fs::remove(dir.path() / "cart.brm");
  mcd_unit.ramcart_size_code = 0;
  host_backup_ram_restore();
  cart16.rom_image[0x100] = 10;
  host_backup_ram_flush();
  EXPECT_FALSE(fs::exists(dir.path() / "cart.brm"));

  // Two loads in a row that find no file both format the cartridge, and both
  // unloads write it, though the second image holds what the first one wrote.
  mcd_unit.ramcart_size_code = 6;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    fs::remove(dir.path() / "cart.brm");
    std::memset(cart16.rom_image, 0, 0x80000);  // as the Mega CD's set-up leaves it
    host_backup_ram_restore();
    host_backup_ram_flush();
    EXPECT_EQ(file("cart.brm").size(), 0x80000u);
  }
}

}  // namespace
