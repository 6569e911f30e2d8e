#include <cstring>

#include "cartridge/eeprom.h"
#include "console/md_bus_fixture.h"

using namespace md_bus;

namespace {

class Cart16 : public Fixture {};

TEST_F(Cart16, SmallImageIsPaddedAndMirroredThroughFourMegabytes) {
  // 300 KB: padded with 0xFF to 512 KB, eight copies up to 0x3FFFFF.
  load(300 * 1024);
  EXPECT_EQ(cart16.image_mask, 0x7FFFFu);
  for (uint32_t copy = 0; copy < 8; ++copy) {
    const uint32_t base = copy * 0x80000;
    SCOPED_TRACE(copy);
    // Slot 0x20 shows the backup RAM every image of at most 2 MB gets.
    EXPECT_EQ(rd8(base + 0x1235), copy == 4 ? 0xFFu : pattern(0x1235));
    EXPECT_EQ(rd8(base + 0x4AFFF), pattern(0x4AFFF));
    EXPECT_EQ(rd8(base + 0x4B000), 0xFFu);
    EXPECT_EQ(rd16(base + 0x7FFFE), 0xFFFFu);
    EXPECT_EQ(rd16(base + 0x30000), (uint32_t(pattern(0x30000)) << 8) | pattern(0x30001));
  }
  // ROM writes are dropped, through the 68000 and through the Z80's window.
  wr8(0x001235, 0x00);
  wr16(0x101234, 0x0000);
  z80_bank_reg = 0;
  z80md_mem_write(0x9235, 0x00);
  EXPECT_EQ(rd8(0x001235), pattern(0x1235));
  EXPECT_EQ(z80md_mem_read(0x9235), pattern(0x1235));
  // 0x400000-0x7FFFFF: open bus for the 68000, 0xFF for the Z80.
  EXPECT_EQ(rd16(0x400000), PC_WORD);
  EXPECT_EQ(rd8(0x7FFFF1), PC_WORD & 0xFFu);
  z80_bank_reg = 0x400000;
  EXPECT_EQ(z80md_mem_read(0x8000), 0xFFu);
  EXPECT_FALSE(halted());
}

TEST_F(Cart16, MirrorSizeTable) {
  struct Case {
    uint32_t size;
    const char* name;
    uint32_t mask;
    uint32_t probe;  // address read back
    int expect;      // -1: the pattern of (probe & mask), else the byte
  } cases[] = {
      {0x100, "", 0xFFFF, 0x10080, -1},  // 256 bytes still make a 64 KB page
      {0x100, "", 0xFFFF, 0x00180, 0xFF},
      {0x200000, "", 0x1FFFFF, 0x3ABCDE, -1},                    // 2 MB mirrored once
      {0x200000, "SONIC & KNUCKLES", 0x3FFFFF, 0x3ABCDE, 0xFF},  // 4 MB, no mirror
      {0x200001, "", 0x3FFFFF, 0x3ABCDE, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    SetUp();
    std::strcpy(game_header.name_overseas, c.name);
    load(c.size);
    EXPECT_EQ(cart16.image_mask, c.mask);
    const uint32_t want = c.expect < 0 ? pattern(c.probe & c.mask) : uint32_t(c.expect);
    EXPECT_EQ(rd8(c.probe), want);
  }
}

TEST_F(Cart16, LargeImageIsLinearAboveFourMegabytes) {
  load(6 * 0x100000);
  EXPECT_EQ(rd8(0x4ABCDE), pattern(0x4ABCDE));
  EXPECT_EQ(rd8(0x5FFFFF), pattern(0x5FFFFF));
  z80_bank_reg = 0x5F8000;
  EXPECT_EQ(z80md_mem_read(0xFFFF), pattern(0x5FFFFF));
  wr8(0x4ABCDE, 0);
  EXPECT_EQ(rd8(0x4ABCDE), pattern(0x4ABCDE));
  EXPECT_FALSE(halted());
  // The linear run covers 0x800000-0x9FFFFF too, whose writes still halt.
  wr16(0x800000, 0);
  EXPECT_TRUE(halted());
  EXPECT_EQ(cpu68k_main.clock, cpu68k_main.slice_end);
}

TEST_F(Cart16, RegionTestCartridgeRepeatsItsHalves) {
  std::strcpy(game_header.product_code, "00004054-01");
  load(0x80000);
  EXPECT_EQ(rd8(0x0E1234), pattern(0x021234));
  EXPECT_EQ(rd8(0x2F1234), pattern(0x031234));
  EXPECT_EQ(rd8(0x131234), pattern(0x071234));
  EXPECT_EQ(rd8(0x3C1234), pattern(0x041234));
}

TEST_F(Cart16, JCartForcesPortBToGamepadUnlessFourWayPlay) {
  std::strcpy(game_header.product_code, "GM T-120096-00");
  controller_inputs.port_device[1] = PORT_MOUSE;
  load(0x100000);
  EXPECT_TRUE(cart16.features & feature_jcart);
  EXPECT_EQ(controller_inputs.port_device[1], PORT_GAMEPAD);
  EXPECT_EQ(saved_port_device[1], PORT_MOUSE);
  EXPECT_EQ(cpu68k_main.map[0x38].on_read16, jcart_pads_fetch);
  EXPECT_EQ(cpu68k_main.map[0x3F].on_write16, jcart_pads_store);
  // This title keeps its EEPROM behind the same slot: bytes go to the chip.
  EXPECT_EQ(cpu68k_main.map[0x38].on_read8, i2cmem_port_read8);

  SetUp();
  std::strcpy(game_header.product_code, "GM T-120096-00");
  controller_inputs.port_device[1] = PORT_WAYPLAY;
  load(0x100000);
  EXPECT_EQ(controller_inputs.port_device[1], PORT_WAYPLAY);
  EXPECT_EQ(saved_port_device[1], -1);

  // Checksum-keyed entries need their checksum; too large an image gets none.
  SetUp();
  std::strcpy(game_header.product_code, "GM 00000000-00");
  game_header.header_checksum = 0x168C;
  load(0x100000);
  EXPECT_FALSE(cart16.features & feature_jcart);
  SetUp();
  std::strcpy(game_header.product_code, "GM T-120096-00");
  load(0x380002);
  EXPECT_FALSE(cart16.features & feature_jcart);
}

TEST_F(Cart16, DefaultBoardHookIsAlwaysFitted) {
  load(0x100000);
  EXPECT_NE(cart16.board.a130_write, nullptr);
}

}  // namespace
