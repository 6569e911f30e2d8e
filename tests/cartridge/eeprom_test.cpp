// The three serial EEPROMs, bit by bit through the lines the game drives.
#include "cartridge/eeprom.h"

#include <cstring>
#include <initializer_list>

#include "console/md_bus_fixture.h"

using namespace md_bus;

namespace {

// Drives an I2C chip through the 68000 map with the line addresses and bits
// of its type, as a game does.
class I2c : public Fixture {
 protected:
  void fit(const char* product, uint32_t size = 0x100000) {
    SetUp();
    std::strcpy(game_header.product_code, product);
    load(size);
    ASSERT_EQ(cartram.kind, CARTRAM_KIND_I2C);
    t = i2cmem_state.type;
  }

  // One write of both levels; chips whose SDA and SCL share an address take
  // them in one byte, the others in two writes (SDA first).
  void lines(unsigned sda, unsigned scl) {
    if (t.sda_in_addr == t.scl_addr) {
      wr8(t.sda_in_addr, (sda << t.sda_in_bit) | (scl << t.scl_bit));
      return;
    }
    wr8(t.sda_in_addr, sda << t.sda_in_bit);
    wr8(t.scl_addr, scl << t.scl_bit);
  }
  void start() {
    lines(1, 1);
    lines(0, 1);
    lines(0, 0);
  }
  void stop() {
    lines(0, 0);
    lines(0, 1);
    lines(1, 1);
  }
  void bit(unsigned b) {
    lines(b, 0);
    lines(b, 1);
    lines(b, 0);
  }
  unsigned sda_out() { return (rd8(t.sda_out_addr) >> t.sda_out_bit) & 1; }
  // Eight bits MSB first, then the acknowledge clock; returns the chip's ack.
  unsigned send(uint8_t v) {
    for (int i = 7; i >= 0; --i) bit((v >> i) & 1);
    lines(1, 0);
    const unsigned ack = sda_out();
    lines(1, 1);
    lines(1, 0);
    return ack;
  }
  // Eight bits as the chip presents them, then the master's ack (0) or nack (1).
  uint8_t receive(unsigned nack) {
    uint8_t v = 0;
    lines(1, 0);
    for (int i = 0; i < 8; ++i) {
      v = uint8_t(v << 1 | sda_out());
      lines(1, 1);
      lines(1, 0);
    }
    bit(nack);
    return v;
  }

  i2cmem_type t{};
};

TEST_F(I2c, SevenBitWriteThenReadBack) {
  fit("T-50176");  // EA wiring: SDA bit 7, SCL bit 6 of 0x200001
  start();
  EXPECT_EQ(send(uint8_t(0x15 << 1 | 0)), 0u);
  EXPECT_EQ(send(0xC3), 0u);
  EXPECT_EQ(send(0x5A), 0u);  // the next cell of the page
  stop();
  EXPECT_EQ(cartram.data[0x15], 0xC3);
  EXPECT_EQ(cartram.data[0x16], 0x5A);
  EXPECT_EQ(cartram.data[0x14], 0xFF);

  start();
  send(uint8_t(0x15 << 1 | 1));
  EXPECT_EQ(receive(0), 0xC3);
  EXPECT_EQ(receive(1), 0x5A);
  stop();

  // A write past the chip's last cell wraps to its first.
  start();
  send(uint8_t(0x7F << 1));
  send(0x11);
  send(0x22);
  stop();
  EXPECT_EQ(cartram.data[0x7F], 0x11);
  EXPECT_EQ(cartram.data[0x00], 0x22);
  EXPECT_EQ(cartram.data[0x80], 0xFF);
}

TEST_F(I2c, ReadsAtTheLastBitAdvanceTheAddress) {
  fit("T-50176");
  cartram.data[0x20] = 0x80;
  cartram.data[0x21] = 0x01;
  cartram.data[0x22] = 0x7E;
  start();
  send(uint8_t(0x20 << 1 | 1));
  lines(1, 0);
  for (int i = 0; i < 7; ++i) {
    lines(1, 1);
    lines(1, 0);
  }
  // cycles is 8: each read presents bit 0 of the current cell and steps on.
  EXPECT_EQ(sda_out(), 0u);  // 0x80 bit 0
  EXPECT_EQ(sda_out(), 1u);  // 0x01 bit 0
  lines(1, 1);
  lines(1, 0);
  bit(0);
  EXPECT_EQ(receive(1), 0x7E);
  stop();
}

TEST_F(I2c, NoAcknowledgeParksTheChipUntilStop) {
  fit("T-50176");
  cartram.data[0x05] = 0x99;
  start();
  send(uint8_t(0x05 << 1 | 1));
  receive(1);
  EXPECT_EQ(i2cmem_state.bus_state, 1u);
  // A new START is not seen; the write goes nowhere.
  start();
  send(uint8_t(0x05 << 1));
  send(0x00);
  EXPECT_EQ(cartram.data[0x05], 0x99);
  stop();
  EXPECT_EQ(i2cmem_state.bus_state, 0u);
  start();
  send(uint8_t(0x05 << 1));
  send(0x00);
  stop();
  EXPECT_EQ(cartram.data[0x05], 0x00);
}

TEST_F(I2c, DeviceSelectExtendsTheIndexOfASmallChip) {
  fit("T-081326");  // 256 bytes, 8 address bits, SDA in bit 0 and out bit 1, SCL bit 1
  for (uint8_t device : {0, 5}) {
    start();
    send(uint8_t(0xA0 | device << 1));
    send(0x42);
    send(uint8_t(0x10 + device));
    stop();
  }
  EXPECT_EQ(cartram.data[0x042], 0x10);
  EXPECT_EQ(cartram.data[0x542], 0x15);
  start();
  send(0xA0 | 5 << 1);
  send(0x42);
  start();
  send(0xA1 | 5 << 1);
  EXPECT_EQ(receive(1), 0x15);
  stop();
}

TEST_F(I2c, SixteenBitAddressesWrapAtTheChipSize) {
  fit("T-81576");  // 8 KB; SCL at 0x200000, SDA at 0x200001, bit 0
  start();
  send(0xA0);
  send(0xE1);  // bits 15-13 lie above the chip
  send(0x23);
  send(0x6C);
  stop();
  EXPECT_EQ(cartram.data[0x0123], 0x6C);
  // Reads wrap modulo the size, and word reads see SDA out at its bit.
  cartram.data[0x1FFF] = 0xA5;
  cartram.data[0x0000] = 0x3C;
  start();
  send(0xA0);
  send(0x1F);
  send(0xFF);
  start();
  send(0xA1);
  EXPECT_EQ(receive(0), 0xA5);
  lines(1, 0);
  EXPECT_EQ(rd16(0x200000) & 1, 0u);  // 0x3C bit 7
  EXPECT_EQ(receive(1), 0x3C);
  stop();
}

TEST_F(I2c, HeaderDeclaredEepromGetsTheDefaultType) {
  SetUp();
  poke_image(0x1B0, 'R');
  poke_image(0x1B1, 'A');
  poke_image(0x1B2, 0xE8);
  put_long(0x1B4, 0x200001);
  put_long(0x1B8, 0x200001);
  cart16.image_size = 0x80000;
  fill_image(0x1B0);
  load(0x80000, true);
  EXPECT_EQ(cartram.kind, CARTRAM_KIND_I2C);
  EXPECT_EQ(cartram.enabled, 1);
  EXPECT_EQ(i2cmem_state.type.sda_out_bit, 7);
  EXPECT_EQ(cpu68k_main.map[0x20].on_write8, i2cmem_port_write8);
  EXPECT_EQ(z80_window_map[0x20].on_read8, i2cmem_port_read8);
  // Battery RAM stays battery RAM.
  SetUp();
  load(0x80000);
  EXPECT_EQ(cartram.kind, CARTRAM_KIND_RAM);
  EXPECT_EQ(cpu68k_main.map[0x20].on_write8, cartram_write8);
}

TEST_F(I2c, ImageWithoutBackupBufferGetsNoChip) {
  SetUp();
  std::strcpy(game_header.product_code, "T-50176");
  load(0x800002);
  EXPECT_EQ(cartram.data, nullptr);
  EXPECT_EQ(cartram.kind, CARTRAM_KIND_RAM);
  EXPECT_NE(cpu68k_main.map[0x20].on_write8, i2cmem_port_write8);
}

// --- SPI, through the T-5740 board's register ------------------------------------

class Spi : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    std::strcpy(game_header.product_code, "T-5740");
    load(0x100000);
  }
  static constexpr uint32_t LINES = 0xA13009;
  enum : uint8_t { SI = 1, SCK = 2, HOLD = 4, CS = 8 };
  void io(uint8_t v) { bus68k_io_write8(LINES, v); }
  unsigned so() { return bus68k_io_read8(0xA13001) & 1; }
  void select() {
    io(HOLD | CS);
    io(HOLD);
  }
  void deselect() { io(HOLD | CS); }
  uint8_t shift(uint8_t v) {
    uint8_t in = 0;
    for (int i = 7; i >= 0; --i) {
      const uint8_t b = (v >> i) & 1;
      io(HOLD | b);
      io(HOLD | b | SCK);
      in = uint8_t(in << 1 | so());
    }
    io(HOLD);
    return in;
  }
  void command(std::initializer_list<uint8_t> bytes) {
    select();
    for (uint8_t b : bytes) shift(b);
    deselect();
  }
};

TEST_F(Spi, WriteNeedsTheLatchAndReadsBack) {
  EXPECT_EQ(cartram.kind, CARTRAM_KIND_SPI);
  EXPECT_EQ(cartram.enabled, 1);
  command({2, 0x12, 0x34, 0x77});  // no write enable: dropped
  EXPECT_EQ(cartram.data[0x1234], 0xFF);
  command({6});
  command({2, 0x12, 0x34, 0x77, 0x88});
  EXPECT_EQ(cartram.data[0x1234], 0x77);
  EXPECT_EQ(cartram.data[0x1235], 0x88);
  select();
  shift(3);
  shift(0x12);
  shift(0x34);
  EXPECT_EQ(shift(0), 0x77);
  EXPECT_EQ(shift(0), 0x88);
  deselect();
  select();
  shift(5);
  EXPECT_EQ(shift(0), 0x02);  // the latch stays set after a write
  deselect();
}

TEST_F(Spi, BlockProtectAndPageWrap) {
  command({6});
  command({1, 0x08});  // protect 2: 0x8000 and up
  command({6});
  command({2, 0x80, 0x00, 0x11});
  command({6});
  command({2, 0x7F, 0xFF, 0x22});
  EXPECT_EQ(cartram.data[0x8000], 0xFF);
  EXPECT_EQ(cartram.data[0x7FFF], 0x22);

  command({6});
  command({1, 0x00});
  command({6});
  select();
  for (uint8_t b : {2, 0x01, 0x00}) shift(b);
  for (int i = 0; i < 130; ++i) shift(uint8_t(i));
  deselect();
  EXPECT_EQ(cartram.data[0x0100], 128);  // bytes 128 and 129 wrapped onto the page start
  EXPECT_EQ(cartram.data[0x0101], 129);
  EXPECT_EQ(cartram.data[0x0102], 2);
  EXPECT_EQ(cartram.data[0x017F], 127);
  EXPECT_EQ(cartram.data[0x0180], 0xFF);
}

TEST_F(Spi, HoldLowStillRecordsTheClock) {
  command({6});
  select();
  io(0);         // HOLD low
  io(SCK | SI);  // a rising edge under HOLD
  io(HOLD | SCK | SI);
  io(HOLD);
  EXPECT_EQ(spimem_state.cycles, 0u);
  EXPECT_EQ(spimem_state.opcode, 0);
  deselect();
}

// --- Microwire ---------------------------------------------------------------------

class Uwire : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    machine_model = MODEL_SMS;
    cart16.image_size = 0x8000;
    cartram_setup();
    cartram.enabled = 1;
    uwire_eeprom_reset();
  }
  enum : uint8_t { DI = 1, CLK = 2, CS = 4 };
  void clock_bit(unsigned b) {
    uwire_eeprom_clock(uint8_t(CS | b));
    uwire_eeprom_clock(uint8_t(CS | CLK | b));
  }
  void cycle_cs() {
    uwire_eeprom_clock(0);
    uwire_eeprom_clock(CS);
  }
  void command(uint8_t op) {
    cycle_cs();
    clock_bit(1);  // start bit
    for (int i = 7; i >= 0; --i) clock_bit((op >> i) & 1);
  }
};

TEST_F(Uwire, EnableThenWriteWordFive) {
  EXPECT_EQ(cartram.kind, CARTRAM_KIND_MICROWIRE);
  EXPECT_EQ(uwire_state.data_out, 1);
  command(0x45);  // write before enabling: dropped
  for (int i = 15; i >= 0; --i) clock_bit((0xBEEF >> i) & 1);
  EXPECT_EQ(cartram.data[10], 0xFF);

  command(0x30);
  command(0x45);
  for (int i = 15; i >= 0; --i) clock_bit((0xBEEF >> i) & 1);
  EXPECT_EQ(cartram.data[10], 0xEF);
  EXPECT_EQ(cartram.data[11], 0xBE);

  // A read gives the dummy 0, then bit 15 at the first rising clock, and
  // goes on into the next word.
  cartram.data[12] = 0x34;
  cartram.data[13] = 0x12;
  command(0x85);
  EXPECT_EQ(uwire_state.data_out, 0);
  uint32_t got = 0;
  for (int i = 0; i < 32; ++i) {
    clock_bit(0);
    got = got << 1 | uwire_state.data_out;
  }
  EXPECT_EQ(got, 0xBEEF1234u);

  command(0xC5);  // erase
  EXPECT_EQ(cartram.data[10], 0xFF);
  EXPECT_EQ(cartram.data[11], 0xFF);
  command(0x00);  // writes off again
  command(0x20);  // erase all: refused
  EXPECT_EQ(cartram.data[12], 0x34);
  // A falling CS readies the chip.
  uwire_eeprom_clock(0);
  EXPECT_EQ(uwire_state.data_out, 1);
  EXPECT_EQ(uwire_state.bus_state, 1u);
}

}  // namespace
