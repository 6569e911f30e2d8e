#include "cartridge/cartram.h"

constinit cartram_record cartram{};

uint32_t cartram_read8(uint32_t address) { return cartram.data[address & 0xFFFF]; }

uint32_t cartram_read16(uint32_t address) {
  const uint32_t i = address & 0xFFFE;
  return (uint32_t(cartram.data[i]) << 8) | cartram.data[i + 1];
}

void cartram_write8(uint32_t address, uint32_t data) {
  cartram.data[address & 0xFFFF] = uint8_t(data);
}

void cartram_write16(uint32_t address, uint32_t data) {
  const uint32_t i = address & 0xFFFE;
  cartram.data[i] = uint8_t(data >> 8);
  cartram.data[i + 1] = uint8_t(data);
}

uint8_t* cartram_host_data() { return cartram.enabled ? cartram.data : nullptr; }

size_t cartram_host_size() {
  return (cartram.enabled && cartram.data) ? CARTRAM_SIZE : 0;
}
