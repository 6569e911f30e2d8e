#pragma once
// Serial EEPROMs kept in the backup-RAM buffer.
#include <cstdint>
#include <type_traits>

// Runs after cartram_setup; may take the backup memory over as an I2C EEPROM.
void i2cmem_setup();

// The Microwire EEPROM of the 8-bit mapper 0x12 (64 words of 16 bits).
struct uwire_record {
  uint8_t port_on;  // the mapper's port at Z80 0x8000 reaches the chip
  uint8_t cs;       // line levels of the last write, 0 or 1
  uint8_t clk;
  uint8_t data_out;  // DO line
  uint8_t cycles;
  uint8_t write_enabled;
  uint8_t opcode;      // command byte; low 6 bits the word address
  uint16_t data;       // shift register
  uint32_t bus_state;  // 0 standby, 1 waiting for a start bit, 2 command, 3 data in, 4 data out
};
static_assert(std::is_trivially_copyable_v<uwire_record>);
extern uwire_record uwire_state;

// Line levels written to the port: bit 0 DI, bit 1 CLK, bit 2 CS.
void uwire_eeprom_clock(uint8_t lines);
// Every field cleared (port off), DO high, waiting for a start bit; cartram.kind := Microwire.
void uwire_eeprom_reset();
