// Stand-in until the serial EEPROMs land: no cartridge has one, and the
// Microwire chip answers ready and stores nothing.
#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"

constinit uwire_record uwire_state{};

void i2cmem_setup() {}

void uwire_eeprom_clock(uint8_t lines) {
  uwire_state.clk = (lines >> 1) & 1;
  uwire_state.cs = (lines >> 2) & 1;
}

void uwire_eeprom_reset() {
  uwire_state = uwire_record{};
  uwire_state.data_out = 1;
  uwire_state.bus_state = 1;
  cartram.kind = CARTRAM_KIND_MICROWIRE;
}
