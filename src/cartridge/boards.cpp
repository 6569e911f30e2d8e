// Special cartridge boards: the generic register board of the table rows, the
// mapping boards, the default A130xx write with the backup-RAM switch, and the
// boards chosen by product code or name.
#include "cartridge/boards.h"

#include <cstring>
#include <initializer_list>

#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"
#include "console/bus68k.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"

namespace {

uint8_t* const storage = cart16.rom_image;
cart16_board& board = cart16.board;

inline void set_page(uint32_t slot, uint8_t* mem) { cpu68k_main.map[slot].host_mem = mem; }
inline void linear(uint32_t slot) { set_page(slot, storage + (slot << 16)); }
inline uint8_t* slot_mem(uint32_t slot) { return cpu68k_main.map[slot].host_mem; }

inline void reads_direct(uint32_t slot) { cart16_slot_reads(slot, nullptr, nullptr, nullptr); }
inline void reads_open_bus(uint32_t slot, cart16_read_fn window) {
  cart16_slot_reads(slot, bus68k_openbus_read8, bus68k_openbus_read16, window);
}
inline void writes_ignored(uint32_t slot) { cart16_slot_writes(slot, empty_handler, empty_handler, empty_handler); }
inline void writes_to(uint32_t slot, cart16_write_fn w) { cart16_slot_writes(slot, w, w, w); }

// The image byte at a 68000 address as the storage holds it.
inline uint32_t image_byte(uint32_t address) { return storage[(address & cart16.image_mask) ^ 1]; }

// --- Generic registers -------------------------------------------------------------

int reg_match(uint32_t address) {
  for (int k = 0; k < 4; ++k)
    if ((address & board.match_mask[k]) == board.match_addr[k]) return k;
  return -1;
}

uint32_t board_reg_read8(uint32_t address) {
  const int k = reg_match(address);
  return k < 0 ? bus68k_openbus_read8(address) : board.values[k];
}

uint32_t board_reg_read16(uint32_t address) {
  const int k = reg_match(address);
  return k < 0 ? bus68k_openbus_read16(address) : uint32_t(board.values[k]) << 8;
}

uint32_t board_reg_read8_half(uint32_t address) {
  const int k = reg_match(address);
  return k < 0 ? bus68k_openbus_read8(address) : board.values[k] >> 1;
}

void board_reg_store(uint32_t address, uint32_t data) {
  const int k = reg_match(address);
  if (k >= 0) board.values[k] = uint8_t(data);
}

void board_reg_write_bank(uint32_t address, uint32_t data) {
  if (address < 0x600000) {
    board_reg_store(address, data);
    return;
  }
  for (uint32_t p = 0x00; p < 0x10; ++p) {
    if (data) set_page(p, storage + ((data & 0xF) << 16));
    else linear(p);
  }
}

uint8_t reversed(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | (((v >> i) & 1) << (7 - i)));
  return r;
}

void board_reg_write_scramble(uint32_t address, uint32_t data) {
  if (address >= 0x700000) {
    // 32 KB banks: each 64 KB page gathers two blocks behind slots 0x40-0x4F.
    for (uint32_t p = 0x00; p < 0x10; ++p) {
      if (!data) {
        linear(p);
        continue;
      }
      uint8_t* page = storage + CART_UPPER_SLOTS + (p << 16);
      const uint32_t first = (2 * p) | (data & 0x3F), second = (2 * p) | (data & 0x3E) | 1;
      std::memcpy(page, storage + first * 0x8000, 0x8000);
      std::memcpy(page + 0x8000, storage + second * 0x8000, 0x8000);
      set_page(p, page);
    }
    return;
  }
  board_reg_store(address, data);
  const uint8_t v = board.values[0];
  switch (board.values[1] & 3) {
    case 0: board.values[2] = uint8_t(v << 1); break;
    case 1: board.values[2] = uint8_t(v >> 1); break;
    case 2: board.values[2] = uint8_t((v << 4) | (v >> 4)); break;
    default: board.values[2] = reversed(v); break;
  }
}

uint32_t board_counter_read16(uint32_t address) {
  if ((address & 0xE) == 2) return uint32_t(board.values[0] - 1) & 0xFFFF;
  return bus68k_openbus_read16(address);
}

void board_counter_write(uint32_t address, uint32_t data) {
  switch (address & 0xE) {
    case 0x0: board.values[0] = 0; break;
    case 0x4:
    case 0x6:
    case 0x8:
    case 0xA:
      if (data & 1) board.values[0] = uint8_t(board.values[0] | (1u << ((((address & 0xE) - 4) >> 1) & 3)));
      break;
    default: break;
  }
}

// --- Mapping boards of the table -----------------------------------------------------

void board_bootblk_write(uint32_t address, uint32_t data) {
  switch (address & 0xFFFFFF) {
    case 0x404000: board.values[0] = uint8_t(data & 7); break;
    case 0x402000: board.values[2] = uint8_t(data * 2); break;
    case 0x400000: {
      board.values[1] = uint8_t(data & 6);
      const uint32_t window = board.values[2];
      if (!window) break;
      const uint32_t base = ((uint32_t(board.values[1]) << 2) | board.values[0]) << 1;
      for (uint32_t p = 0x00; p < 0x40; ++p) set_page(p, cart16_storage_page(base + p % window));
      break;
    }
    default: break;
  }
}

uint32_t board_rotate_read(uint32_t address) {
  for (uint32_t p = 0x00; p < 0x40; ++p) set_page(p, storage + ((((address >> 1) + p) & 0x3F) << 16));
  return 0xFFFF;
}

void board_romwrite_switch(uint32_t address, uint32_t data) {
  if ((address & 0xFF) != 0xF1) return;
  for (uint32_t p = 0x00; p < 0x40; ++p) {
    if (data & 1) writes_ignored(p);
    else cart16_slot_writes(p, nullptr, nullptr, nullptr);
  }
}

// Player 0's pad word, pressed = 1.
enum : uint16_t {
  PAD_UP = 0x001,
  PAD_DOWN = 0x002,
  PAD_LEFT = 0x004,
  PAD_RIGHT = 0x008,
  PAD_B = 0x010,
  PAD_C = 0x020,
  PAD_A = 0x040,
  PAD_START = 0x080
};

uint32_t board_keypad_read8(uint32_t address) {
  if ((address & 0xFFFFFF) >= 0x202000) {
    if (!cartram.data) return bus68k_openbus_read8(address);
    return cartram.data[(address ^ 1) & 0xFFFF];
  }
  const uint16_t pad = controller_inputs.buttons[0];
  uint32_t v = 0xFF;
  switch (address & 0xFF) {
    case 0x43:
      if (pad & PAD_A) v = 0x7F;
      if (pad & PAD_B) v &= 0xEF;
      if (pad & PAD_START) v &= 0xDF;
      return v;
    case 0x45:
      if (pad & PAD_UP) v = 0xF7;
      if (pad & PAD_DOWN) v &= 0xEF;
      return v;
    case 0x47: return (pad & PAD_RIGHT) ? 0xFC : 0xFF;
    case 0x49:
      if (pad & PAD_LEFT) v = 0xFC;
      if (pad & PAD_C) v &= 0xFE;
      return v;
    case 0x51: return 0xA5;
    default: return bus68k_openbus_read8(address);
  }
}

void board_keypad_write8(uint32_t address, uint32_t data) {
  if ((address & 0xFFFFFF) >= 0x202000 && cartram.data) cartram.data[(address ^ 1) & 0xFFFF] = uint8_t(data);
}

// --- The table -------------------------------------------------------------------------

struct reg_def {
  int k;
  uint32_t mask, addr;
};

struct board_hooks {
  cart16_read_fn a130_read = nullptr;
  cart16_write_fn a130_write = nullptr;
  cart16_read_fn page_read = nullptr;
  cart16_write_fn page_write = nullptr;
  uint16_t boot_block = 0;
  uint16_t bank_reset = 0;
};

constexpr cart16_board image(std::initializer_list<uint8_t> values, std::initializer_list<reg_def> regs,
                             board_hooks h) {
  cart16_board b{};
  int i = 0;
  for (uint8_t v : values) b.values[i++] = v;
  for (int k = 0; k < 4; ++k) {
    b.match_mask[k] = 0xFFFFFF;
    b.match_addr[k] = 0;
  }
  for (const reg_def& r : regs) {
    b.match_mask[r.k] = r.mask;
    b.match_addr[r.k] = r.addr;
  }
  b.boot_block = h.boot_block;
  b.bank_reset = h.bank_reset;
  b.a130_read = h.a130_read;
  b.a130_write = h.a130_write;
  b.page_read = h.page_read;
  b.page_write = h.page_write;
  return b;
}

constexpr special_board_row row(uint16_t header, uint16_t computed, uint8_t first, uint8_t last, cart16_board b) {
  return {header, computed, first, last, b};
}
constexpr special_board_row no_pages(uint16_t header, uint16_t computed, cart16_board b) {
  return {header, computed, 0, 0, b};
}

constexpr reg_def at(int k, uint32_t addr) { return {k, 0xFFFFFF, addr}; }
constexpr std::initializer_list<reg_def> FOUR_WORDS = {at(0, 0x400000), at(1, 0x400002), at(2, 0x400004),
                                                       at(3, 0x400006)};
constexpr std::initializer_list<reg_def> A130_TRIPLE = {at(0, 0xA13000), at(1, 0xA13002), at(2, 0xA1303E)};

constexpr board_hooks BOOTBLK{.page_write = board_bootblk_write, .boot_block = 1};
constexpr board_hooks ROTATE{.a130_read = board_rotate_read};
constexpr board_hooks ROTATE_RESET{.a130_read = board_rotate_read, .bank_reset = 1};
constexpr board_hooks BANK{.page_read = board_reg_read8, .page_write = board_reg_write_bank, .bank_reset = 1};
constexpr board_hooks SCRAMBLE{.page_read = board_reg_read8, .page_write = board_reg_write_scramble, .bank_reset = 1};
constexpr board_hooks SCRAMBLE_ONLY{.page_write = board_reg_write_scramble, .bank_reset = 1};
constexpr board_hooks COUNTER{.page_read = board_counter_read16, .page_write = board_counter_write};
constexpr board_hooks READ_STORE{.page_read = board_reg_read8, .page_write = board_reg_store};
constexpr board_hooks STORE{.page_write = board_reg_store};
constexpr board_hooks READ8{.page_read = board_reg_read8};
constexpr board_hooks READ16{.page_read = board_reg_read16};
constexpr board_hooks A130_READ8{.a130_read = board_reg_read8};

constexpr cart16_board SCRAMBLE_BOARD =
    image({}, {{0, 0xF00007, 0x600001}, {1, 0xF00007, 0x600003}, {2, 0xF00007, 0x600005}}, SCRAMBLE);
constexpr cart16_board PAIR_BOARD = image({}, {{0, 0xFFFFFD, 0x400000}, {1, 0xFFFFFD, 0x400004}}, READ_STORE);
constexpr cart16_board PROTECT_90D3 = image({0x90, 0xD3}, {at(0, 0x400000), at(1, 0x401000)}, READ8);
constexpr cart16_board PROTECT_550F_AAF0 = image({0x55, 0x0F, 0xAA, 0xF0}, FOUR_WORDS, READ8);
constexpr cart16_board PROTECT_550F_C918 = image({0x55, 0x0F, 0xC9, 0x18}, FOUR_WORDS, READ8);
constexpr cart16_board PROTECT_6398_C918 = image({0x63, 0x98, 0xC9, 0x18}, FOUR_WORDS, READ8);
constexpr cart16_board A130_ZERO = image({}, {at(0, 0xA13000)}, A130_READ8);
constexpr cart16_board A130_HALF =
    image({0, 0x01, 0x1F, 0}, A130_TRIPLE, {.a130_read = board_reg_read8_half, .a130_write = board_reg_store});

constexpr special_board_row rows[] = {
    row(0x0000, 0x06AB, 0x40, 0x40, image({}, {}, BOOTBLK)),
    row(0xFFFF, 0xF863, 0x40, 0x40, image({}, {}, BOOTBLK)),
    row(0xFFFF, 0x44FB, 0x40, 0x40, image({}, {}, BOOTBLK)),
    no_pages(0x0000, 0x2326, image({}, {}, ROTATE_RESET)),
    no_pages(0x24F4, 0xFC84, image({}, {}, ROTATE)),
    no_pages(0x104F, 0x32E9, image({}, {}, ROTATE)),
    row(0x9490, 0x8180, 0x40, 0x6F,
        image({}, {{0, 0xF0000C, 0x400000}, {1, 0xF0000C, 0x400004}, {2, 0xF0000C, 0x400008}, {3, 0xF0000C, 0x40000C}},
              BANK)),
    row(0x4EB9, 0x5D8B, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x00FF, 0x5D34, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x0404, 0x1B40, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x47F9, 0x17E5, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x0000, 0x507C, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x0000, 0x7D6E, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x0000, 0x6FF8, 0x60, 0x7F, SCRAMBLE_BOARD),
    row(0x0000, 0x843C, 0x70, 0x7F, image({}, {}, SCRAMBLE_ONLY)),
    row(0x0000, 0xC2F0, 0x40, 0x40, image({}, {}, COUNTER)),
    row(0xFFFF, 0x1D9B, 0x40, 0x40, PAIR_BOARD),
    row(0x0000, 0x8EC8, 0x40, 0x40, PAIR_BOARD),
    row(0x2020, 0xED9C, 0x40, 0x40, PAIR_BOARD),
    row(0x30B9, 0x1C2A, 0x40, 0x40, PAIR_BOARD),
    row(0x6001, 0x0211, 0x40, 0x40, PAIR_BOARD),
    row(0xFFFF, 0x5D98, 0x40, 0x40, PAIR_BOARD),
    row(0x3332, 0x872B, 0x40, 0x40, PAIR_BOARD),
    row(0xA697, 0xA697, 0x40, 0x40, image({}, {at(0, 0x400000)}, STORE)),
    row(0x8104, 0x0517, 0x40, 0x40, image({}, {at(0, 0x400001)}, STORE)),
    row(0x0000, 0x9C5E, 0x40, 0x40, image({0xAB}, {at(0, 0x400046)}, READ8)),
    row(0x0000, 0x7037, 0x40, 0x40, PROTECT_90D3),
    row(0x0000, 0x3B95, 0x40, 0x40, PROTECT_90D3),
    row(0x0000, 0x9DC4, 0x40, 0x40, PROTECT_90D3),
    row(0x0C44, 0xBA81, 0x40, 0x40, image({}, {at(3, 0x400006)}, READ16)),
    row(0xFB40, 0x4BED, 0x40, 0x40, image({0, 0xAA, 0, 0xF0}, {at(1, 0x400002), at(3, 0x400006)}, READ16)),
    row(0xFFFF, 0x0903, 0x40, 0x40, image({0, 0, 0xC9}, {at(2, 0x400004)}, READ16)),
    row(0x0000, 0x1585, 0x40, 0x40, image({0x55, 0x0F, 0xAA, 0xF0}, FOUR_WORDS, READ16)),
    row(0x0000, 0x16CD, 0x40, 0x40, image({0x55, 0x0F}, {at(0, 0x400000), at(1, 0x400002)}, READ8)),
    row(0x0000, 0xED61, 0x40, 0x40, PROTECT_550F_AAF0),
    row(0x0000, 0x1A28, 0x40, 0x40, PROTECT_550F_AAF0),
    row(0x0000, 0x5843, 0x40, 0x40, PROTECT_550F_AAF0),
    row(0x0000, 0x2288, 0x40, 0x40, PROTECT_550F_C918),
    row(0x0080, 0x3DBA, 0x40, 0x40, PROTECT_550F_C918),
    row(0xFFFF, 0xD472, 0x40, 0x40, PROTECT_6398_C918),
    row(0x0000, 0xF8D9, 0x40, 0x40, PROTECT_6398_C918),
    row(0x0000, 0x19FF, 0x40, 0x40, PROTECT_6398_C918),
    row(0x0000, 0x0C5B, 0x40, 0x40, image({0x63, 0x98, 0xC9, 0xF0}, FOUR_WORDS, READ8)),
    row(0x0000, 0xD0A0, 0x48, 0x4F,
        image({0, 0, 0xAA, 0xF0}, {{2, 0xFC0000, 0x480000}, {3, 0xFC0000, 0x4C0000}}, READ8)),
    row(0x0000, 0x9D0E, 0x40, 0x40,
        image({0x0C, 0, 0xC9, 0xF0}, {at(0, 0xA13000), at(2, 0x400004), at(3, 0x400006)},
              {.a130_read = board_reg_read8, .page_read = board_reg_read8})),
    no_pages(0xC65A, 0xC65A, A130_ZERO),
    no_pages(0x0000, 0x96B0, A130_ZERO),
    no_pages(0xFFFF, 0x0474, image({0x0A}, {at(0, 0xA13000)}, A130_READ8)),
    no_pages(0x2020, 0xB4EB, image({0x1C}, {at(0, 0xA13000)}, A130_READ8)),
    no_pages(0x0000, 0x021E, A130_HALF),
    no_pages(0xD6FC, 0x1EB1, A130_HALF),
    no_pages(0xD6FC, 0x6319,
             image({0x14, 0x01, 0x1F, 0}, A130_TRIPLE, {.a130_read = board_reg_read8, .a130_write = empty_handler})),
    no_pages(0x7F7F, 0x2AAD,
             image({0x28, 0x01, 0x1F, 0}, A130_TRIPLE, {.a130_read = board_reg_read8, .a130_write = empty_handler})),
    no_pages(0x0000, 0xF9D1, image({}, {}, {.a130_write = board_romwrite_switch})),
    row(0xFFFF, 0x3632, 0x20, 0x20,
        image({}, {}, {.page_read = board_keypad_read8, .page_write = board_keypad_write8})),
};
static_assert(sizeof rows / sizeof rows[0] == 55);

}  // namespace

const special_board_row* const special_board_table = rows;
const size_t special_board_rows = sizeof rows / sizeof rows[0];

// --- Default A130xx write and the backup-RAM switch -----------------------------------

namespace {

void cart16_backup_switch(uint32_t data) {
  if (!(data & 1)) {
    for (uint32_t p = 0x20; p < 0x40; ++p) {
      set_page(p, cart16_mirrored_page(p));
      reads_direct(p);
      writes_ignored(p);
    }
    return;
  }
  if (cartram.enabled && cartram.data) {
    set_page(0x20, cartram.data);
    cart16_slot_reads(0x20, cartram_read8, cartram_read16, cartram_read8);
    if (data & 2) writes_ignored(0x20);
    else cart16_slot_writes(0x20, cartram_write8, cartram_write16, cartram_write8);
  }
  if ((cart16.features & feature_lockon) && user_settings.lockon_mode == 3) {
    for (uint32_t p = 0x30; p < 0x40; ++p) set_page(p, storage + CART_LOCKON_UPPER + ((p & 3) << 16));
  }
}

}  // namespace

void cart16_default_bank_write(uint32_t address, uint32_t data) {
  if ((address & 0xFFFFFF) < 0xA13040) {
    for (uint32_t p = 0x00; p < 0x40; ++p) set_page(p, storage + (((address + p) & 0x3F) << 16));
    return;
  }
  cart16_backup_switch(data);
}

// --- Boards chosen by product code or name ----------------------------------------------

namespace {

// Super Street Fighter II: eight 512 KB windows, the first fixed.
void board_bank512k_write(uint32_t address, uint32_t data) {
  const uint32_t k = (address & 0xE) >> 1;
  if (k == 0) return;
  for (uint32_t j = 0; j < 8; ++j) set_page(8 * k + j, cart16_storage_page((data & 0xFFFF) * 8 + j));
}

// T-5740: three 512 KB windows and the SPI EEPROM's lines.
void board_t5740_write(uint32_t address, uint32_t data) {
  uint32_t first;
  switch (address & 0xFF) {
    case 0x03: first = 0x28; break;
    case 0x05: first = 0x30; break;
    case 0x07: first = 0x38; break;
    case 0x09: spimem_lines_write(uint8_t(data)); return;
    default: return;
  }
  for (uint32_t j = 0; j < 8; ++j) set_page(first + j, storage + (data & 0xF) * 0x80000 + (j << 16));
}

// 018100-0181FF repeat the header's 000100-0001FF.
uint32_t board_t5740_rom_read8(uint32_t address) {
  const uint32_t a = address & 0xFFFFFF;
  if (a >= 0x018100 && a <= 0x0181FF) return image_byte(0x000100 + (a & 0xFF));
  return image_byte(a);
}

void sf001_linear(bool open_bus) {
  for (uint32_t p = 0x00; p < 0x40; ++p) {
    linear(p);
    if (open_bus) reads_open_bus(p, bus_read_ff);
    else reads_direct(p);
    if (p) writes_ignored(p);
  }
}

void board_sf001_write(uint32_t address, uint32_t data) {
  if (((address >> 8) & 0xF) != 0xE) return;
  if (data & 0x40) {
    sf001_linear(true);
  } else if (data & 0x80) {
    for (uint32_t p = 0x00; p < 0x04; ++p) {
      set_page(p, storage + 0x380000 + (p << 16));
      reads_direct(p);
    }
    const uint32_t s = cartram.first_addr >> 16;
    for (uint32_t p = 0x04; p < 0x40 && p < s; ++p) {
      linear(p);
      reads_direct(p);
    }
    if (cartram.data)
      for (uint32_t p = s > 4 ? s : 4; p < 0x40; ++p) cart16_slot_cartram(p);
  } else {
    sf001_linear(false);
  }
  if (data & 0x20) writes_ignored(0);
}

void board_sf002_write(uint32_t, uint32_t data) {
  for (uint32_t p = 0x20; p < 0x3C; ++p) {
    if (data & 0x80) set_page(p, storage + ((p & 0x1F) << 16));
    else linear(p);
  }
}

void sf004_reads_open(uint32_t first, uint32_t end) {
  for (uint32_t p = first; p < end; ++p) reads_open_bus(p, bus68k_openbus_read8);
}

void board_sf004_write(uint32_t address, uint32_t data) {
  switch ((address >> 8) & 0xF) {
    case 0xD:
      for (uint32_t p = 0x20; p < 0x30; ++p) {
        if ((data & 0x80) && cartram.data) {
          cart16_slot_reads(p, cartram_read8, cartram_read16, cartram_read8);
          cart16_slot_writes(p, cartram_write8, cartram_write16, cartram_write8);
        } else {
          reads_open_bus(p, bus68k_openbus_read8);
          writes_ignored(p);
        }
      }
      return;
    case 0xE:
      if (data & 0x20) {
        sf004_reads_open(0x00, 0x20);
      } else if (data & 0x40) {
        const uint32_t q = cart16_slot_page(0);
        for (uint32_t p = 0x00; p < 0x14; ++p) {
          set_page(p, storage + (((q + p) & 0x1F) << 16));
          reads_direct(p);
        }
        sf004_reads_open(0x14, 0x20);
      } else {
        const uint32_t q = cart16_slot_page(0);
        for (uint32_t p = 0x00; p < 0x20; ++p) {
          set_page(p, cart16_storage_page(q + (p & 3)));
          reads_direct(p);
        }
      }
      if (!(data & 0x80)) writes_ignored(0);
      return;
    case 0xF: {
      const uint32_t b = ((data >> 4) & 7) * 4;
      if (slot_mem(0) == slot_mem(4)) {
        for (uint32_t p = 0x00; p < 0x20; ++p) set_page(p, storage + ((b + (p & 3)) << 16));
      } else {
        for (uint32_t p = 0x00; p < 0x14; ++p) set_page(p, storage + (((b + p) & 0x1F) << 16));
      }
      return;
    }
    default: return;
  }
}

// The 256 KB bank of slot 0 in bits 4-6.
uint32_t board_sf004_bank_read(uint32_t) { return (cart16_slot_page(0) << 2) & ~0xFu; }

// The board at 600000-6FFFFF keeps registers R0-R8 in the first bytes of the
// backup buffer; without a buffer it answers 0 and drops writes.

void board_p6000_write(uint32_t address, uint32_t data) {
  if (!cartram.data) return;
  uint8_t* r = cartram.data;
  const uint32_t g = (address >> 16) & 7;
  const bool bit1 = address & 2;
  data &= 0xFF;
  if (g == 0 && !bit1) {
    r[0] = uint8_t(data);
  } else if (g == 0) {
    switch (r[0] & 7) {
      case 0: r[6] = uint8_t((r[1] ^ r[6] ^ data) & 0xFE); break;
      case 1: r[7] = uint8_t(data & 0xFE); break;
      case 7:
        for (uint32_t p : {0x61u, 0x69u}) set_page(p, storage + 0x80000 + ((data & 0x1C) << 14));
        break;
      default: break;
    }
    r[1] = uint8_t(data);
  } else if (g == 1 && bit1) {
    r[2] = uint8_t(data);
  } else if (g == 4) {
    r[bit1 ? 4 : 3] = uint8_t(data);
  } else if (g == 7 && !bit1) {
    r[5] = uint8_t(data);
    if (r[2] & 0x80)
      for (uint32_t p : {0x60u, 0x68u}) set_page(p, storage + 0x80000 + ((data & 0x1C) << 14));
  }
}

uint32_t board_p6000_read(uint32_t address) {
  if (!cartram.data) return 0;
  uint8_t* r = cartram.data;
  switch ((address >> 16) & 3) {
    case 2: {
      static constexpr uint8_t reg[8] = {6, 6, 7, 7, 8, 8, 8, 8};
      static constexpr uint8_t plus[8] = {0, 1, 0, 1, 0, 1, 2, 3};
      const uint32_t i = (address >> 1) & 7;
      return uint32_t(r[reg[i]]) + plus[i];
    }
    case 3: {
      uint32_t v = 0;
      if (r[2] & 0x80) v = (r[5] & 0x40) ? (r[4] & r[3]) : (~r[3] & 0xFFu);
      if (address & 2) return v & 0x7F;
      if (r[5] & 0x80) {
        if (r[5] & 0x20) r[8] = uint8_t(r[4] << 2);
        else r[6] = uint8_t(((r[3] << 1) ^ r[1]) & 0xFE);
      }
      return v;
    }
    default: return 0;
  }
}

uint32_t board_p6000_read8(uint32_t address) { return board_p6000_read(address) & 0xFF; }

void fit_ssf2() {
  board.bank_reset = 1;
  board.a130_write = board_bank512k_write;
}

void fit_t5740() {
  board.bank_reset = 1;
  cpu68k_main.map[0x01].on_read8 = board_t5740_rom_read8;
  z80_window_map[0x01].on_read8 = board_t5740_rom_read8;
  spimem_restart();
  board.a130_write = board_t5740_write;
  board.a130_read = spimem_so_read;
  cartram.enabled = 1;
  cartram.kind = CARTRAM_KIND_SPI;
}

void fit_sf001() {
  writes_to(0, board_sf001_write);
  board.a130_write = empty_handler;
}

void fit_sf002() {
  writes_to(0, board_sf002_write);
  board.a130_write = empty_handler;
}

void fit_sf004() {
  writes_to(0, board_sf004_write);
  board.a130_read = board_sf004_bank_read;
  board.a130_write = empty_handler;
  for (uint32_t p = 0x00; p < 0x20; ++p) set_page(p, storage + ((p & 3) << 16));
  for (uint32_t p = 0x20; p < 0x40; ++p) {
    if (p < 0x30 && cartram.data) set_page(p, cartram.data);
    reads_open_bus(p, bus68k_openbus_read8);
    writes_ignored(p);
  }
}

void fit_p6000() {
  for (uint32_t p = 0x08; p < 0x10; ++p) set_page(p, storage + ((p - 8) << 16));
  for (uint32_t p = 0x10; p < 0x40; ++p) {
    reads_open_bus(p, bus68k_openbus_read8);
    writes_ignored(p);
  }
  for (uint32_t p = 0x60; p < 0x70; ++p) {
    set_page(p, storage + 0xF0000);
    writes_to(p, board_p6000_write);
    if ((p & 7) < 4) reads_direct(p);
    else cart16_slot_reads(p, board_p6000_read8, board_p6000_read, board_p6000_read8);
  }
}

}  // namespace

void board_product_fit(cart16_product_board which) {
  switch (which) {
    case cart16_product_board::ssf2: fit_ssf2(); break;
    case cart16_product_board::t5740: fit_t5740(); break;
    case cart16_product_board::sf001: fit_sf001(); break;
    case cart16_product_board::sf002: fit_sf002(); break;
    case cart16_product_board::sf004: fit_sf004(); break;
    case cart16_product_board::p6000: fit_p6000(); break;
  }
}
