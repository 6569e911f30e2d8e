/*
 * Runs whole cartridge loads and checks where battery-backed RAM ends up, as seen by the 68000, by
 * the Z80's banked window and by the host. A header entry is poked into the image before the load,
 * because the load turns it into the range, flags and slot mapping that the checks read back. The
 * later tests pass the slot map through its 68-byte save block, which is either taken whole or
 * refused with nothing changed.
 */
#include <cstring>
#include <vector>

#include "console/md_bus_fixture.h"

using namespace md_bus;

namespace {

class Cartram : public Fixture {
 protected:
  // Both addresses are inclusive. Call this before load(), and after any clearing of the image,
  // which would wipe the entry.
  void declare(uint32_t first, uint32_t last) {
    poke_image(0x1B0, 'R');
    poke_image(0x1B1, 'A');
    put_long(0x1B4, first);
    put_long(0x1B8, last);
  }
};

// The found flag follows the header entry alone, while enabled tells whether backup RAM is in use:
// a range in work RAM is found but not enabled, and a plain 512 KB image is the reverse. An
// unusable end address becomes start + 0xFFFF, so 0x200001 with end 0x1FFFFF gives 0x210000.
TEST_F(Cartram, DetectionTable) {
  struct Case {
    const char* what;
    uint32_t size;
    bool header;
    uint32_t first, last;  // header entry
    const char* product;
    const char* name;
    uint8_t found, enabled;
    uint32_t want_first, want_last;
  } cases[] = {
      {"512 KB, no entry", 0x80000, false, 0, 0, "", "", 0, 1, 0x200000, 0x20FFFF},
      {"4 MB, no entry", 0x400000, false, 0, 0, "", "", 0, 0, 0, 0},
      {"odd bytes", 0x100000, true, 0x200001, 0x20FFFF, "", "", 1, 1, 0x200001, 0x20FFFF},
      {"in work RAM", 0x100000, true, 0xFF0000, 0xFFFFFF, "", "", 1, 0, 0xFF0000, 0xFFFFFF},
      {"end before start", 0x100000, true, 0x200001, 0x1FFFFF, "", "", 1, 1, 0x200001, 0x210000},
      {"range too long", 0x100000, true, 0x200000, 0x300000, "", "", 1, 1, 0x200000, 0x20FFFF},
      {"T-26013 fixed", 0x100000, true, 0x300000, 0x3FFFFF, "GM T-26013 -00", "", 1, 1, 0x200001, 0x203FFF},
      {"ACLD007", 0x100000, false, 0, 0, "GM ACLD007-00", "", 0, 1, 0x200001, 0x200FFF},
      {"Sonic 2", 0x100000, false, 0, 0, "GM 00001051-00", "SONIC THE HEDGEHOG 2", 0, 0, 0, 0},
      {"S&K 4 MB", 0x400000, false, 0, 0, "", "SONIC & KNUCKLES", 0, 1, 0x200001, 0x203FFF},
      {"S&K 2 MB", 0x200000, false, 0, 0, "", "SONIC & KNUCKLES", 0, 0, 0, 0},
      {"8 MB gets the buffer", 0x800000, true, 0x200001, 0x20FFFF, "", "", 1, 1, 0x200001, 0x20FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::memset(cart16.rom_image, 0, c.size);
    if (c.header) declare(c.first, c.last);
    std::strcpy(game_header.product_code, c.product);
    std::strcpy(game_header.name_overseas, c.name);
    load(c.size, true);
    EXPECT_EQ(cartram.found, c.found);
    EXPECT_EQ(cartram.enabled, c.enabled);
    EXPECT_EQ(cartram.first_addr, c.want_first);
    EXPECT_EQ(cartram.last_addr, c.want_last);
    // The host always sees the whole 64 KB while backup RAM is in use.
    EXPECT_EQ(cartram_host_size(), c.enabled ? 0x10000u : 0u);
    // The buffer lies 8 MB into the image storage, so an image of exactly 0x800000 bytes ends just
    // below it and one byte more would overlap.
    EXPECT_EQ(cartram_host_data(), c.enabled ? cart16.rom_image + 0x800000 : nullptr);
  }
}

TEST_F(Cartram, ImageOverEightMegabytesHasNoBufferAndNothingTouchesOne) {
  std::memset(cart16.rom_image, 0, 0x800001);
  declare(0x200001, 0x20FFFF);
  load(0x800001, true);
  EXPECT_EQ(cartram.data, nullptr);
  EXPECT_EQ(cartram_host_size(), 0u);
  EXPECT_EQ(cartram_host_data(), nullptr);
  // A state naming the buffer for a slot is refused rather than mapping none.
  uint8_t block[68];
  ASSERT_EQ(cart16_snapshot_write(block), 68u);
  block[0x20] = 0xFF;
  EXPECT_EQ(cart16_snapshot_read(block), 0u);
  EXPECT_NE(cpu68k_main.map[0x20].host_mem, nullptr);
}

TEST_F(Cartram, BufferIsMappedInBusOrder) {
  declare(0x200001, 0x20FFFF);
  load(0x100000);
  EXPECT_EQ(cpu68k_main.map[0x20].host_mem, cartram.data);
  std::vector<uint8_t> fresh(0x10000, 0xFF);
  EXPECT_EQ(std::memcmp(cartram.data, fresh.data(), 0x10000), 0);

  wr8(0x200001, 0x12);
  wr16(0x200002, 0x3456);
  EXPECT_EQ(cartram.data[1], 0x12);
  EXPECT_EQ(cartram.data[2], 0x34);
  EXPECT_EQ(cartram.data[3], 0x56);
  // The even byte was never written and keeps the 0xFF fill, hence 0xFF12.
  EXPECT_EQ(rd16(0x200000), 0xFF12u);
  EXPECT_EQ(rd8(0x20FFFF), 0xFFu);
  // The Z80's window reaches the same bytes.
  z80_bank_reg = 0x200000;
  EXPECT_EQ(z80md_mem_read(0x8003), 0x56u);
  z80md_mem_write(0x8004, 0x9A);
  EXPECT_EQ(cartram.data[4], 0x9A);
  EXPECT_EQ(rd8(0x200004), 0x9Au);
  // Only that one slot shows it.
  EXPECT_EQ(rd8(0x211235), pattern(0x011235));
}

// A 1 MB image already occupies slot 0x08, so the RAM stays enabled but reads there still return
// ROM.
TEST_F(Cartram, BufferIsNotMappedOverTheImage) {
  declare(0x080001, 0x08FFFF);
  load(0x100000);
  EXPECT_EQ(cartram.enabled, 1);
  EXPECT_EQ(rd8(0x081235), pattern(0x081235));
}

TEST_F(Cartram, HeaderAddressNeverReplacesASystemSlot) {
  // Start addresses from the header that lie at or beyond the Z80 area, or
  // have bits above the 24-bit bus.
  for (uint32_t first : {0xA00001u, 0xA10001u, 0xC00001u, 0xE00001u, 0xFFFF0001u}) {
    SCOPED_TRACE(first);
    SetUp();
    // For 0xFFFF0001 the sum wraps to 0 in 32 bits, which also covers an end below its start.
    declare(first, first + 0xFFFF);
    load(0x100000);
    for (uint32_t slot = 0xA0; slot < 0x100; ++slot) EXPECT_NE(cpu68k_main.map[slot].host_mem, cartram.data);
    EXPECT_EQ(cpu68k_main.map[0xA1].on_write8, bus68k_io_write8);
    EXPECT_EQ(cpu68k_main.map[0xC0].on_read16, bus68k_vdp_read16);
    EXPECT_EQ(cpu68k_main.map[0xFF].on_write8, nullptr);
  }
  // Upper bits are masked off before the slot is chosen: 0x10200001 is slot 0x20.
  SetUp();
  declare(0x10200001, 0x1020FFFF);
  load(0x100000);
  EXPECT_EQ(cpu68k_main.map[0x20].host_mem, cartram.data);
}

TEST_F(Cartram, SaveBlockRecordsAndRestoresTheBackupSlot) {
  declare(0x200001, 0x20FFFF);
  load(0x100000);
  // Bytes 0x00-0x3F hold one 64 KB page number per slot, with 0xFF for the backup buffer; byte 64
  // is the first board value.
  uint8_t block[68];
  ASSERT_EQ(cart16_snapshot_write(block), 68u);
  EXPECT_EQ(block[0x20], 0xFF);
  EXPECT_EQ(block[0x00], 0x00);
  EXPECT_EQ(block[0x13], 0x03);  // 1 MB mirrored: slot 0x13 shows page 3
  EXPECT_EQ(block[0x3F], 0x0F);

  // A state that shows ROM in the backup slot makes it read-only ROM.
  uint8_t rom_state[68];
  std::memcpy(rom_state, block, 68);
  rom_state[0x20] = 0x05;
  rom_state[64] = 0xAB;
  ASSERT_EQ(cart16_snapshot_read(rom_state), 68u);
  EXPECT_EQ(cart16.board.values[0], 0xAB);
  // Page 5 starts at 0x050000, so offset 0x1235 in the slot reads image byte 0x051235.
  EXPECT_EQ(rd8(0x201235), pattern(0x051235));
  wr8(0x201235, 0);
  EXPECT_EQ(rd8(0x201235), pattern(0x051235));
  z80_bank_reg = 0x200000;
  EXPECT_EQ(z80md_mem_read(0x9235), pattern(0x051235));

  // And back: the buffer with its handlers, in both maps.
  ASSERT_EQ(cart16_snapshot_read(block), 68u);
  wr8(0x200001, 0x77);
  EXPECT_EQ(cartram.data[1], 0x77);
  EXPECT_EQ(z80md_mem_read(0x8001), 0x77u);
  uint8_t again[68];
  cart16_snapshot_write(again);
  // Equality over all 68 bytes shows that the board value changed to 0xAB was restored along with
  // the slots.
  EXPECT_EQ(std::memcmp(block, again, 68), 0);
}

TEST_F(Cartram, SaveBlockWithPagesOutsideTheStorageIsRefused) {
  load(0x100000);
  uint8_t block[68];
  cart16_snapshot_write(block);
  uint8_t* before[64];
  for (int s = 0; s < 64; ++s) before[s] = cpu68k_main.map[s].host_mem;
  // 0xA0 is the first page past the storage and 0xFE the last value before the buffer's own mark.
  for (uint8_t bad : {uint8_t(0xA0), uint8_t(0xA1), uint8_t(0xFE)}) {
    SCOPED_TRACE(int(bad));
    uint8_t state[68];
    std::memcpy(state, block, 68);
    // The bad page sits in the last slot, so a reader that applied slots while still checking them
    // would already have altered the earlier ones.
    state[0x3F] = bad;
    state[64] = 0x55;
    EXPECT_EQ(cart16_snapshot_read(state), 0u);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(cpu68k_main.map[s].host_mem, before[s]);
    EXPECT_EQ(cart16.board.values[0], 0);
  }
  // The last page of the storage is still accepted.
  block[0x3F] = 0x9F;
  EXPECT_EQ(cart16_snapshot_read(block), 68u);
  EXPECT_EQ(cpu68k_main.map[0x3F].host_mem, cart16.rom_image + 0x9F0000);
}

}  // namespace
