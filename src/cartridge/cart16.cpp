#include "cartridge/cart16.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cartridge/arep.h"
#include "cartridge/boards.h"
#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"
#include "cartridge/genie.h"
#include "cartridge/svp/svp.h"
#include "console/bus68k.h"
#include "console/console_hooks.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"

constinit cart16_record cart16{};

namespace {

uint8_t* const storage = cart16.rom_image;

inline bool has(const char* field, const char* text) { return std::strstr(field, text) != nullptr; }

// On the Mega CD no lock-on cartridge is fitted: its images would be stored
// where the Mega CD unit lives.
inline uint8_t lockon_fitted() { return machine_model == MODEL_MCD ? 0 : user_settings.lockon_mode; }

// The image's 68000 word at an even address.
inline uint32_t image_word(uint32_t address) {
  return (uint32_t(storage[address ^ 1]) << 8) | storage[(address + 1) ^ 1];
}

bool jcart_wanted() {
  if (cart16.image_size > 0x380000) return false;
  const char* code = game_header.product_code;
  const uint16_t sum = game_header.header_checksum;
  if (has(code, "00000000") && (sum == 0x168B || sum == 0x165E || sum == 0xCEE0 || sum == 0x2C41)) return true;
  return (has(code, "XXXXXXXX") && sum == 0xDF39) || (has(code, "T-123456") && sum == 0x1EAE) ||
         (has(code, "T-120066") && sum == 0x16A4) || has(code, "T-120096");
}

void fit_sonic_knuckles() {
  if (cart16.image_size > CART_LOCKON_BASE) return;
  if (!cart16_read_blocks(host_paths[PATH_SK], storage + CART_LOCKON_BASE, 512)) return;
  if (!cart16_read_blocks(host_paths[PATH_S2K], storage + CART_LOCKON_UPPER, 64)) return;
  cart16_swap_words(storage + CART_LOCKON_BASE, 0x200000);
  cart16_swap_words(storage + CART_LOCKON_UPPER, 0x40000);
  for (uint32_t slot = 0x00; slot < 0x20; ++slot)
    cpu68k_main.map[slot].host_mem = storage + CART_LOCKON_BASE + (slot << 16);
  cart16.features |= feature_lockon;
}

// DRAM behind slots 0x30-0x31 (word writes through the DSP's release check),
// the two cell views as word reads of slots 0x39 and 0x3A.
void fit_svp() {
  svp_attached = reinterpret_cast<svp_block*>(storage + CART_SVP_BLOCK);
  std::memset(svp_attached, 0, sizeof(svp_block));
  ssp_state = ssp_record{};
  for (uint32_t k = 0; k < 2; ++k) {
    cpu68k_map_slot& dram = cpu68k_main.map[0x30 + k];
    dram.host_mem = svp_attached->dram + (k << 16);
    dram.on_read16 = nullptr;
    dram.on_write16 = svp_dram_store16;
  }
  cpu68k_main.map[0x39].on_read16 = svp_cell_view1_fetch16;
  cpu68k_main.map[0x3A].on_read16 = svp_cell_view2_fetch16;
}

// A board's page handler answers both widths; a byte read takes its low 8 bits.
uint32_t board_page_read8(uint32_t address) { return cart16.board.page_read(address) & 0xFF; }

void fit_board_table() {
  std::memset(&cart16.board, 0, sizeof cart16.board);
  for (size_t i = 0; i < special_board_rows; ++i) {
    const special_board_row& row = special_board_table[i];
    if (row.header_checksum != game_header.header_checksum || row.computed_checksum != game_header.computed_checksum)
      continue;
    cart16.board = row.image;
    for (uint32_t p = row.first_page; p <= row.last_page; ++p) {
      if (cart16.board.page_read) cart16_slot_reads(p, board_page_read8, cart16.board.page_read, board_page_read8);
      if (cart16.board.page_write)
        cart16_slot_writes(p, cart16.board.page_write, cart16.board.page_write, cart16.board.page_write);
    }
    return;
  }
}

void fit_product_board() {
  const char* media = game_header.media_type;
  const char* code = game_header.product_code;
  if (has(game_header.name_domestic, "SUPER STREET FIGHTER2")) {
    board_product_fit(cart16_product_board::ssf2);
  } else if (has(code, "T-5740")) {
    board_product_fit(cart16_product_board::t5740);
  } else if (has(media, "SF") && has(code, "001")) {
    board_product_fit(cart16_product_board::sf001);
  } else if (has(media, "SF") && has(code, "002")) {
    board_product_fit(cart16_product_board::sf002);
  } else if (has(media, "SF") && has(code, "004")) {
    board_product_fit(cart16_product_board::sf004);
  } else if (image_word(8) == 0x6000 && image_word(0xA) == 0x01F6 && game_header.computed_checksum == 0xF894) {
    board_product_fit(cart16_product_board::p6000);
  } else if (cart16.image_size > 0x400000) {
    for (uint32_t slot = 0x40; slot < 0xA0; ++slot) {
      cpu68k_main.map[slot].host_mem = storage + (slot << 16);
      cart16_slot_reads(slot, nullptr, nullptr, nullptr);
    }
  }
}

}  // namespace

void cart16_slot_reads(uint32_t slot, cart16_read_fn r8, cart16_read_fn r16, cart16_read_fn window) {
  cpu68k_main.map[slot].on_read8 = r8;
  cpu68k_main.map[slot].on_read16 = r16;
  z80_window_map[slot].on_read8 = window;
}

void cart16_slot_writes(uint32_t slot, cart16_write_fn w8, cart16_write_fn w16, cart16_write_fn window) {
  cpu68k_main.map[slot].on_write8 = w8;
  cpu68k_main.map[slot].on_write16 = w16;
  z80_window_map[slot].on_write8 = window;
}

void cart16_slot_cartram(uint32_t slot) {
  cpu68k_main.map[slot].host_mem = cartram.data;
  cart16_slot_reads(slot, cartram_read8, cartram_read16, cartram_read8);
  cart16_slot_writes(slot, cartram_write8, cartram_write16, cartram_write8);
}

uint8_t* cart16_mirrored_page(uint32_t slot) { return storage + ((slot << 16) & cart16.image_mask); }

uint8_t* cart16_storage_page(uint32_t page) {
  uint32_t offset = (page << 16) & 0xFFFFFF;
  if (page >= (CART_STORAGE_SIZE >> 16)) offset = ((page << 16) & cart16.image_mask) % CART_STORAGE_SIZE;
  return storage + offset;
}

uint32_t cart16_slot_page(uint32_t slot) {
  return uint32_t(
             (reinterpret_cast<uintptr_t>(cpu68k_main.map[slot].host_mem) - reinterpret_cast<uintptr_t>(storage)) >>
             16) &
         0xFF;
}

bool cart16_read_blocks(const char* path, uint8_t* dst, int blocks) {
  std::FILE* f = console_open_file(path);
  if (!f) return false;
  for (int i = 0; i < blocks; ++i)
    if (std::fread(dst + i * 4096, 1, 4096, f) != 4096) break;
  std::fclose(f);
  return true;
}

void cart16_swap_words(uint8_t* p, uint32_t size) {
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const uint8_t t = p[i];
    p[i] = p[i + 1];
    p[i + 1] = t;
  }
}

void cart16_setup() {
  const uint32_t size = cart16.image_size < CART_STORAGE_SIZE ? cart16.image_size : CART_STORAGE_SIZE;

  uint32_t s = 0x10000;
  while (size > s) s <<= 1;
  if (has(game_header.name_overseas, "SONIC & KNUCKLES")) s = 0x400000;
  if (size < s) std::memset(storage + size, 0xFF, (s < CART_STORAGE_SIZE ? s : CART_STORAGE_SIZE) - size);
  cart16.image_mask = s - 1;

  for (uint32_t slot = 0x00; slot < 0x40; ++slot) {
    cpu68k_main.map[slot].host_mem = cart16_mirrored_page(slot);
    cart16_slot_reads(slot, nullptr, nullptr, nullptr);
    cart16_slot_writes(slot, empty_handler, empty_handler, empty_handler);
  }
  for (uint32_t slot = 0x40; slot < 0x80; ++slot) {
    cpu68k_main.map[slot].host_mem = storage + CART_UPPER_SLOTS + ((slot - 0x40) << 16);
    cart16_slot_reads(slot, bus68k_openbus_read8, bus68k_openbus_read16, bus_read_ff);
    cart16_slot_writes(slot, empty_handler, empty_handler, empty_handler);
  }

  if (has(game_header.product_code, "00004054-01") && size == 0x80000) {
    for (uint32_t slot = 0x00; slot < 0x40; ++slot)
      cpu68k_main.map[slot].host_mem = storage + ((slot & 0x10) ? 0x40000 : 0) + ((slot & 3) << 16);
  }

  cartram_setup();
  i2cmem_setup();

  // The header's address is outside input: only a cartridge slot below the
  // Z80 and I/O areas may show the buffer.
  if (cartram.enabled && cartram.kind == CARTRAM_KIND_RAM && cartram.data && size <= cartram.first_addr) {
    const uint32_t slot = (cartram.first_addr >> 16) & 0xFF;
    if (slot < 0xA0) cart16_slot_cartram(slot);
  }

  // The Mega CD's frame runs no SVP, and its state has no room for one (the
  // other machines' room is checked where the state's layout is summed).
  svp_attached = nullptr;
  if (has(game_header.name_overseas, "Virtua Racing")) {
    if (machine_model != MODEL_MCD) fit_svp();
    else
      console_message(CONSOLE_LOG_WARN,
                      "[quendel]: SVP left out: the Mega CD runs none and its state has no room for one.\n");
  }

  cart16.features = 0;

  if (jcart_wanted()) {
    cart16.features |= feature_jcart;
    if (controller_inputs.port_device[1] != PORT_WAYPLAY) {
      saved_port_device[1] = controller_inputs.port_device[1];
      controller_inputs.port_device[1] = PORT_GAMEPAD;
    }
    for (uint32_t slot : {0x38u, 0x3Fu}) {
      cpu68k_main.map[slot].on_read16 = jcart_pads_fetch;
      cpu68k_main.map[slot].on_write16 = jcart_pads_store;
    }
  }

  if (genie_state.loaded) {
    genie_patch_toggle(0);
    genie_state.loaded = 0;
  }
  if (arep_state.kind) arep_detach();

  // The add-on images are stored where the Mega CD keeps its BIOS: a BIOS held
  // for a later disc is gone.
  switch (lockon_fitted()) {
    case 1:
      boot_rom_state &= uint8_t(~BOOT_ROM_MCD);
      genie_load_rom();
      break;
    case 2:
      boot_rom_state &= uint8_t(~BOOT_ROM_MCD);
      arep_load_rom();
      break;
    case 3: fit_sonic_knuckles(); break;
    default: break;
  }

  fit_board_table();

  if (cart16.board.boot_block) {
    for (uint32_t i = 0; i < 8; ++i) std::memcpy(storage + CART_LOCKON_UPPER + i * 0x2000, storage + 0x7E000, 0x2000);
    for (uint32_t slot = 0x00; slot < 0x40; ++slot) cpu68k_main.map[slot].host_mem = storage + CART_LOCKON_UPPER;
  }

  fit_product_board();

  if (!cart16.board.a130_write) cart16.board.a130_write = cart16_default_bank_write;
}

void cart16_detach() {
  std::memset(&cart16.board, 0, sizeof cart16.board);
  cart16.features = 0;
  svp_attached = nullptr;
}

void cart16_restart() {
  if (cart16.board.bank_reset) {
    for (uint32_t slot = 0x00; slot < 0x40; ++slot) cpu68k_main.map[slot].host_mem = cart16_mirrored_page(slot);
  }
  if (svp_attached) ssp_restart();
  switch (lockon_fitted()) {
    case 1: genie_restart(); break;
    case 2: arep_restart(); break;
    case 3:
      if (cart16.features & feature_lockon) {
        for (uint32_t slot = 0x30; slot < 0x40; ++slot) cpu68k_main.map[slot].host_mem = cart16_mirrored_page(slot);
      }
      break;
    default: break;
  }
}

// Block layout: one page byte per slot 0x00-0x3F (0xFF = the backup buffer,
// else the 64 KB storage page it shows), the four board register values, then
// with an SVP its internal RAM, DRAM and DSP state.
namespace {
constexpr size_t SNAPSHOT_PAGES = 64;
static_assert(CART16_SNAPSHOT_SIZE == SNAPSHOT_PAGES + sizeof cart16.board.values);
constexpr uint8_t PAGE_CARTRAM = 0xFF;
constexpr uint32_t STORAGE_PAGES = CART_STORAGE_SIZE >> 16;
}  // namespace

size_t cart16_snapshot_write(uint8_t* dst) {
  for (uint32_t slot = 0; slot < SNAPSHOT_PAGES; ++slot) {
    const uint8_t* mem = cpu68k_main.map[slot].host_mem;
    if (cartram.data && mem == cartram.data) {
      dst[slot] = PAGE_CARTRAM;
    } else {
      dst[slot] = uint8_t(cart16_slot_page(slot));
    }
  }
  for (int k = 0; k < 4; ++k) dst[SNAPSHOT_PAGES + k] = cart16.board.values[k];
  if (!svp_attached) return CART16_SNAPSHOT_SIZE;
  return CART16_SNAPSHOT_SIZE + svp_snapshot_write(dst + CART16_SNAPSHOT_SIZE);
}

size_t cart16_snapshot_read(const uint8_t* src) {
  // Page bytes are outside input: refuse the block before anything changes
  // when one names a page past the storage, or the buffer when there is none.
  for (uint32_t slot = 0; slot < SNAPSHOT_PAGES; ++slot) {
    const uint8_t b = src[slot];
    if (b == PAGE_CARTRAM ? cartram.data == nullptr : b >= STORAGE_PAGES) return 0;
  }
  for (uint32_t slot = 0; slot < SNAPSHOT_PAGES; ++slot) {
    const uint8_t b = src[slot];
    if (b == PAGE_CARTRAM) {
      cart16_slot_cartram(slot);
      continue;
    }
    if (cpu68k_main.map[slot].host_mem == cartram.data) {
      cart16_slot_reads(slot, nullptr, nullptr, nullptr);
      cart16_slot_writes(slot, empty_handler, empty_handler, empty_handler);
    }
    cpu68k_main.map[slot].host_mem = storage + (uint32_t(b) << 16);
  }
  for (int k = 0; k < 4; ++k) cart16.board.values[k] = src[SNAPSHOT_PAGES + k];
  if (!svp_attached) return CART16_SNAPSHOT_SIZE;
  return CART16_SNAPSHOT_SIZE + svp_snapshot_read(src + CART16_SNAPSHOT_SIZE);
}
