// Board details a program of ours cannot reach: the pad-driven keypad, the
// Z80's view of board registers, boards without a backup buffer, and the
// board state in the cartridge's save-state block, the backup-RAM switch with
// the Sonic & Knuckles lock-on.
#include "cartridge/boards.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/md_bus_fixture.h"
#include "console/support_files.h"

using namespace md_bus;

namespace {

class Boards : public Fixture {
 protected:
  void fit(uint16_t header, uint16_t computed, uint32_t size = 0x100000) {
    SetUp();
    game_header.header_checksum = header;
    game_header.computed_checksum = computed;
    load(size);
  }
};

enum : uint16_t { UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, B = 0x10, C = 0x20, A = 0x40, START = 0x80 };

TEST_F(Boards, KeypadReadsPlayerOnesPad) {
  fit(0xFFFF, 0x3632);
  struct Case {
    uint16_t pad;
    uint32_t address;
    uint32_t value;
  } cases[] = {
      {0, 0x200043, 0xFF},         {A | START, 0x200043, 0x5F}, {B, 0x200043, 0xEF},
      {UP | DOWN, 0x200045, 0xE7}, {RIGHT, 0x200047, 0xFC},     {LEFT | C, 0x200049, 0xFC},
      {C, 0x200049, 0xFE},         {0, 0x200051, 0xA5},         {0, 0x200053, PC_WORD & 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    controller_inputs.buttons[0] = c.pad;
    EXPECT_EQ(rd8(c.address), c.value);
  }
  // From 0x202000 on: the backup buffer, byte by byte with the bytes of each
  // word swapped, both ways and for the Z80.
  wr8(0x202001, 0x3C);
  wr8(0x202000, 0x5A);
  EXPECT_EQ(cartram.data[0x2000], 0x3C);
  EXPECT_EQ(cartram.data[0x2001], 0x5A);
  EXPECT_EQ(rd8(0x202001), 0x3Cu);
  z80_bank_reg = 0x200000;
  EXPECT_EQ(z80md_mem_read(0x8000 + 0x2001), 0x3Cu);
  controller_inputs.buttons[0] = A;
  EXPECT_EQ(z80md_mem_read(0x8000 + 0x43), 0x7Fu);
}

TEST_F(Boards, WindowSeesPageRegistersAndByteReadsTakeTheLowByte) {
  fit(0x0000, 0xC2F0);  // the counter board
  EXPECT_EQ(rd16(0x400002), 0xFFFFu);
  EXPECT_EQ(rd8(0x400002), 0xFFu);
  z80_bank_reg = 0x400000;
  z80md_mem_write(0x8006, 1);
  EXPECT_EQ(rd16(0x400002), 0x0001u);
  EXPECT_EQ(z80md_mem_read(0x8003), 0x01u);
}

TEST_F(Boards, BoardsWithoutABackupBufferTouchNone) {
  fit(0xFFFF, 0x3632, 0x800002);
  ASSERT_EQ(cartram.data, nullptr);
  wr8(0x202001, 0x3C);
  EXPECT_EQ(rd8(0x202001), PC_WORD & 0xFF);
  // The board with its registers in the buffer answers 0 and drops writes.
  SetUp();
  poke_image(8, 0x60);
  poke_image(9, 0x00);
  poke_image(0xA, 0x01);
  poke_image(0xB, 0xF6);
  game_header.computed_checksum = 0xF894;
  cart16.image_size = 0x800002;
  load(0x800002, true);
  ASSERT_EQ(cartram.data, nullptr);
  wr8(0x600000, 7);
  wr8(0x600002, 0x0C);
  EXPECT_EQ(rd16(0x660002), 0u);
  EXPECT_EQ(cpu68k_main.map[0x61].host_mem, cart16.rom_image + 0xF0000);
}

TEST_F(Boards, PagesAndValuesSurviveTheCartridgeBlock) {
  fit(0x9490, 0x8180);  // bank all at 0x600000, registers at 0x400000
  wr8(0x600000, 5);
  wr8(0x400005, 0x33);
  std::vector<uint8_t> block(68);
  ASSERT_EQ(cart16_snapshot_write(block.data()), 68u);
  EXPECT_EQ(block[0x00], 5);
  EXPECT_EQ(block[0x0F], 5);
  EXPECT_EQ(block[0x10], 0);
  EXPECT_EQ(block[64 + 1], 0x33);

  cart16_restart();  // this board returns to the linear map at a reset
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
  cart16.board.values[1] = 0;
  ASSERT_EQ(cart16_snapshot_read(block.data()), 68u);
  EXPECT_EQ(cpu68k_main.map[0x0A].host_mem, cart16.rom_image + 0x50000);
  EXPECT_EQ(rd8(0x400005), 0x33u);
  std::vector<uint8_t> again(68);
  cart16_snapshot_write(again.data());
  EXPECT_EQ(again, block);
}

// With the Sonic & Knuckles lock-on, the backup-RAM switch also brings the
// 256 KB upper image in at 0x300000, repeated; a reset takes it out again.
TEST_F(Boards, BackupSwitchBringsTheLockOnsUpperImage) {
  struct file {
    int path;
    const char* name;
    uint32_t size;
    uint16_t base;
  } files[] = {{PATH_SK, "sk_unit.bin", 0x200000, 0x1000}, {PATH_S2K, "s2k_unit.bin", 0x40000, 0x2000}};
  for (const file& f : files) {
    std::vector<char> bytes(f.size);
    for (uint32_t i = 0; i < f.size; i += 2) {
      const uint16_t w = uint16_t(f.base + (i >> 16));  // the page number in each word
      bytes[i] = char(w >> 8);
      bytes[i + 1] = char(w);
    }
    const std::string path = core_session::scratch_dir() + "/" + f.name;
    core_session::write_shared_file(path, bytes);
    std::snprintf(host_paths[f.path], sizeof host_paths[f.path], "%s", path.c_str());
  }
  user_settings.lockon_mode = 3;
  load(0x200000);
  ASSERT_TRUE(cart16.features & feature_lockon);
  EXPECT_EQ(rd16(0x010000), 0x1001u);
  EXPECT_EQ(rd8(0x300000), pattern(0x100000));
  bus68k_io_write8(0xA130F1, 1);
  for (uint32_t slot : {0x30u, 0x33u, 0x34u, 0x3Fu}) EXPECT_EQ(rd16(slot << 16), 0x2000u + (slot & 3));
  wr8(0x200001, 0x42);
  EXPECT_EQ(cartram.data[1], 0x42);
  cart16_restart();
  EXPECT_EQ(rd8(0x300000), pattern(0x100000));
  user_settings.lockon_mode = 0;
}

}  // namespace
