// 8-bit cartridge set-up: identifies the image by its CRC-32 in the game
// table, chooses the mapper, resets the bank registers and switches between
// the cartridge slot and the BIOS slot.
#include "cartridge/cart8.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "cartridge/cart16.h"
#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "input/input.h"
#include "z80/z80.h"

constinit cart8_slot cart8_game_slot{};
constinit cart8_slot cart8_bios_slot{};
constinit cart8_active_slot cart8_current{nullptr, cart8_game_slot.bank_regs, 0, 0};

namespace {

constexpr uint32_t LINEAR_LIMIT = 49152;        // larger images get the Sega mapper
constexpr uint32_t BIOS_COPY_LIMIT = 0x100000;  // a game this size moves into the BIOS slot
constexpr uint8_t MEMCTRL_NO_BIOS = 0xA8;
constexpr uint8_t MEMCTRL_BIOS = 0xE0;
constexpr uint8_t ENABLE_CART = 0x40;
constexpr uint8_t ENABLE_BIOS = 0x08;

// Two Light Phaser games aim 4 pixels further left than the rest.
constexpr uint32_t GUN_NARROW_CRCS[2] = {0x5359762D, 0x5FC74D2A};
// Two games that need the Japanese console whenever the FM unit may be fitted.
constexpr uint32_t FM_JAPAN_CRCS[2] = {0x22CCA9BB, 0x679E1676};

uint8_t* bios8_image() { return cart16.rom_image + CART_BIOS8_IMAGE; }

// Whole mapper pages of the image, at most 255 so that the 8-bit count never
// wraps to "empty"; the banks beyond stay out of reach.
uint8_t cart8_pages_for(uint8_t kind, uint32_t size) {
  uint32_t page = kind < 0x10 ? 1024 : (kind & 0x20) ? 8192 : 16384;
  uint32_t n = (size + page - 1) / page;
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

// The storage a slot's pages can reach: the linear first 48 KB, or its whole
// pages; never beyond the BIOS slot's image.
uint32_t cart8_span(const cart8_slot& slot) {
  const uint32_t page = slot.mapper_kind < 0x10 ? 1024 : (slot.mapper_kind & 0x20) ? 8192 : 16384;
  const uint32_t span = std::max<uint32_t>(LINEAR_LIMIT, slot.page_count * page);
  return std::min(span, CART_BIOS8_IMAGE);
}

// Past a short image the pages show the image again, as on a board that
// leaves the ROM's upper address lines undecoded, never what an earlier game
// left in the storage.
void cart8_mirror_tail(uint32_t size, uint32_t span) {
  uint8_t* rom = cart16.rom_image;
  if (size == 0) {
    std::memset(rom, 0xFF, span);
    return;
  }
  for (uint32_t i = size; i < span; ++i) rom[i] = rom[i - size];
}

void cart8_enable(cart8_slot& slot, uint8_t* base) {
  cart8_current.rom_base = base;
  cart8_current.bank_regs_ptr = slot.bank_regs;
  cart8_current.mapper_kind = slot.mapper_kind;
  cart8_current.page_count = slot.page_count;
}

void set_regs(uint8_t* r, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  r[0] = a;
  r[1] = b;
  r[2] = c;
  r[3] = d;
}

}  // namespace

uint32_t cart8_image_crc() {
  return static_cast<uint32_t>(crc32(0, cart16.rom_image, static_cast<uInt>(cart16.image_size)));
}

const cart8_game_row* cart8_game_lookup(uint32_t crc) {
  for (int i = CART8_GAME_ROWS - 1; i >= 0; --i)
    if (cart8_game_table[i].image_crc == crc) return &cart8_game_table[i];
  return nullptr;
}

void cart8_setup() {
  const uint32_t crc = cart8_image_crc();
  std::memset(cart16.rom_image + CART_DUMMY_PAGES, 0xFF, 0x800);
  cart16.features = 0;

  uint8_t kind = cart16.image_size > LINEAR_LIMIT ? 0x10 : 0x00;
  if (user_settings.sms_fm_unit & 2)
    user_settings.sms_fm_unit = (model_is_sms(machine_model) && console_region == REGION_JAPAN_NTSC) ? 3 : 2;

  if (const cart8_game_row* row = cart8_game_lookup(crc)) {
    kind = row->mapper_kind;
    for (int p = 0; p < 2; ++p)
      if (saved_port_device[p] == -1) saved_port_device[p] = controller_inputs.port_device[p];
    controller_inputs.port_device[0] = row->peripheral;
    controller_inputs.port_device[1] = row->peripheral;
    cart16.features = row->features;
    const uint8_t choice = user_settings.model_choice;
    if (choice == 0 || (choice == MODEL_GG && row->model == MODEL_GG_SMS)) machine_model = row->model;
    if (user_settings.sms_fm_unit & 2) user_settings.sms_fm_unit |= row->fm_unit;
  }

  cart8_game_slot.mapper_kind = kind;
  cart8_game_slot.page_count = cart8_pages_for(kind, cart16.image_size);
  cart8_mirror_tail(cart16.image_size, cart8_span(cart8_game_slot));
  if (kind == 0x12) uwire_eeprom_reset();
  if (kind == 0x01) cart16.features |= feature_graphic_board;

  cartram_setup();
  // An image reaching into the backup buffer's place has no buffer to offer.
  cartram.enabled = cartram.data ? 1 : 0;

  controller_inputs.gun_dx = 20;
  controller_inputs.gun_dy = 0;
  for (uint32_t c : GUN_NARROW_CRCS)
    if (crc == c) controller_inputs.gun_dx = 16;

  boot_rom_state &= static_cast<uint8_t>(~BOOT_ROM_8BIT);
  cart8_bios_slot.page_count = 0;
}

void cart8_restart() {
  set_regs(cart8_bios_slot.bank_regs, 0, 0, 1, 2);
  uint8_t* g = cart8_game_slot.bank_regs;
  switch (cart8_game_slot.mapper_kind) {
    case 0x10:
    case 0x11: set_regs(g, 0, 0, 1, 2); break;
    case 0x20:
    case 0x21:
    case 0x22: set_regs(g, 0, 0, 0, 0); break;
    default: set_regs(g, 0, 0, 1, 0); break;
  }

  if (cart8_bios_slot.page_count > 1) {
    cart8_enable(cart8_bios_slot, bios8_image());
  } else {
    cart8_enable(cart8_game_slot, cart16.rom_image);
    if (model_is_sms(machine_model)) system_ram[0] = MEMCTRL_NO_BIOS;
  }
  io_chip_regs[14] = cart8_bios_slot.page_count ? MEMCTRL_BIOS : MEMCTRL_NO_BIOS;
  cart8_map_pages();
  if (cart8_bios_slot.page_count == 1) z80_fetch_pages[0] = bios8_image();
}

void cart8_slot_select(uint8_t enable_bits) {
  cart8_current.page_count = 0;
  if (enable_bits & ENABLE_CART) {
    if (cart8_game_slot.page_count) cart8_enable(cart8_game_slot, cart16.rom_image);
  } else {
    if (enable_bits & ENABLE_BIOS) {
      if (cart8_bios_slot.page_count > 1) cart8_enable(cart8_bios_slot, bios8_image());
      else cart8_enable(cart8_game_slot, cart16.rom_image);
    }
    if (cart8_bios_slot.page_count == 0 && cart16.image_size <= BIOS_COPY_LIMIT) {
      std::memcpy(bios8_image(), cart16.rom_image, std::max(cart16.image_size, cart8_span(cart8_game_slot)));
      cart8_bios_slot = cart8_game_slot;
      cart8_game_slot.page_count = 0;
    }
  }
  cart8_map_pages();
  if (cart8_bios_slot.page_count == 1 && (enable_bits & (ENABLE_CART | ENABLE_BIOS)) == ENABLE_BIOS)
    z80_fetch_pages[0] = bios8_image();
}

size_t cart8_snapshot_write(uint8_t* dest) {
  if (cart8_current.bank_regs_ptr) std::memcpy(dest, cart8_current.bank_regs_ptr, CART8_SNAPSHOT_SIZE);
  else std::memset(dest, 0, CART8_SNAPSHOT_SIZE);
  return CART8_SNAPSHOT_SIZE;
}

size_t cart8_snapshot_read(const uint8_t* src) {
  if (cart8_current.bank_regs_ptr) std::memcpy(cart8_current.bank_regs_ptr, src, CART8_SNAPSHOT_SIZE);
  cart8_slot_select(static_cast<uint8_t>(~io_chip_regs[IO_REG_MEMORY_CTRL]));
  return CART8_SNAPSHOT_SIZE;
}

uint8_t cart8_region_lookup() {
  const uint32_t crc = cart8_image_crc();
  if (user_settings.sms_fm_unit)
    for (uint32_t c : FM_JAPAN_CRCS)
      if (crc == c) return REGION_JAPAN_NTSC;
  if (const cart8_game_row* row = cart8_game_lookup(crc)) return row->region;
  return machine_model == MODEL_MARK_III ? REGION_JAPAN_NTSC : REGION_USA;
}
