/*
 * Emulates three kinds of serial EEPROM bit by bit, with their contents in cartram.data. For I2C,
 * i2cmem_setup picks the wiring and installs port handlers; a write to a line address updates SDA
 * and SCL and steps i2cmem_clock once, and reads of the data line go through i2cmem_read_sda. The
 * SPI and Microwire chips take all their lines in one byte and shift on rising clock edges while
 * selected. Each machine keeps the previous levels in its state record to find edges, so line
 * writes must arrive in bus order.
 */
#include "cartridge/eeprom.h"

#include <cstring>
#include <initializer_list>

#include "cartridge/cart16.h"
#include "cartridge/cartram.h"
#include "console/game_load.h"
#include "cpu68k/cpu68k.h"

constinit i2cmem_record i2cmem_state{};
constinit spimem_record spimem_state{};
constinit uwire_record uwire_state{};

// --- I2C -----------------------------------------------------------------------------

namespace {

i2cmem_record& i2c = i2cmem_state;

struct i2c_board_row {
  const char* product_id;
  uint16_t checksum;  // 0: any
  i2cmem_type type;
};

// Takes each line as an address and bit pair and regroups them into the field order of
// i2cmem_type. The size mask also serves as the page-write mask, so a sequential write wraps at
// the end of the chip, not at a smaller page.
constexpr i2cmem_type type(uint8_t bits, uint16_t size_mask, uint32_t sda_in, uint8_t sda_in_bit, uint32_t sda_out,
                           uint8_t sda_out_bit, uint32_t scl, uint8_t scl_bit) {
  return {bits, size_mask, size_mask, sda_in, sda_out, scl, sda_in_bit, sda_out_bit, scl_bit};
}

// The Sega, EA/Acclaim and Codemasters wirings.
constexpr i2cmem_type SEGA_7BIT = type(7, 0x7F, 0x200001, 0, 0x200001, 0, 0x200001, 1);
constexpr i2cmem_type EA_7BIT = type(7, 0x7F, 0x200001, 7, 0x200001, 7, 0x200001, 6);
constexpr i2cmem_type ACCLAIM_256 = type(8, 0xFF, 0x200001, 0, 0x200001, 1, 0x200001, 1);

// SCL sits on the even address and SDA on the odd one, so a single word write to 0x200000 drives
// both: bit 8 is SCL and bit 0 is SDA.
constexpr i2cmem_type acclaim(uint8_t bits, uint16_t size_mask) {
  return type(bits, size_mask, 0x200001, 0, 0x200001, 0, 0x200000, 0);
}
// Data comes back in slot 0x38 while both driven lines are in slot 0x30, which is why i2cmem_setup
// installs its handlers by line address.
constexpr i2cmem_type codemasters(uint8_t bits, uint16_t size_mask) {
  return type(bits, size_mask, 0x300000, 0, 0x380001, 7, 0x300000, 1);
}

// Searched from the top, and the first row that fits wins. The product id may stand anywhere in
// the header's code; the checksum tells apart rows that share an id, such as the two with
// 00000000-00.
constexpr i2c_board_row i2c_board_table[] = {
    {"T-081326", 0, ACCLAIM_256},
    {"T-81033", 0, ACCLAIM_256},
    {"T-081276", 0, acclaim(8, 0x00FF)},
    {"T-81406", 0, acclaim(8, 0x01FF)},
    {"T-081586", 0, acclaim(8, 0x07FF)},
    {"T-81576", 0, acclaim(16, 0x1FFF)},
    {"T-81476", 0, acclaim(16, 0x1FFF)},
    {"T-50176", 0, EA_7BIT},
    {"T-50396", 0, EA_7BIT},
    {"T-50446", 0, EA_7BIT},
    {"T-50516", 0, EA_7BIT},
    {"T-50606", 0, EA_7BIT},
    {"T-12046", 0xAD23, SEGA_7BIT},
    {"T-12053", 0xEA80, SEGA_7BIT},
    {"MK-1215", 0, SEGA_7BIT},
    {"MK-1228", 0, SEGA_7BIT},
    {"G-5538", 0, SEGA_7BIT},
    {"PR-1993", 0, SEGA_7BIT},
    {"G-4060", 0, SEGA_7BIT},
    {"00001211-00", 0, SEGA_7BIT},
    {"00004076-00", 0, SEGA_7BIT},
    {"G-4524", 0, SEGA_7BIT},
    {"00054503-00", 0, SEGA_7BIT},
    {"T-120106", 0, codemasters(8, 0x03FF)},
    {"00000000-00", 0xCEE0, codemasters(8, 0x03FF)},
    {"T-120096", 0, codemasters(8, 0x07FF)},
    {"00000000-00", 0x2C41, codemasters(8, 0x07FF)},
    {"T-120146-50", 0, codemasters(16, 0x1FFF)},
};
static_assert(sizeof i2c_board_table / sizeof i2c_board_table[0] == 28);
constexpr i2cmem_type I2C_DEFAULT_TYPE = EA_7BIT;

// The device-select bits extend the word address upwards: with slave_mask 0x0100 and word_address
// 0x20 the cell is data[0x120]. cartram.data must be set.
inline uint8_t& cell() { return cartram.data[(i2c.slave_mask | i2c.word_address) & 0xFFFF]; }

inline void cell_bit(unsigned bit, unsigned value) {
  uint8_t& c = cell();
  c = uint8_t(value ? (c | (1u << bit)) : (c & ~(1u << bit)));
}

inline void word_address_bit(unsigned bit, unsigned value) {
  i2c.word_address = uint16_t(value ? (i2c.word_address | (1u << bit)) : (i2c.word_address & ~(1u << bit)));
}

}  // namespace

// SDA falling while SCL is high before and after the write is a START; SDA rising under the same
// condition is a STOP. Ordinary data bits change while SCL is low and match neither.
bool i2cmem_detect_start() { return i2c.old_scl && i2c.scl && i2c.old_sda && !i2c.sda; }
bool i2cmem_detect_stop() { return i2c.old_scl && i2c.scl && !i2c.old_sda && i2c.sda; }

// Compares the new levels with those of the previous step, handles START and STOP first, then
// advances the current state. Bits are taken on the falling clock edge, and cycles names the clock
// that is just ending.
void i2cmem_clock() {
  const i2cmem_type& t = i2c.type;
  const bool rising = !i2c.old_scl && i2c.scl;
  const bool falling = i2c.old_scl && !i2c.scl;
  // The write that lowers SCL may change SDA as well, so the new SDA level could already belong to
  // the next bit.
  const unsigned bit = i2c.old_sda;  // the level SDA had while the clock was high

  // A START also restarts a transfer that is under way. With 8 or 16 address bits word_address is
  // kept, so a master can write an address, send a second START and read from there.
  if (i2c.bus_state != 1 && i2cmem_detect_start()) {
    i2c.cycles = 0;
    i2c.slave_mask = 0;
    if (t.address_bits == 7) {
      i2c.word_address = 0;
      i2c.bus_state = 3;
    } else {
      i2c.bus_state = 2;
    }
  }
  if (i2cmem_detect_stop()) i2c.bus_state = 0;

  switch (i2c.bus_state) {
    case 2:
      // SCL is still high at the START, so its next fall carries no bit. Counting begins with the
      // first rise after it.
      if (rising && i2c.cycles == 0) i2c.cycles = 1;
      if (!falling || i2c.cycles == 0) break;
      if (i2c.cycles >= 5 && i2c.cycles <= 7) {
        // Chips above 256 bytes take their upper address bits from the device byte. With size_mask
        // 0x01FF, clock 7 gives 1 << 8 = 256, which fits, so that bit becomes address bit 8;
        // clocks 5 and 6 give 1024 and 512, which do not fit and go to slave_mask.
        if (t.address_bits == 8 && t.size_mask >= (1u << (15 - i2c.cycles))) word_address_bit(15 - i2c.cycles, bit);
        else if (bit) i2c.slave_mask = uint16_t(i2c.slave_mask | (1u << (7 - i2c.cycles)));
      } else if (i2c.cycles == 8) {
        i2c.rw = uint8_t(bit);
      } else if (i2c.cycles == 9) {
        if (t.address_bits == 16) {
          i2c.slave_mask = 0;
          i2c.bus_state = i2c.rw ? 7 : 4;
        } else {
          // The select bits were gathered in bits 0-2 and move to bits 8-10, just above an 8-bit
          // word address.
          i2c.slave_mask = uint16_t(i2c.slave_mask << 8);
          i2c.bus_state = i2c.rw ? 7 : 5;
        }
        // The fall that ends the acknowledge opens the next byte, so counting resumes at 1 and the
        // increment below is skipped.
        i2c.cycles = 1;
        break;
      }
      ++i2c.cycles;
      break;
    case 3:
      if (rising && i2c.cycles == 0) i2c.cycles = 1;
      if (!falling || i2c.cycles == 0) break;
      if (i2c.cycles <= 7) {
        // The address arrives highest bit first: clock 1 sets bit 6 and clock 7 sets bit 0. Only
        // set bits need storing because the START cleared word_address.
        if (bit) i2c.word_address = uint16_t(i2c.word_address | (1u << (7 - i2c.cycles)));
      } else if (i2c.cycles == 8) {
        i2c.rw = uint8_t(bit);
      } else {
        i2c.word_address &= t.size_mask;
        i2c.bus_state = i2c.rw ? 7 : 6;
        i2c.cycles = 1;
        break;
      }
      ++i2c.cycles;
      break;
    case 4:
    case 5: {
      if (!falling) break;
      if (i2c.cycles == 9) {
        if (i2c.bus_state == 5) i2c.word_address &= t.size_mask;
        i2c.bus_state = i2c.bus_state == 4 ? 5 : 6;
        i2c.cycles = 1;
        break;
      }
      // High byte: clocks 1-8 carry address bits 15-8; low byte: bits 7-0.
      const unsigned top = i2c.bus_state == 4 ? 16 : 8;
      // Address bits beyond the chip's size are dropped. With size_mask 0x1FFF, clock 3 of the
      // high byte tests 0x4000 > 0x2000 and is dropped, while clock 4 tests 0x2000 > 0x2000,
      // fails, and sets address bit 12.
      if ((1u << (top + 1 - i2c.cycles)) > uint32_t(t.size_mask) + 1) i2c.slave_mask = uint16_t(i2c.slave_mask >> 1);
      else word_address_bit(top - i2c.cycles, bit);
      ++i2c.cycles;
      break;
    }
    case 6:
      if (!falling) break;
      if (i2c.cycles == 9) {
        i2c.cycles = 1;
        break;
      }
      // Each bit goes straight into its cell, so a byte broken off by a STOP keeps the bits
      // already sent. The address moves on only after the eighth.
      cell_bit(8 - i2c.cycles, bit);
      if (i2c.cycles == 8)
        i2c.word_address =
            uint16_t((i2c.word_address & ~t.pagewrite_mask) | ((i2c.word_address + 1) & t.pagewrite_mask));
      ++i2c.cycles;
      break;
    case 7:
      if (!falling) break;
      if (i2c.cycles == 9) {
        i2c.cycles = 1;
        if (bit) i2c.bus_state = 1;  // no acknowledge: the master is done
        break;
      }
      ++i2c.cycles;
      break;
    default: break;
  }

  i2c.old_scl = i2c.scl;
  i2c.old_sda = i2c.sda;
}

// Gives what the master would see on the line: 0 during the chip's acknowledge, a cell bit during
// a data read, and otherwise the level it drove itself.
uint32_t i2cmem_read_sda() {
  const i2cmem_type& t = i2c.type;
  unsigned level = i2c.sda;
  if (i2c.bus_state >= 2 && i2c.bus_state <= 6 && i2c.cycles == 9) {
    level = 0;  // the chip's acknowledge
  } else if (i2c.bus_state == 7 && i2c.cycles >= 1 && i2c.cycles <= 8) {
    level = (cell() >> (8 - i2c.cycles)) & 1;
    // The address advances here and not in i2cmem_clock: it is the port read during clock 8 that
    // moves to the next byte, wrapping at the chip's size. The read therefore changes state.
    if (i2c.cycles == 8) i2c.word_address = uint16_t((i2c.word_address + 1) & t.size_mask);
  }
  return level << t.sda_out_bit;
}

namespace {

// What the slot shows at addresses that are no EEPROM line.
inline uint32_t slot_byte(uint32_t address) {
  // Slot memory has its bytes swapped within each word, hence the flipped lowest bit. A word needs
  // no such change and is copied as it stands.
  return cpu68k_main.map[(address >> 16) & 0xFF].host_mem[(address & 0xFFFF) ^ 1];
}
inline uint32_t slot_word(uint32_t address) {
  uint16_t w;
  std::memcpy(&w, cpu68k_main.map[(address >> 16) & 0xFF].host_mem + (address & 0xFFFE), 2);
  return w;
}

}  // namespace

uint32_t i2cmem_port_read8(uint32_t address) {
  address &= 0xFFFFFF;
  if (address == i2c.type.sda_out_addr) return i2cmem_read_sda();
  return slot_byte(address);
}

uint32_t i2cmem_port_read16(uint32_t address) {
  address &= 0xFFFFFF;
  // A word read covers an even and an odd address. A line on the even one appears in the high
  // byte, a line on the odd one in the low byte, and the other half reads as 0.
  if (address == i2c.type.sda_out_addr) return i2cmem_read_sda() << 8;
  if (address == (i2c.type.sda_out_addr ^ 1)) return i2cmem_read_sda();
  return slot_word(address);
}

void i2cmem_port_write8(uint32_t address, uint32_t data) {
  const i2cmem_type& t = i2c.type;
  address &= 0xFFFFFF;
  // Both lines can share one address, so both levels are taken before the single clock step.
  // Stepping after each would turn a write that lowers SDA and SCL together into a false START.
  bool line = false;
  if (address == t.sda_in_addr) {
    i2c.sda = uint8_t((data >> t.sda_in_bit) & 1);
    line = true;
  }
  if (address == t.scl_addr) {
    i2c.scl = uint8_t((data >> t.scl_bit) & 1);
    line = true;
  }
  if (line) i2cmem_clock();
}

void i2cmem_port_write16(uint32_t address, uint32_t data) {
  const i2cmem_type& t = i2c.type;
  address &= 0xFFFFFF;
  bool line = false;
  if (address == t.sda_in_addr) {
    // The even address is the high byte of the word, so its line bit lies 8 places higher; the odd
    // address uses the bit number unchanged.
    i2c.sda = uint8_t((data >> (t.sda_in_bit + 8)) & 1);
    line = true;
  } else if (address == (t.sda_in_addr ^ 1)) {
    i2c.sda = uint8_t((data >> t.sda_in_bit) & 1);
    line = true;
  }
  if (address == t.scl_addr) {
    i2c.scl = uint8_t((data >> (t.scl_bit + 8)) & 1);
    line = true;
  } else if (address == (t.scl_addr ^ 1)) {
    i2c.scl = uint8_t((data >> t.scl_bit) & 1);
    line = true;
  }
  if (line) i2cmem_clock();
}

// Looks for the board in the table first, then falls back on the header's declaration. When
// neither gives a chip, kind stays at plain RAM and no handlers are installed.
void i2cmem_setup() {
  i2c = i2cmem_record{};
  // Both lines idle high; starting the old levels at 1 too keeps the first write from showing a
  // false edge.
  i2c.sda = i2c.scl = i2c.old_sda = i2c.old_scl = 1;
  cartram.kind = CARTRAM_KIND_RAM;
  // Without a backup buffer (an image over 8 MB) no chip is fitted.
  if (!cartram.data) return;

  bool found = false;
  for (const i2c_board_row& row : i2c_board_table) {
    if (!std::strstr(game_header.product_code, row.product_id)) continue;
    if (row.checksum && row.checksum != game_header.computed_checksum) continue;
    i2c.type = row.type;
    // The header may have declared nothing or been switched off, so a match in the table enables
    // the memory itself.
    cartram.enabled = 1;
    found = true;
    break;
  }
  if (!found) {
    const bool eeprom_marked = cart16.rom_image[0x1B2 ^ 1] == 0xE8;
    // Without a table match, the header must declare backup memory and either carry the marker
    // byte or name a range too small for RAM, such as 0x200001 to 0x200001.
    if (!cartram.found || !(eeprom_marked || cartram.last_addr - cartram.first_addr < 2)) return;
    i2c.type = I2C_DEFAULT_TYPE;
  }
  cartram.kind = CARTRAM_KIND_I2C;

  for (uint32_t line : {i2c.type.sda_out_addr, i2c.type.sda_in_addr})
    cart16_slot_reads(line >> 16, i2cmem_port_read8, i2cmem_port_read16, i2cmem_port_read8);
  const uint32_t slot = i2c.type.scl_addr >> 16;
  cart16_slot_writes(slot, i2cmem_port_write8, i2cmem_port_write16, i2cmem_port_write8);
}

// --- SPI -------------------------------------------------------------------------------

namespace {

spimem_record& spi = spimem_state;

enum : uint8_t { SPI_WRSR = 1, SPI_WRITE = 2, SPI_READ = 3, SPI_WRDI = 4, SPI_RDSR = 5, SPI_WREN = 6 };
constexpr uint8_t SPI_WEL = 0x02;

// Without a buffer the cells read as erased, and the write path below drops its data.
inline uint8_t spi_cell_read(uint16_t address) { return cartram.data ? cartram.data[address] : 0xFF; }

// Block protect 0: all, 1: below 0xC000, 2: below 0x8000, 3: none.
inline bool spi_writable(uint16_t address) {
  static constexpr uint32_t limit[4] = {0x10000, 0xC000, 0x8000, 0};
  return address < limit[(spi.status >> 2) & 3];
}

}  // namespace

// Clears the status too, so a write enable command is needed before data can be stored. The cells
// are left alone.
void spimem_restart() {
  spi = spimem_record{};
  spi.so = 1;
  spi.bus_state = 1;
}

// HOLD low freezes the transfer, CS high abandons it, and otherwise a rising SCK moves one bit.
// Abandoning clears the opcode and counter but keeps the status, so a write enable lasts into the
// next command.
void spimem_lines_write(uint8_t lines) {
  const unsigned si = lines & 1, sck = (lines >> 1) & 1, hold = (lines >> 2) & 1, cs = (lines >> 3) & 1;
  if (!hold) {
    // held: nothing, but the line levels are still taken
  } else if (cs) {
    spi.cycles = 0;
    spi.so = 1;
    spi.opcode = 0;
    spi.bus_state = 1;
  } else if (sck && !spi.clk) {
    switch (spi.bus_state) {
      case 1:
        // The bit is added first and the value shifted only if more follow, so after the eighth
        // clock the byte is in place. This relies on the opcode being 0 at the start, which
        // deselecting ensures.
        spi.opcode = uint8_t(spi.opcode | si);
        if (++spi.cycles < 8) {
          spi.opcode = uint8_t(spi.opcode << 1);
          break;
        }
        spi.cycles = 0;
        switch (spi.opcode) {
          case SPI_WRSR:
            spi.buffer = 0;
            spi.bus_state = 3;
            break;
          case SPI_WRITE:
          case SPI_READ:
            spi.address = 0;
            spi.bus_state = 2;
            break;
          case SPI_WRDI:
            spi.status &= ~SPI_WEL;
            // State 0 ignores further clocks; the chip must be deselected before it takes another
            // opcode.
            spi.bus_state = 0;
            break;
          case SPI_RDSR:
            // A copy taken once: clocking past eight bits repeats the same status value.
            spi.buffer = spi.status;
            spi.bus_state = 4;
            break;
          case SPI_WREN:
            spi.status |= SPI_WEL;
            spi.bus_state = 0;
            break;
          default: spi.bus_state = 0; break;
        }
        break;
      case 2:
        spi.address = uint16_t(spi.address | si);
        if (++spi.cycles < 16) {
          spi.address = uint16_t(spi.address << 1);
          break;
        }
        spi.cycles = 0;
        if (spi.opcode == SPI_READ) {
          spi.buffer = spi_cell_read(spi.address);
          spi.bus_state = 4;
        } else {
          spi.buffer = 0;
          spi.bus_state = 3;
        }
        break;
      case 3:
        spi.buffer = uint8_t(spi.buffer | si);
        if (++spi.cycles < 8) {
          spi.buffer = uint8_t(spi.buffer << 1);
          break;
        }
        spi.cycles = 0;
        if (spi.opcode == SPI_WRSR) {
          // Only the block-protect bits are taken from the data: 0xFF written while the write
          // enable is set gives 0x0E.
          spi.status = uint8_t((spi.status & SPI_WEL) | (spi.buffer & 0x0C));
          spi.bus_state = 0;
          break;
        }
        if ((spi.status & SPI_WEL) && spi_writable(spi.address) && cartram.data) cartram.data[spi.address] = spi.buffer;
        spi.buffer = 0;
        // Writing on stays within a 128-byte page: after 0x127F comes 0x1200.
        spi.address = uint16_t((spi.address & ~0x7F) | ((spi.address + 1) & 0x7F));
        break;
      case 4:
        spi.so = uint8_t((spi.buffer >> (7 - spi.cycles)) & 1);
        if (++spi.cycles < 8) break;
        spi.cycles = 0;
        if (spi.opcode == SPI_READ) {
          // Reading on crosses pages and, being 16 bits wide, wraps from 0xFFFF to 0.
          ++spi.address;
          spi.buffer = spi_cell_read(spi.address);
        }
        break;
      default: break;
    }
  }
  // Levels are stored even while held or deselected, so an old clock rise is not taken for a new
  // one later.
  spi.cs = uint8_t(cs);
  spi.clk = uint8_t(sck);
}

uint32_t spimem_so_read(uint32_t) { return spi.so; }

// --- Microwire ---------------------------------------------------------------------------

namespace {

uwire_record& uw = uwire_state;
constexpr uint32_t UWIRE_WORDS = 64;

// Words are stored low byte first, so the 64 words fill bytes 0 to 127 of the buffer.
inline uint16_t uwire_word(uint32_t k) {
  if (!cartram.data) return 0xFFFF;
  return uint16_t(cartram.data[2 * k] | (cartram.data[2 * k + 1] << 8));
}

inline void uwire_word_put(uint32_t k, uint16_t v) {
  if (!cartram.data) return;
  cartram.data[2 * k] = uint8_t(v);
  cartram.data[2 * k + 1] = uint8_t(v >> 8);
}

inline uint32_t uwire_address() { return uw.opcode & (UWIRE_WORDS - 1); }

}  // namespace

void uwire_eeprom_reset() {
  uw = uwire_record{};
  uw.data_out = 1;
  uw.bus_state = 1;
  cartram.kind = CARTRAM_KIND_MICROWIRE;
}

// Acts on a rising clock while CS is high. A start bit opens a command of eight bits, highest
// first: two for the operation and six for the word address, so 0x85 reads word 5.
void uwire_eeprom_clock(uint8_t lines) {
  const unsigned di = lines & 1, clk = (lines >> 1) & 1, cs = (lines >> 2) & 1;
  if (cs && clk && !uw.clk) {
    switch (uw.bus_state) {
      case 1:
        if (di) {
          uw.opcode = 0;
          uw.cycles = 0;
          uw.bus_state = 2;
        }
        break;
      case 2:
        uw.opcode = uint8_t(uw.opcode | (di << (7 - uw.cycles)));
        if (++uw.cycles < 8) break;
        switch (uw.opcode >> 6) {
          case 1:  // write
            uw.data = 0;
            uw.cycles = 0;
            uw.bus_state = 3;
            break;
          case 2:  // read, after a dummy 0
            uw.data = uwire_word(uwire_address());
            uw.data_out = 0;
            uw.cycles = 0;
            uw.bus_state = 4;
            break;
          case 3:  // erase
            if (uw.write_enabled) uwire_word_put(uwire_address(), 0xFFFF);
            uw.bus_state = 0;
            break;
          default:
            // With operation 00 the top two address bits select the command: 0x10 writes all, 0x20
            // erases all, 0x30 enables writes and 0x00 disables them.
            switch ((uw.opcode >> 4) & 3) {
              case 1:  // write all
                uw.data = 0;
                uw.cycles = 0;
                uw.bus_state = 3;
                break;
              case 2:  // erase all
                if (uw.write_enabled)
                  for (uint32_t k = 0; k < UWIRE_WORDS; ++k) uwire_word_put(k, 0xFFFF);
                uw.bus_state = 0;
                break;
              default:  // 00 disables, 11 enables writes
                uw.write_enabled = uint8_t((uw.opcode >> 4) & 1);
                uw.bus_state = 0;
                break;
            }
            break;
        }
        break;
      case 3:
        uw.data = uint16_t(uw.data | (di << (15 - uw.cycles)));
        if (++uw.cycles < 16) break;
        // The sixteen bits are clocked in even when writes are disabled, and only the store is
        // skipped. A nonzero operation here means a single word, zero means write all.
        if (uw.write_enabled) {
          if (uw.opcode >> 6) {
            uwire_word_put(uwire_address(), uw.data);
          } else {
            for (uint32_t k = 0; k < UWIRE_WORDS; ++k) uwire_word_put(k, uw.data);
          }
        }
        uw.bus_state = 0;
        break;
      case 4:
        uw.data_out = uint8_t((uw.data >> (15 - uw.cycles)) & 1);
        if (++uw.cycles < 16) break;
        uw.cycles = 0;
        // Reading on moves to the next word with no further dummy bit. Only the low six bits count
        // up, so 0xBF becomes 0x80 and word 63 is followed by word 0.
        uw.opcode = uint8_t((uw.opcode & 0xC0) | ((uw.opcode + 1) & (UWIRE_WORDS - 1)));
        uw.data = uwire_word(uwire_address());
        break;
      default: break;
    }
  } else if (!cs && uw.cs) {
    // Dropping CS abandons an unfinished command and waits for a new start bit; write_enabled
    // survives it.
    uw.data_out = 1;
    uw.bus_state = 1;
  }
  uw.clk = uint8_t(clk);
  uw.cs = uint8_t(cs);
}
