#pragma once
// Serial EEPROMs whose cells live in the backup buffer (cartram.data), so the
// host saves them as it saves battery RAM:
//   I2C       128 bytes to 8 KB on 16-bit cartridges, by product code or header
//   SPI       64 KB on the "T-5740" board, through its A130xx register
//   Microwire 64 words of 16 bits on 8-bit cartridges of mapper kind 0x12
// Their bus states are kept apart from the save state: a state loaded in the
// middle of a transfer continues from the chip's state of the moment.
#include <cstdint>
#include <type_traits>

struct i2cmem_type {
  uint8_t address_bits;     // 7, 8 or 16
  uint16_t size_mask;       // size in bytes - 1
  uint16_t pagewrite_mask;  // address bits that advance within a page write
  uint32_t sda_in_addr, sda_out_addr, scl_addr;
  uint8_t sda_in_bit, sda_out_bit, scl_bit;
};

// bus_state: 0 standby, 1 waiting for STOP, 2 device byte (8/16 address bits),
// 3 address and direction (7 address bits), 4 high address byte, 5 low address
// byte, 6 write data, 7 read data.
struct i2cmem_record {
  uint8_t sda, scl;          // the levels of the latest write
  uint8_t old_sda, old_scl;  // before it
  uint8_t cycles;            // 1-8 data bits, 9 the acknowledge; 0 waiting for the first clock
  uint8_t rw;
  uint16_t slave_mask;  // device-select bits extending the word address
  uint16_t word_address;
  uint32_t bus_state;
  i2cmem_type type;
};
static_assert(std::is_trivially_copyable_v<i2cmem_record>);
extern i2cmem_record i2cmem_state;

// Runs after cartram_setup: chooses the chip, records the kind and installs
// the line handlers.
void i2cmem_setup();
uint32_t i2cmem_port_read8(uint32_t address);
uint32_t i2cmem_port_read16(uint32_t address);
void i2cmem_port_write8(uint32_t address, uint32_t data);
void i2cmem_port_write16(uint32_t address, uint32_t data);
// The bus machine behind the handlers: one step per line write.
void i2cmem_clock();
uint32_t i2cmem_read_sda();  // the SDA-out level at sda_out_bit
bool i2cmem_detect_start();
bool i2cmem_detect_stop();

// bus_state: 0 standby, 1 opcode, 2 address, 3 data in, 4 data out.
struct spimem_record {
  uint8_t cs, clk;  // levels of the last write
  uint8_t so;       // serial output
  uint8_t status;   // bit 1 write enable, bits 2-3 block protect
  uint8_t opcode;
  uint8_t buffer;
  uint16_t address;
  uint32_t cycles;
  uint32_t bus_state;
};
static_assert(std::is_trivially_copyable_v<spimem_record>);
extern spimem_record spimem_state;

// The chip as the board fits it: deselected, waiting for an opcode.
void spimem_restart();
// One byte of line levels: bit 0 SI, bit 1 SCK, bit 2 HOLD, bit 3 CS.
void spimem_lines_write(uint8_t lines);
// The serial output, 0 or 1 (the board's A130xx read).
uint32_t spimem_so_read(uint32_t address);

// bus_state: 0 standby, 1 waiting for a start bit, 2 command, 3 data in, 4 data out.
struct uwire_record {
  uint8_t port_on;  // the mapper's EEPROM port at Z80 0x8000 is enabled
  uint8_t cs, clk;  // levels of the last write
  uint8_t data_out;
  uint8_t cycles;
  uint8_t write_enabled;
  uint8_t opcode;  // command byte; its low 6 bits are the word address
  uint16_t data;
  uint32_t bus_state;
};
static_assert(std::is_trivially_copyable_v<uwire_record>);
extern uwire_record uwire_state;

// Everything off, data out high, waiting for a start bit; cartram.kind := 3.
void uwire_eeprom_reset();
// One byte of line levels: bit 0 DI, bit 1 CLK, bit 2 CS. The mapper's read
// of its port gives data_out in bit 0, 1 in bit 1 and cs in bit 2.
void uwire_eeprom_clock(uint8_t lines);
