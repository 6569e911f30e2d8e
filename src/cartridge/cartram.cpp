/*
 * Decides where a cartridge's backup memory sits in the 68000 address range and gives byte and
 * word access to its 64 KB buffer. cartram_setup has to run first: it takes the range from the
 * image header, or from known product codes, names and checksums when the header declares none.
 * The accessors work on the record it fills, need cartram.data to be set and use just the low 16
 * address bits.
 */
#include "cartridge/cartram.h"

#include <cstring>

#include "console/game_load.h"

constinit cartram_record cartram{};

namespace {

inline bool has(const char* field, const char* text) { return std::strstr(field, text) != nullptr; }

// The image holds each 16-bit word with its bytes swapped, so the byte at bus address 0x1B0 is
// found at index 0x1B1.
inline uint8_t image_byte(uint32_t address) { return cart16.rom_image[address ^ 1]; }

inline uint32_t image_long(uint32_t address) {
  return (uint32_t(image_byte(address)) << 24) | (uint32_t(image_byte(address + 1)) << 16) |
         (uint32_t(image_byte(address + 2)) << 8) | image_byte(address + 3);
}

void set_range(uint32_t first, uint32_t last) {
  cartram.first_addr = first;
  cartram.last_addr = last;
  cartram.enabled = 1;
}

}  // namespace

void cartram_setup() {
  cartram = cartram_record{};
  // A larger image would reach into the space the buffer uses, so data stays null and enabled
  // stays 0.
  if (cart16.image_size > CART_BACKUP_RAM) return;

  cartram.data = cart16.rom_image + CART_BACKUP_RAM;
  std::memset(cartram.data, 0xFF, CARTRAM_SIZE);

  const char* code = game_header.product_code;
  if (image_byte(0x1B0) == 'R' && image_byte(0x1B1) == 'A') {
    cartram.first_addr = image_long(0x1B4);
    cartram.last_addr = image_long(0x1B8);
    cartram.found = 1;
    cartram.enabled = 1;
    if (has(code, "T-26013")) {
      cartram.first_addr = 0x200001;
      cartram.last_addr = 0x203FFF;
    } else if (cartram.first_addr == 0xFF0000) {
      // found stays 1, so i2cmem_setup can still act on the declaration.
      cartram.enabled = 0;
    } else if (cartram.first_addr > cartram.last_addr || cartram.last_addr - cartram.first_addr >= 0x10000) {
      // The range must fit the buffer: 0x200000 to 0x210000 is cut to end at 0x20FFFF. A range
      // that ends before it starts also gets 64 KB.
      cartram.last_addr = cartram.first_addr + 0xFFFF;
    }
    return;
  }

  const char* media = game_header.media_type;
  const uint16_t computed = game_header.computed_checksum;
  const uint16_t header = game_header.header_checksum;
  if (has(code, "T-50086")) {
    set_range(0x200001, 0x203FFF);
  } else if (has(code, "ACLD007")) {
    set_range(0x200001, 0x200FFF);
  } else if (has(code, "T-50286")) {
    set_range(0x200001, 0x203FFF);
  } else if ((computed == 0xAEAA || computed == 0x8DBA) && header == 0x8104) {
    set_range(0x400001, 0x40FFFF);
  } else if (has(media, "SF") && has(code, "001")) {
    if (header == 0x3E08) {
      set_range(0x3C0001, 0x3CFFFF);
    } else {
      set_range(0x400001, 0x40FFFF);
    }
  } else if (has(media, "SF") && has(code, "004")) {
    set_range(0x200001, 0x203FFF);
  } else if (has(game_header.name_overseas, "SONIC & KNUCKLES")) {
    // The size test is nested so that other sizes end here without a range instead of reaching the
    // default below.
    if (cart16.image_size == 0x400000) set_range(0x200001, 0x203FFF);
  } else if (has(code, "T-113016") || has(game_header.name_overseas, "SONIC THE HEDGEHOG 2")) {
    // no backup memory
  } else if (cart16.image_size <= 0x200000) {
    set_range(0x200000, 0x20FFFF);
  }
}

uint32_t cartram_read8(uint32_t address) { return cartram.data[address & 0xFFFF]; }

uint32_t cartram_read16(uint32_t address) {
  // With bit 0 cleared, i + 1 is at most 0xFFFF and stays inside the buffer.
  const uint32_t i = address & 0xFFFE;
  return (uint32_t(cartram.data[i]) << 8) | cartram.data[i + 1];
}

void cartram_write8(uint32_t address, uint32_t data) { cartram.data[address & 0xFFFF] = uint8_t(data); }

void cartram_write16(uint32_t address, uint32_t data) {
  const uint32_t i = address & 0xFFFE;
  cartram.data[i] = uint8_t(data >> 8);
  cartram.data[i + 1] = uint8_t(data);
}

uint8_t* cartram_host_data() { return (cartram.enabled && cartram.data) ? cartram.data : nullptr; }

size_t cartram_host_size() { return (cartram.enabled && cartram.data) ? CARTRAM_SIZE : 0; }
