/*
 * Serves the main CPU's accesses at 400000-7FFFFF when a disc boots, and leaves the area to the
 * cartridge code otherwise. ramcart_setup makes that choice from mcd_boot_slot, which must already
 * be set, and gives each area its own handlers. From then on the data handlers index the cartridge
 * storage through ramcart_mask. They test no enable bit themselves: a write to the enable register
 * swaps the write handlers in the slot maps instead.
 */
#include "megacd/ramcart.h"

#include <cstring>

#include "cartridge/cart16.h"
#include "cartridge/cartram.h"
#include "console/bus68k.h"
#include "cpu68k/cpu68k.h"
#include "megacd/gate_array.h"
#include "megacd/megacd.h"

namespace {

constexpr uint8_t RAMCART_SIZE_CODE = 6;  // 8 KB << 6 = 512 KB
// A slot covers 64 KB, so the slot number is address >> 16; each value also ends the area before
// it.
constexpr uint32_t ID_SLOTS = 0x40, DATA_SLOTS = 0x60, WP_SLOTS = 0x70, END_SLOTS = 0x80;

// The data: the first 512 KB of the cartridge storage, one byte per odd address.
inline uint8_t& data_byte(uint32_t address) { return cart16.rom_image[(address >> 1) & mcd_unit.ramcart_mask]; }

// The 68000 map and the Z80 window map must change together, or one CPU could still write while
// the other is locked out.
void install_data_writes(bool enabled) {
  for (uint32_t slot = DATA_SLOTS; slot < WP_SLOTS; ++slot) {
    cpu68k_map_slot& s = cpu68k_main.map[slot];
    s.on_write8 = enabled ? ramcart_data_wr8 : empty_handler;
    s.on_write16 = enabled ? ramcart_data_wr16 : empty_handler;
    z80_window_map[slot].on_write8 = enabled ? ramcart_data_wr8 : empty_handler;
  }
}

// The whole byte is kept for reading back, but only bit 0 decides: 0x82 reads back as 0x82 and
// blocks writes.
void register_write(uint32_t v) {
  mcd_unit.ramcart_write_enable = uint8_t(v);
  install_data_writes(v & 1);
}

}  // namespace

uint32_t ramcart_id_rd8(uint32_t address) { return (address & 1) ? mcd_unit.ramcart_size_code : 0xFF; }
uint32_t ramcart_id_rd16(uint32_t) { return 0xFF00 | mcd_unit.ramcart_size_code; }
uint32_t ramcart_data_rd8(uint32_t address) { return (address & 1) ? data_byte(address) : 0xFF; }
// An even address and the odd one after it share a data byte: 600002 and 600003 both reach byte 1.
uint32_t ramcart_data_rd16(uint32_t address) { return 0xFF00 | data_byte(address); }
void ramcart_data_wr8(uint32_t address, uint32_t value) {
  if (address & 1) data_byte(address) = uint8_t(value);
}
void ramcart_data_wr16(uint32_t address, uint32_t value) { data_byte(address) = uint8_t(value); }
uint32_t ramcart_wp_rd8(uint32_t address) { return (address & 1) ? mcd_unit.ramcart_write_enable : 0xFF; }
uint32_t ramcart_wp_rd16(uint32_t) { return 0xFF00 | mcd_unit.ramcart_write_enable; }
void ramcart_wp_wr8(uint32_t address, uint32_t value) {
  if (address & 1) register_write(value & 0xFF);
}
void ramcart_wp_wr16(uint32_t, uint32_t value) { register_write(value & 0xFF); }

void ramcart_setup() {
  mcd_record& u = mcd_unit;
  if (u.mcd_boot_slot != MCD_BOOT_DISC) {
    u.ramcart_size_code = 0;
    cart16_setup();
    return;
  }
  u.ramcart_size_code = RAMCART_SIZE_CODE;
  // No cartridge: the host is offered no cartridge save RAM.
  cart16_detach();
  cartram = cartram_record{};
  // Stops at MCD_UNIT_OFFSET because the unit's own record, BIOS included, follows in the same
  // storage.
  std::memset(cart16.rom_image, 0, MCD_UNIT_OFFSET);
  u.ramcart_write_enable = 1;
  // 6 + 13 = 19 bits, mask 0x7FFFF: the 1 MB at 600000-6FFFFF covers the 512 KB exactly once.
  u.ramcart_mask = (1u << (RAMCART_SIZE_CODE + 13)) - 1;
  for (uint32_t slot = ID_SLOTS; slot < DATA_SLOTS; ++slot)
    mcd_main_slot(slot, mcd_open_page, ramcart_id_rd8, ramcart_id_rd16, empty_handler, empty_handler, ramcart_id_rd8,
                  empty_handler);
  for (uint32_t slot = DATA_SLOTS; slot < WP_SLOTS; ++slot)
    mcd_main_slot(slot, mcd_open_page, ramcart_data_rd8, ramcart_data_rd16, ramcart_data_wr8, ramcart_data_wr16,
                  ramcart_data_rd8, ramcart_data_wr8);
  for (uint32_t slot = WP_SLOTS; slot < END_SLOTS; ++slot)
    mcd_main_slot(slot, mcd_open_page, ramcart_wp_rd8, ramcart_wp_rd16, ramcart_wp_wr8, ramcart_wp_wr16, ramcart_wp_rd8,
                  ramcart_wp_wr8);
}
