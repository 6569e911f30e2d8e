// A battery-RAM game of our own writes its RAM; the host reads it through the
// memory interface and hands it back to a fresh load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/core_session.h"

namespace cs = core_session;

namespace {

constexpr unsigned SAVE_RAM = 0;

uint8_t ram_byte(const std::vector<uint8_t>& state, uint32_t offset) {
  const uint16_t w = cs::md_ram_word(state, offset);
  return (offset & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

TEST(SramProgram, WrittenByTheGameReadByTheHostRestoredIntoAFreshLoad) {
  ASSERT_TRUE(cs::load(cs::program("sram_store")));
  ASSERT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
  auto* ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(retro_get_memory_data(1), nullptr);
  EXPECT_EQ(retro_get_memory_size(1), 0u);
  cs::run(2);

  std::vector<uint8_t> s = cs::serialize();
  ASSERT_EQ(cs::md_ram_word(s, 0), 0x600D);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ram_byte(s, 0x10 + i), 0xFF);  // a fresh buffer
  // What the game read back of its own writes.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ram_byte(s, 0x100 + i), uint8_t(0x5A + 7 * i)) << i;
  EXPECT_EQ(cs::md_ram_word(s, 0x200), 0x1234);
  EXPECT_EQ(cs::md_ram_word(s, 0x202), 0xA1B2);
  EXPECT_EQ(cs::md_ram_word(s, 0x204), 0xC3D4);

  // The buffer keeps the bus's order: odd bytes only for byte accesses to odd
  // addresses, both halves for word and long accesses.
  EXPECT_EQ(ram[0x101], 0x00);  // boot count: 0xFF + 1
  for (uint32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ram[0x201 + 2 * i], uint8_t(0x5A + 7 * i));
    ASSERT_EQ(ram[0x200 + 2 * i], 0xFF);
  }
  EXPECT_EQ(0, std::memcmp(ram + 0x400, "\x12\x34", 2));
  EXPECT_EQ(0, std::memcmp(ram + 0x500, "\xA1\xB2\xC3\xD4", 4));
  EXPECT_EQ(ram[0x000], 0xFF);
  EXPECT_EQ(ram[0xFFFF], 0xFF);
  const std::vector<uint8_t> saved(ram, ram + 0x10000);

  // A fresh load starts from an empty buffer; the host restores its copy
  // before the first frame, and the game finds it.
  ASSERT_TRUE(cs::load(cs::program("sram_store")));
  ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram[0x201], 0xFF);
  std::memcpy(ram, saved.data(), saved.size());
  cs::run(2);
  s = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(s, 0), 0x600D);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ram_byte(s, 0x10 + i), uint8_t(0x5A + 7 * i));
  EXPECT_EQ(ram[0x101], 0x01);

  // A reset keeps the contents.
  retro_reset();
  cs::run(1);
  EXPECT_EQ(ram[0x101], 0x02);
}

// The cartridge block closes a Mega Drive state: 64 page bytes (one per slot
// 0x00-0x3F; 0xFF for the backup RAM) and four board values.
size_t cart_block_at(const std::vector<uint8_t>& state) {
  uint8_t pages[68] = {};
  pages[0x20] = 0xFF;
  for (size_t at = state.size() - sizeof pages; at-- > 0;)
    if (std::memcmp(&state[at], pages, sizeof pages) == 0) return at;
  return 0;
}

TEST(SramProgram, StatePointingPastTheStorageIsRefused) {
  ASSERT_TRUE(cs::load(cs::program("sram_store")));
  cs::run(2);
  std::vector<uint8_t> good = cs::serialize();
  const size_t block = cart_block_at(good);
  ASSERT_GT(block, 0u);
  for (uint8_t bad : {uint8_t(0xA0), uint8_t(0xFE)}) {
    std::vector<uint8_t> state = good;
    state[block + 0x05] = bad;
    EXPECT_FALSE(retro_unserialize(state.data(), state.size()));
    EXPECT_EQ(cs::serialize(), good);  // nothing of it was taken
  }
  EXPECT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
  // A former backup-RAM slot given a ROM page becomes ROM again.
  std::vector<uint8_t> rom_page = good;
  rom_page[block + 0x20] = 0x00;
  ASSERT_TRUE(retro_unserialize(rom_page.data(), rom_page.size()));
  std::vector<uint8_t> after = cs::serialize();
  EXPECT_EQ(after[block + 0x20], 0x00);
  EXPECT_TRUE(retro_unserialize(good.data(), good.size()));
}

// Past 8 MB an image gets no backup buffer: the host sees none and the game's
// writes to its declared RAM go nowhere.
TEST(SramProgram, ImageOverEightMegabytesHasNoSaveRam) {
  std::ifstream in(cs::program("sram_store"), std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  image.resize(0x800001, char(0xFF));
  const std::string path = cs::program("sram_store_9m");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(image.data(), std::streamsize(image.size()));
  }
  ASSERT_TRUE(cs::load(path));
  EXPECT_EQ(retro_get_memory_data(SAVE_RAM), nullptr);
  EXPECT_EQ(retro_get_memory_size(SAVE_RAM), 0u);
  cs::run(2);
  const std::vector<uint8_t> s = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(s, 0), 0x600D);
  EXPECT_EQ(ram_byte(s, 0x100), 0xFF);  // read back from the image itself
  std::remove(path.c_str());
}

}  // namespace

namespace {

// Every 8-bit game gets a fresh 64 KB buffer of its own, also right after a
// 16-bit game whose battery RAM the host still holds.
TEST(SramProgram, EightBitGameExportsAFreshBuffer) {
  ASSERT_TRUE(cs::load(cs::program("sram_store")));
  cs::run(2);
  auto* ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  ram[0x1234] = 0x42;

  ASSERT_TRUE(cs::load(cs::sms_blank()));
  ASSERT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
  ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  EXPECT_TRUE(std::all_of(ram, ram + 0x10000, [](uint8_t b) { return b == 0xFF; }));
}

// A cartridge of 2 MB with no backup-RAM field still has its 64 KB at
// 200000-20FFFF, right above its last byte: the game writes and reads it back.
TEST(SramProgram, TwoMegabytesWithoutAHeaderFieldKeepTheRamAt200000) {
  ASSERT_TRUE(cs::load(cs::program("sram_no_header")));
  ASSERT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
  const auto* ram = static_cast<const uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  cs::run(2);
  const std::vector<uint8_t> s = cs::serialize();
  ASSERT_EQ(cs::md_ram_word(s, 0), 0x600D);
  for (uint32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ram_byte(s, 0x100 + i), uint8_t(0x11 + 3 * i));
    ASSERT_EQ(ram[1 + 2 * i], uint8_t(0x11 + 3 * i));
  }
  EXPECT_EQ(cs::md_ram_word(s, 0x200), 0x4321);
  EXPECT_EQ(0, std::memcmp(ram + 0x400, "\x43\x21", 2));
}

}  // namespace
