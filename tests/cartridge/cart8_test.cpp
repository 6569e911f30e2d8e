// The 8-bit cartridge set-up and mappers, driven directly: images of our own
// whose every 1 KB page carries its number, table rows reached by giving an
// image the row's CRC-32, and the Z80's page maps read back.
#include "cartridge/cart8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cartridge/cart16.h"
#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"
#include "cartridge/force_crc.h"
#include "console/game_load.h"
#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"
#include "z80/z80.h"

namespace {

class Cart8 : public ::testing::Test {
 protected:
  core_test::kept_settings kept_;

  void SetUp() override {
    user_settings = {};
    user_settings.sms_fm_unit = 2;
    console_region = REGION_USA;
    controller_inputs = {};
    saved_port_device[0] = saved_port_device[1] = -1;
    std::memset(system_ram, 0, sizeof system_ram);
  }

  // Every 1 KB page of the image starts with its page number (two bytes, big
  // end first); the storage after it holds `stale`, as an earlier game leaves it.
  void make_image(uint32_t size, uint8_t model = MODEL_SMS_II, int64_t crc = -1, uint8_t stale = 0) {
    machine_model = model;
    std::memset(cart16.rom_image, stale, 0x500000);
    std::memset(cart16.rom_image, 0, size);
    for (uint32_t p = 0; p * 1024 < size; ++p) {
      cart16.rom_image[p * 1024] = uint8_t(p >> 8);
      cart16.rom_image[p * 1024 + 1] = uint8_t(p);
    }
    cart16.image_size = size;
    if (crc >= 0) force_crc(cart16.rom_image, size, uint32_t(crc));
    cart8_setup();
    cart8_restart();
  }

  static uint32_t read(uint32_t a) { return z80_load_byte(a); }
  static void write(uint32_t a, uint32_t v) { z80_store_byte(a, v); }
  // The image's 1 KB page shown at Z80 address a (by its tag), or -1 outside the image.
  static int page_at(uint32_t a) {
    const uint8_t* p = z80_fetch_pages[a >> 10];
    if (p < cart16.rom_image || p >= cart16.rom_image + cart16.image_size) return -1;
    return (p[0] << 8) | p[1];
  }
  static int bank16_at(uint32_t a) { return page_at(a) < 0 ? -1 : page_at(a) / 16; }

  static bool in(const uint8_t* p, const uint8_t* base, size_t size) { return p >= base && p + 1024 <= base + size; }
  // Every page points into the image's whole pages, RAM or the dummy pages.
  static bool pages_in_bounds(uint32_t page_bytes) {
    const uint8_t* rom = cart8_current.rom_base;
    const size_t rom_span = size_t(cart8_current.page_count) * page_bytes;
    for (int i = 0; i < 64; ++i) {
      for (const uint8_t* p : {z80_fetch_pages[i], z80_store_pages[i]}) {
        if (in(p, rom, rom_span < 0xC000 ? 0xC000 : rom_span)) continue;
        if (in(p, system_ram, sizeof system_ram)) continue;
        if (cartram.data && in(p, cartram.data, CARTRAM_SIZE)) continue;
        if (in(p, cart16.rom_image + CART_DUMMY_PAGES, 0x800)) continue;
        return false;
      }
    }
    return true;
  }
};

TEST_F(Cart8, MapperKindAndPagesBySize) {
  struct {
    uint32_t size;
    uint8_t kind, pages;
  } rows[] = {{49152, 0x00, 48}, {49153, 0x10, 4}, {0x8000, 0x00, 32}, {0x80000, 0x10, 32}, {0x400000, 0x10, 255}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    make_image(r.size);
    EXPECT_EQ(cart8_game_slot.mapper_kind, r.kind);
    EXPECT_EQ(cart8_game_slot.page_count, r.pages);
    EXPECT_EQ(cartram.enabled, 1);
    EXPECT_EQ(cart8_region_lookup(), REGION_USA);
  }
  machine_model = MODEL_MARK_III;
  EXPECT_EQ(cart8_region_lookup(), REGION_JAPAN_NTSC);
}

TEST_F(Cart8, TableRowsChooseBoardModelDevicesAndFmUnit) {
  struct {
    uint32_t crc;
    uint8_t choice, kind, model, port, fm;
    int32_t gun_dx;
  } rows[] = {
      {0x9FA727A0, 0, 0x16, MODEL_GG_SMS, PORT_GAMEPAD, 2, 20},          // row 18
      {0x9FA727A0, MODEL_GG, 0x16, MODEL_GG_SMS, PORT_GAMEPAD, 2, 20},   // "game gear" takes 0x41
      {0x9FA727A0, MODEL_SMS, 0x16, MODEL_SMS_II, PORT_GAMEPAD, 2, 20},  // other choices keep the model
      {0x0CB7E21F, 0, 0x10, MODEL_SMS_II, PORT_SPORTS_PAD, 2, 20},       // row 133
      {0x47FA618D, 0, 0x10, MODEL_MD_SMS, PORT_GAMEPAD, 3, 20},          // row 0: the FM unit
      {0x5359762D, 0, 0x10, MODEL_SMS_II, PORT_LIGHT_PHASER, 2, 16},     // a narrow-aim Light Phaser game
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.crc);
    SetUp();
    controller_inputs.port_device[0] = PORT_MOUSE;
    user_settings.model_choice = r.choice;
    make_image(0x20000, MODEL_SMS_II, r.crc);
    EXPECT_EQ(cart8_game_slot.mapper_kind, r.kind);
    EXPECT_EQ(machine_model, r.model);
    EXPECT_EQ(controller_inputs.port_device[0], r.port);
    EXPECT_EQ(controller_inputs.port_device[1], r.port);
    EXPECT_EQ(saved_port_device[0], PORT_MOUSE);  // the user's choice, for the next load
    EXPECT_EQ(user_settings.sms_fm_unit, r.fm);
    EXPECT_EQ(controller_inputs.gun_dx, r.gun_dx);
  }
  // Auto FM: 3 on a Japanese Master System, 2 elsewhere.
  SetUp();
  console_region = REGION_JAPAN_NTSC;
  make_image(0x8000, MODEL_SMS);
  EXPECT_EQ(user_settings.sms_fm_unit, 3);
  SetUp();
  console_region = REGION_JAPAN_NTSC;
  make_image(0x8000, MODEL_GG);
  EXPECT_EQ(user_settings.sms_fm_unit, 2);
}

TEST_F(Cart8, RegionOfTwoFmGamesFollowsTheFmOption) {
  make_image(0x8000, MODEL_SMS_II, 0x22CCA9BB);
  EXPECT_EQ(cart8_region_lookup(), REGION_JAPAN_NTSC);
  user_settings.sms_fm_unit = 0;
  EXPECT_EQ(cart8_region_lookup(), REGION_USA);
}

TEST_F(Cart8, SegaMapperControlRamAndBankShift) {
  make_image(0x80000);  // 32 banks
  EXPECT_EQ(io_chip_regs[14], 0xA8);
  EXPECT_EQ(system_ram[0], 0xA8);
  EXPECT_EQ(bank16_at(0x0400), 0);
  EXPECT_EQ(bank16_at(0x4000), 1);
  EXPECT_EQ(bank16_at(0x8000), 2);

  write(0xFFFF, 3);
  EXPECT_EQ(bank16_at(0x8000), 3);
  EXPECT_EQ(read(0xFFFF), 3u);
  EXPECT_EQ(read(0xDFFF), 3u);

  write(0xFFFC, 0x08);  // RAM bank 0 at 0x8000
  write(0x8005, 0x11);
  EXPECT_EQ(cartram.data[5], 0x11);
  write(0xFFFC, 0x0C);  // bank 1: buffer offset 16 KB
  write(0x8005, 0x22);
  EXPECT_EQ(cartram.data[0x4005], 0x22);
  write(0xFFFC, 0x00);  // the ROM of register 3 comes back, writes are dropped
  EXPECT_EQ(bank16_at(0x8000), 3);
  write(0x8005, 0x33);
  EXPECT_EQ(cartram.data[5], 0x11);
  write(0xFFFC, 0x10);  // 16 KB of cartridge RAM hide the work RAM
  write(0xC010, 0x44);
  EXPECT_EQ(cartram.data[0x10], 0x44);
  EXPECT_EQ(system_ram[0x10], 0x00);
  write(0xFFFC, 0x00);

  // Bank shift: control bits 0-1 = 1 raise the bank by 24 on kind 0x10 only.
  write(0xFFFC, 0x01);
  write(0xFFFE, 0);
  EXPECT_EQ(bank16_at(0x4000), 24);
  cart8_game_slot.mapper_kind = 0x11;
  cart8_restart();
  write(0xFFFC, 0x01);
  write(0xFFFE, 0);
  EXPECT_EQ(bank16_at(0x4000), 0);
}

TEST_F(Cart8, FirstKilobyteStaysOnBankZeroBut0x13And0x14) {
  for (uint8_t kind : {0x10, 0x11, 0x13, 0x14, 0x16}) {
    SCOPED_TRACE(kind);
    make_image(0x80000);
    cart8_game_slot.mapper_kind = kind;
    cart8_restart();
    cart8_page16k_map(1, 5);
    EXPECT_EQ(bank16_at(0x0400), 5);
    EXPECT_EQ(page_at(0x0000), (kind == 0x13 || kind == 0x14) ? 5 * 16 : 0);
  }
}

TEST_F(Cart8, BoardRegisterWrites) {
  // Kind 0x14: the 0xBFFF register adds register 1 bits 4-5.
  make_image(0x100000);  // 64 banks
  cart8_game_slot.mapper_kind = 0x14;
  cart8_restart();
  write(0x3FFE, 0x35);
  write(0xBFFF, 2);
  EXPECT_EQ(bank16_at(0x8000), (2 + 0x30) % 64);
  // Kind 0x13: registers at 0x0000, 0x4000, 0x8000; register 2 bit 7 maps 8 KB of RAM at 0xA000.
  cart8_game_slot.mapper_kind = 0x13;
  cart8_restart();
  write(0x8000, 7);
  write(0x4000, 0x86);
  EXPECT_EQ(bank16_at(0x4000), 6);
  EXPECT_EQ(bank16_at(0x8000), 7);
  write(0xA001, 0x5A);
  EXPECT_EQ(cartram.data[0x2001], 0x5A);
  write(0x4000, 0x06);
  EXPECT_EQ(page_at(0xA000), 7 * 16 + 8);
  // Kind 0x15: one register at 0xA000.
  cart8_game_slot.mapper_kind = 0x15;
  cart8_restart();
  write(0xA000, 9);
  EXPECT_EQ(bank16_at(0x8000), 9);
  // Kind 0x16: 0x4000 and 0x8000 select the pages there, and 0xFFFC-0xFFFF
  // work as on the Sega mapper.
  cart8_game_slot.mapper_kind = 0x16;
  cart8_restart();
  write(0x4000, 10);
  write(0x8000, 11);
  EXPECT_EQ(bank16_at(0x4000), 10);
  EXPECT_EQ(bank16_at(0x8000), 11);
  EXPECT_EQ(bank16_at(0x0400), 0);
  write(0xFFFD, 12);
  EXPECT_EQ(bank16_at(0x0400), 12);
  EXPECT_EQ(bank16_at(0x4000), 10);
  EXPECT_EQ(read(0xFFFD), 12u);
  write(0xFFFC, 0x08);
  write(0x8001, 0x6B);
  EXPECT_EQ(cartram.data[1], 0x6B);
}

// The boards without bank registers: their RAM where each puts it, with its
// mirror, and the image's first 48 KB around it.
TEST_F(Cart8, RamOfTheLinearBoards) {
  struct {
    uint8_t kind, model;
    uint32_t ram, mirror, apart, rom;  // a RAM byte, its mirror, a RAM byte apart from it, ROM beside
  } rows[] = {
      {0x02, MODEL_SG1000, 0x8010, 0xA010, 0xBFF0, 0x7C00},     // 8 KB at 0x8000-0xBFFF, mirrored once
      {0x03, MODEL_SG1000_II, 0x2010, 0x2010, 0x3FF0, 0x4000},  // 8 KB at 0x2000-0x3FFF
      {0x04, MODEL_SG1000, 0xC010, 0xE010, 0xC410, 0x1C00},     // 8 KB of work RAM, not the SG-1000's 1 KB
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.kind));
    make_image(0xC000, r.model);
    cart8_game_slot.mapper_kind = r.kind;
    cart8_restart();
    write(r.ram, 0x3C);
    write(r.apart, 0xC3);
    EXPECT_EQ(read(r.mirror), 0x3Cu);
    EXPECT_EQ(read(r.apart), 0xC3u);
    write(r.rom + 2, 0x99);
    EXPECT_EQ(page_at(r.rom), int(r.rom >> 10));  // ROM stays ROM
    EXPECT_EQ(read(r.rom + 2), 0x00u);
  }
}

TEST_F(Cart8, EightKilobyteWindowsAndBitReversal) {
  make_image(0x40000);  // 32 pages of 8 KB
  cart8_game_slot.mapper_kind = 0x20;
  cart8_game_slot.page_count = 32;
  cart8_restart();
  cart8_current.rom_base[0x01 * 0x2000 + 5] = 0x01;  // bank 0x81 mod 32
  write(0x4000, 0x81);
  EXPECT_EQ(page_at(0x4000), 8);
  EXPECT_EQ(read(0x4005), 0x80u);  // reversed
  write(0x4000, 0x01);
  EXPECT_EQ(read(0x4005), 0x01u);
  write(0xFFFE, 0x40);  // one 16 KB page: registers 2 and 3 = 0x80, 0x81
  EXPECT_EQ(cart8_game_slot.bank_regs[2], 0x80);
  EXPECT_EQ(cart8_game_slot.bank_regs[3], 0x81);
  EXPECT_EQ(page_at(0x4000), 0);
  EXPECT_EQ(page_at(0x6000), 8);
  EXPECT_EQ(read(0xFFFE), 0x40u);  // the plain write as well
  write(0xFFFF, 0x02);             // the same pair for 0x8000-0xBFFF: registers 0 and 1
  EXPECT_EQ(cart8_game_slot.bank_regs[0], 0x04);
  EXPECT_EQ(cart8_game_slot.bank_regs[1], 0x05);
  EXPECT_EQ(page_at(0x8000), 4 * 8);
  EXPECT_EQ(page_at(0xA000), 5 * 8);
  EXPECT_EQ(read(0xFFFF), 0x02u);

  // Kind 0x21: registers at 0x0000-0x0003, register a to window a.
  cart8_game_slot.mapper_kind = 0x21;
  cart8_restart();
  write(0x0001, 3);
  EXPECT_EQ(page_at(0xA000), 3 * 8);
}

TEST_F(Cart8, FixedFirstPageOfKind0x22StaysInsideAShortImage) {
  make_image(0x10000, MODEL_SMS_II, 0xE316C06D);  // row 11: kind 0x22, a 64 KB image
  ASSERT_EQ(cart8_game_slot.mapper_kind, 0x22);
  EXPECT_EQ(page_at(0x0000), (15 % 8) * 8);
  make_image(0x20000, MODEL_SMS_II, 0xE316C06D);
  EXPECT_EQ(page_at(0x0000), 15 * 8);
}

TEST_F(Cart8, EepromAndGraphicBoardPorts) {
  make_image(0x20000);
  cart8_game_slot.mapper_kind = 0x12;
  cart8_restart();
  write(0xFFFC, 0x88);  // reset: the port stays off
  EXPECT_EQ(uwire_state.port_on, 0);
  write(0xFFFC, 0x08);
  EXPECT_EQ(read(0x8000), 0x03u);  // data-out 1, bit 1 set, chip select low
  write(0xFFFE, 3);
  EXPECT_EQ(bank16_at(0x4000), 3);

  make_image(0x8000, MODEL_SMS_II, 0xDD4A661B);  // row 40: the graphic board
  ASSERT_EQ(cart8_game_slot.mapper_kind, 0x01);
  EXPECT_TRUE(cart16.features & feature_graphic_board);
  controller_inputs.axes[0][1] = 0x42;
  write(0x6000, 0);                // selects Y, busy
  EXPECT_EQ(read(0x8000), 0x81u);  // busy and pen up (B released)
  EXPECT_EQ(read(0x8000), 0x01u);
  EXPECT_EQ(read(0xA000), 0x42u);
}

TEST_F(Cart8, SlotSwitchMovesTheGameIntoTheBiosSlot) {
  make_image(0x20000);
  write(0xFFFF, 5);
  cart8_slot_select(static_cast<uint8_t>(~0xE0));  // cartridge off, BIOS on
  EXPECT_EQ(cart8_bios_slot.page_count, 8);
  EXPECT_EQ(cart8_game_slot.page_count, 0);
  cart8_slot_select(static_cast<uint8_t>(~0xE0));  // BIOS only: the copy, same registers
  EXPECT_EQ(cart8_current.rom_base, cart16.rom_image + CART_BIOS8_IMAGE);
  EXPECT_EQ(z80_fetch_pages[32], cart16.rom_image + CART_BIOS8_IMAGE + 5 * 0x4000);
  cart8_slot_select(static_cast<uint8_t>(~0xA8));  // cartridge only: nothing there
  EXPECT_EQ(read(0x0000), 0xFFu);
  EXPECT_EQ(read(0x8000), 0xFFu);

  // The memory-control port makes the same switch from the byte written
  // (enable bits active low) and keeps the byte.
  make_image(0x20000);
  io_sms_control_write(0xE0, 0, 0);
  EXPECT_EQ(cart8_bios_slot.page_count, 8);
  EXPECT_EQ(cart8_game_slot.page_count, 0);
  io_sms_control_write(0xA8, 0, 0);
  EXPECT_EQ(io_chip_regs[IO_REG_MEMORY_CTRL], 0xA8);
  EXPECT_EQ(read(0x0000), 0xFFu);
}

// No register value of any kind, nor any bank byte a save state brings,
// points a page outside the image's whole pages or the RAM.
TEST_F(Cart8, NoRegisterValueReachesPastTheImage) {
  struct {
    uint8_t kind;
    uint32_t page_bytes;
    std::vector<uint32_t> registers;
  } kinds[] = {
      {0x10, 0x4000, {0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF}},
      {0x13, 0x4000, {0x0000, 0x4000, 0x8000}},
      {0x14, 0x4000, {0x3FFE, 0x7FFF, 0xBFFF}},
      {0x15, 0x4000, {0xA000}},
      {0x16, 0x4000, {0x4000, 0x8000, 0xFFFC, 0xFFFF}},
      {0x20, 0x2000, {0x4000, 0x6000, 0x8000, 0xA000, 0xFFFE, 0xFFFF}},
      {0x21, 0x2000, {0x0000, 0x0001, 0x0002, 0x0003}},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    make_image(0x14000 + 0x800);  // five and a half 16 KB pages
    cart8_game_slot.mapper_kind = k.kind;
    cart8_game_slot.page_count = uint8_t((cart16.image_size + k.page_bytes - 1) / k.page_bytes);
    for (uint8_t v : {0x00, 0x05, 0x06, 0x7F, 0x80, 0xFF}) {
      cart8_restart();
      for (uint32_t a : k.registers) write(a, v);
      ASSERT_TRUE(pages_in_bounds(k.page_bytes)) << int(v);
      std::memset(cart8_current.bank_regs_ptr, v, 4);
      cart8_slot_select(0xFF);
      ASSERT_TRUE(pages_in_bounds(k.page_bytes)) << int(v);
    }
  }
}

// Where the pages reach past a short image they show the image again, the
// same whatever an earlier game left in the storage, in the BIOS slot's copy too.
TEST_F(Cart8, PagesPastAShortImageRepeatIt) {
  struct {
    uint32_t size, bank, address, image_offset;
  } rows[] = {
      {0x8000, 0, 0x8000, 0x0000},   // 32 KB without mapper: 0x8000-0xBFFF repeats 0x0000-0x3FFF
      {0x4000, 0, 0xBC00, 0x3C00},   // 16 KB: three copies
      {0x12000, 4, 0xA000, 0x0000},  // 72 KB, the Sega mapper's last bank: 8 KB of image, then its start
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + " at " + std::to_string(r.address));
    for (uint8_t stale : {0x00, 0x5A}) {
      make_image(r.size, MODEL_SMS_II, -1, stale);
      cart16.rom_image[r.image_offset + 2] = 0xC9;
      cart8_setup();
      cart8_restart();
      write(0xFFFF, r.bank);
      EXPECT_EQ(page_at(r.address), -1);  // outside the image...
      EXPECT_EQ(read(r.address), uint32_t(r.image_offset >> 18));
      EXPECT_EQ(read(r.address + 1), uint32_t((r.image_offset >> 10) & 0xFF));
      EXPECT_EQ(read(r.address + 2), 0xC9u);  // ...showing the image's bytes
      cart8_slot_select(static_cast<uint8_t>(~0xE0));
      cart8_slot_select(static_cast<uint8_t>(~0xE0));  // the copy in the BIOS slot
      EXPECT_EQ(read(r.address + 2), 0xC9u);
    }
  }
}

TEST_F(Cart8, WorkRamMirrorsByModel) {
  struct {
    uint8_t model;
    uint32_t mirror;
  } rows[] = {{MODEL_SG1000, 0x400}, {MODEL_SG1000_II, 0x800}, {MODEL_SMS_II, 0x2000}, {MODEL_GG, 0x2000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.model));
    make_image(0x8000, r.model);
    write(0xC000, 0x77);
    EXPECT_EQ(read(0xC000 + r.mirror), 0x77u);
    if (r.mirror < 0x2000) {
      EXPECT_NE(read(0xC000 + r.mirror / 2), 0x77u);
    }
  }
}

// An image reaching into the backup buffer's place offers the host nothing,
// and its cartridge RAM still works.
TEST_F(Cart8, ImageOverEightMegabytesExportsNoBuffer) {
  make_image(0x800001);
  EXPECT_EQ(cartram.enabled, 0);
  EXPECT_EQ(cartram_host_data(), nullptr);
  write(0xFFFC, 0x08);
  write(0x8000, 0x12);
  EXPECT_EQ(read(0x8000), 0x12u);
  ASSERT_TRUE(pages_in_bounds(0x4000));
}

}  // namespace
