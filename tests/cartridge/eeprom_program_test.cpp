// A game of ours keeps a boot count in a two-wire EEPROM; the cells reach the
// host through its save RAM and come back with it into a fresh load.
#include <gtest/gtest.h>

#include <vector>

#include "cartridge/cart_image.h"

namespace cs = core_session;
namespace ci = cart_image;

namespace {

constexpr unsigned SAVE_RAM = 0;
constexpr uint32_t CELL = 0x10;

TEST(EepromProgram, BootCountSurvivesAReloadThroughTheHostSaveRam) {
  ci::header h;
  h.product_code = "T-50176";  // a cartridge with the 128-byte chip
  const std::string path =
      ci::write("eeprom_counter.bin", ci::build(ci::read_file(ci::cartridge_program("eeprom_counter")), 0x20000, h));

  ASSERT_TRUE(cs::load(path));
  ASSERT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
  auto* ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  cs::run(2);
  std::vector<uint8_t> s = cs::serialize();
  ASSERT_EQ(cs::md_ram_word(s, 2), 0x600D);
  EXPECT_EQ(cs::md_ram_word(s, 0), 0x00FF);  // an erased chip
  EXPECT_EQ(ram[CELL], 0x00);
  EXPECT_EQ(ram[CELL + 1], 0xFF);
  const std::vector<uint8_t> saved(ram, ram + 0x10000);

  ASSERT_TRUE(cs::load(path));
  ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  EXPECT_EQ(ram[CELL], 0xFF);
  std::memcpy(ram, saved.data(), saved.size());
  cs::run(2);
  s = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(s, 0), 0x0000);
  EXPECT_EQ(ram[CELL], 0x01);

  retro_reset();
  cs::run(2);  // the reset may start the 68000 late in the first frame
  EXPECT_EQ(ram[CELL], 0x02);
}

}  // namespace
