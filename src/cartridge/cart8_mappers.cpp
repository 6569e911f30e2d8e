// 8-bit mappers: the Z80's 1 KB read and write page maps for the enabled
// slot, the bank-register writes of each mapper kind and its data hooks.
// Bank numbers are always reduced modulo the slot's page count, so no
// register value reaches past the image's last whole page.
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "cartridge/cartram.h"
#include "cartridge/eeprom.h"
#include "console/machine.h"
#include "input/input.h"
#include "z80/z80.h"

namespace {

constexpr uint32_t KB = 0x400;

// Writes to cartridge addresses end here, so they change neither the image nor the separate 1 KB
// of 0xFF that unmapped reads show.
uint8_t* discard_page() { return cart16.rom_image + CART_DUMMY_PAGES; }
uint8_t* ff_page() { return cart16.rom_image + CART_DUMMY_PAGES + KB; }

// Cartridge RAM of the mappers: the host's backup buffer, or, for an image
// that left no room for it, the unused upper half of the work RAM.
uint8_t* cart_ram() { return cartram.data ? cartram.data : system_ram + 0x8000; }

// Only 8 KB are used: pages 48-55 and 56-63 get the same memory, so 0xE000 shows the byte at
// 0xC000.
uint8_t* work_ram_page(uint32_t i) { return system_ram + (i & 7) * KB; }

void map_both(uint32_t i, uint8_t* p) {
  z80_fetch_pages[i] = p;
  z80_store_pages[i] = p;
}

// An empty slot yields bank 0, which avoids a division by zero. With 8 pages, value 0x0A selects
// bank 2.
uint32_t bank_of(uint32_t value) {
  const uint32_t n = cart8_current.page_count;
  return n ? value % n : 0;
}

// Kind 0x10 raises 16 KB bank numbers by 24, 16 or 8 by the control register's bits 0-1.
uint32_t shifted(uint32_t p, uint32_t control) {
  const uint32_t n = cart8_current.page_count;
  if (cart8_current.mapper_kind != 0x10 || !(control & 3) || !n) return p;
  // With 32 pages, bank 4 and control bits 01 give (4 + 32 - 8) % 32 = 28.
  return (p + 32 - 8 * (control & 3)) % n;
}

// Does no range check; callers pass a bank already reduced by bank_of or shifted.
uint8_t* rom_at(uint32_t bank16, uint32_t offset) { return cart8_current.rom_base + bank16 * 0x4000 + offset; }

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
uint8_t bit_reverse(uint8_t v) {
  v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

struct hook_pair {
  z80_read_fn read;
  z80_write_fn write;
};

hook_pair hooks_of(uint8_t kind) {
  switch (kind) {
    case 0x01: return {cart8_z80_read_tablet, cart8_z80_write_tablet};
    case 0x10:
    case 0x11: return {cart8_z80_read_plain, cart8_z80_write_fffc};
    case 0x12: return {cart8_z80_read_eeprom, cart8_z80_write_eeprom};
    case 0x13: return {cart8_z80_read_plain, cart8_z80_write_x0000};
    case 0x14: return {cart8_z80_read_plain, cart8_z80_write_x3ffe};
    case 0x15: return {cart8_z80_read_plain, cart8_z80_write_xa000};
    case 0x16: return {cart8_z80_read_plain, cart8_z80_write_x4000};
    case 0x20: return {cart8_z80_read_bitrev, cart8_z80_write_8k4b};
    case 0x21:
    case 0x22: return {cart8_z80_read_plain, cart8_z80_write_8k4};
    default: return {cart8_z80_read_plain, cart8_z80_write_plain};
  }
}

}  // namespace

void cart8_page8k_map(uint32_t page, uint32_t window) {
  // First 1 KB map entry of each window, in register order rather than address order. Page 5 in
  // window 2 puts image offset 0xA000 at entries 16-23.
  static constexpr uint32_t first[4] = {32, 40, 16, 24};
  const uint32_t base = first[window & 3];
  for (uint32_t j = 0; j < 8; ++j) z80_fetch_pages[base + j] = cart8_current.rom_base + (page * 8 + j) * KB;
}

void cart8_page16k_map(uint32_t reg, uint32_t value) {
  uint8_t* regs = cart8_current.bank_regs_ptr;
  const uint8_t kind = cart8_current.mapper_kind;
  reg &= 3;
  value &= 0xFF;
  const uint32_t p = shifted(bank_of(value), regs[0]);
  // The raw value is kept, not the reduced bank: bit 7 of register 2, bits 4-5 of register 1 and
  // the control bits are tested later, and cart8_map_pages replays the registers through this
  // function.
  regs[reg] = static_cast<uint8_t>(value);

  switch (reg) {
    case 0: {
      // Control bit 3 puts cartridge RAM at 0x8000-0xBFFF, readable and writable, and bit 2 picks
      // its second 16 KB.
      if (value & 0x08) {
        const uint32_t bank = (value & 0x04) ? 16 : 0;
        for (uint32_t i = 32; i < 48; ++i) map_both(i, cart_ram() + ((i & 15) + bank) * KB);
      } else {
        // With the RAM switched off, the window returns to the bank held in register 3, shifted by
        // the new control value. Stores must go back to the discard page as well, or writes would
        // still reach the RAM.
        const uint32_t q = shifted(bank_of(regs[3]), value);
        for (uint32_t i = 32; i < 48; ++i) {
          z80_store_pages[i] = discard_page();
          z80_fetch_pages[i] = rom_at(q, (i & 15) * KB);
        }
      }
      for (uint32_t i = 48; i < 64; ++i) map_both(i, (value & 0x10) ? cart_ram() + (i & 15) * KB : work_ram_page(i));
      break;
    }
    case 1: {
      // Except for kinds 0x13 and 0x14, the first 1 KB keeps the linear mapping from
      // cart8_map_pages, so the code at address 0 stays in place whatever bank is chosen.
      const uint32_t start = (kind == 0x13 || kind == 0x14) ? 0 : 1;
      for (uint32_t i = start; i < 16; ++i) z80_fetch_pages[i] = rom_at(p, i * KB);
      break;
    }
    case 2: {
      for (uint32_t i = 16; i < 32; ++i) z80_fetch_pages[i] = rom_at(p, (i - 16) * KB);
      if (kind == 0x13) {
        // For kind 0x13, bit 7 of register 2 lays the second 8 KB of cartridge RAM over
        // 0xA000-0xBFFF. Clearing it brings back the upper half of register 3's bank, which may
        // have changed in the meantime.
        if (value & 0x80) {
          for (uint32_t i = 40; i < 48; ++i) map_both(i, cart_ram() + 8 * KB + (i - 40) * KB);
        } else {
          const uint32_t q = bank_of(regs[3]);
          for (uint32_t i = 40; i < 48; ++i) {
            z80_fetch_pages[i] = rom_at(q, 8 * KB + (i - 40) * KB);
            z80_store_pages[i] = discard_page();
          }
        }
      }
      break;
    }
    default: {
      // While RAM covers the window only the register changes; the bank appears once control bit 3
      // is cleared.
      if (regs[0] & 0x08) break;
      // Stops at 0xA000 while kind 0x13 has its RAM there.
      const uint32_t end = (kind == 0x13 && (regs[2] & 0x80)) ? 40 : 48;
      for (uint32_t i = 32; i < end; ++i) z80_fetch_pages[i] = rom_at(p, (i - 32) * KB);
      break;
    }
  }
}

// Rebuilds the whole map from the current state: work RAM first, then a linear image, then
// whatever the mapper kind lays over it, and last the data hooks. Later steps rely on overwriting
// earlier ones.
void cart8_map_pages() {
  const uint8_t model = machine_model;
  for (uint32_t i = 48; i < 64; ++i) {
    uint8_t* p;
    // Tests the game slot's kind, not the enabled slot's, so the board's 8 KB of RAM also stays
    // while the BIOS slot is enabled.
    if (cart8_game_slot.mapper_kind == 0x04) p = work_ram_page(i);
    else if (model == MODEL_SG1000_II) p = system_ram + (i & 1) * KB;
    else if (model == MODEL_SG1000) p = system_ram;
    else p = work_ram_page(i);
    map_both(i, p);
  }

  if (cart8_current.page_count == 0) {
    for (uint32_t i = 0; i < 48; ++i) {
      z80_fetch_pages[i] = ff_page();
      z80_store_pages[i] = discard_page();
    }
    // The plain hooks keep writes to 0xFFFC-0xFFFF from acting as bank registers while no slot is
    // mapped.
    z80_load_byte = cart8_z80_read_plain;
    z80_store_byte = cart8_z80_write_plain;
    z80_read_plain = cart8_z80_pages_plain;
    return;
  }

  for (uint32_t i = 0; i < 48; ++i) {
    z80_store_pages[i] = discard_page();
    z80_fetch_pages[i] = cart8_current.rom_base + i * KB;
  }

  const uint8_t kind = cart8_current.mapper_kind;
  const uint8_t* regs = cart8_current.bank_regs_ptr;
  if (kind == 0x03) {
    for (uint32_t i = 8; i < 16; ++i) map_both(i, system_ram + 8 * KB + (i - 8) * KB);
  } else if (kind == 0x02) {
    // The same 8 KB appears twice, at 0x8000 and 0xA000, and lies beyond the 8 KB used as work
    // RAM.
    for (uint32_t i = 32; i < 48; ++i) map_both(i, system_ram + 8 * KB + (i & 7) * KB);
  } else if (kind >= 0x20 && kind <= 0x2F) {
    for (uint32_t k = 0; k < 4; ++k) cart8_page8k_map(bank_of(regs[k]), k);
    if (kind == 0x22) {
      // The fixed first 8 KB is the image's page 15, reduced like any bank so
      // that a short image keeps it inside the image.
      const uint32_t fixed = bank_of(0x1E000 / 0x2000);
      // With 16 or more pages this shows offset 0x1E000; with 8 pages, 15 % 8 = 7 gives 0xE000.
      for (uint32_t j = 0; j < 8; ++j) z80_fetch_pages[j] = cart8_current.rom_base + (fixed * 8 + j) * KB;
    }
  } else if (kind >= 0x10) {
    // Register 0 has to come first: it maps all of 0x8000-0xBFFF and would otherwise wipe out the
    // RAM that register 2 places at 0xA000 for kind 0x13.
    for (uint32_t k = 0; k < 4; ++k) cart8_page16k_map(k, regs[k]);
  }

  const hook_pair h = hooks_of(kind);
  z80_load_byte = h.read;
  z80_store_byte = h.write;
  // Other read hooks can return port values or reversed bits that differ from the page contents,
  // so they must not be reported as plain.
  z80_read_plain = h.read == cart8_z80_read_plain ? cart8_z80_pages_plain : cart8_z80_never_plain;
}

// Reads through the page maps: cartridge and work RAM, which only the Z80
// writes while it runs.
bool cart8_z80_pages_plain(uint32_t) { return true; }
bool cart8_z80_never_plain(uint32_t) { return false; }

uint32_t cart8_z80_read_plain(uint32_t address) {
  address &= 0xFFFF;
  return z80_fetch_pages[address >> 10][address & 0x3FF];
}

void cart8_z80_write_plain(uint32_t address, uint32_t value) {
  address &= 0xFFFF;
  z80_store_pages[address >> 10][address & 0x3FF] = static_cast<uint8_t>(value);
}

void cart8_z80_write_fffc(uint32_t address, uint32_t value) {
  if ((address & 0xFFFF) >= 0xFFFC) cart8_page16k_map(address & 3, value);
  // The byte is also stored in the RAM beneath the registers, after the remap: a write of 0x10 to
  // 0xFFFC lands in the cartridge RAM it has just mapped there.
  cart8_z80_write_plain(address, value);
}

void cart8_z80_write_x0000(uint32_t address, uint32_t value) {
  switch (address & 0xFFFF) {
    case 0x0000: cart8_page16k_map(1, value); return;
    case 0x4000: cart8_page16k_map(2, value); return;
    case 0x8000: cart8_page16k_map(3, value); return;
    default: cart8_z80_write_plain(address, value); return;
  }
}

void cart8_z80_write_x3ffe(uint32_t address, uint32_t value) {
  switch (address & 0xFFFF) {
    case 0x3FFE: cart8_page16k_map(1, value); return;
    case 0x7FFF: cart8_page16k_map(2, value); return;
    // Bits 4-5 of register 1 are added to the bank: with 0x21 in register 1, writing 0x05 stores
    // 0x25.
    case 0xBFFF: cart8_page16k_map(3, (value + (cart8_current.bank_regs_ptr[1] & 0x30)) & 0xFF); return;
    default: cart8_z80_write_plain(address, value); return;
  }
}

void cart8_z80_write_xa000(uint32_t address, uint32_t value) {
  if ((address & 0xFFFF) == 0xA000) cart8_page16k_map(3, value);
  else cart8_z80_write_plain(address, value);
}

void cart8_z80_write_x4000(uint32_t address, uint32_t value) {
  switch (address & 0xFFFF) {
    case 0x4000: cart8_page16k_map(2, value); return;
    case 0x8000: cart8_page16k_map(3, value); return;
    default: cart8_z80_write_fffc(address, value); return;
  }
}

void cart8_z80_write_8k4(uint32_t address, uint32_t value) {
  address &= 0xFFFF;
  if (address > 3) {
    cart8_z80_write_plain(address, value);
    return;
  }
  cart8_current.bank_regs_ptr[address] = static_cast<uint8_t>(value);
  // The address serves as both register and window number, so a write to 0x0000 moves the window
  // at 0x8000 and one to 0x0002 moves 0x4000.
  cart8_page8k_map(bank_of(value & 0xFF), address);
}

void cart8_z80_write_8k4b(uint32_t address, uint32_t value) {
  uint8_t* regs = cart8_current.bank_regs_ptr;
  value &= 0xFF;
  // Keeps bit 7 in the register although the bank is reduced, because cart8_z80_read_bitrev tests
  // it.
  auto set = [regs](uint32_t reg, uint32_t v) {
    regs[reg] = static_cast<uint8_t>(v);
    cart8_page8k_map(bank_of(v & 0xFF), reg);
  };
  switch (address & 0xFFFF) {
    case 0x4000: set(2, value); return;
    case 0x6000: set(3, value); return;
    case 0x8000: set(0, value); return;
    case 0xA000: set(1, value); return;
    // The last two addresses set a 16 KB pair: value 3 at 0xFFFE maps pages 6 and 7 at 0x4000 and
    // 0x6000. Unlike the four window registers, these writes also reach the RAM below.
    case 0xFFFE:
      set(2, (2 * value) & 0xFF);
      set(3, (2 * value + 1) & 0xFF);
      break;
    case 0xFFFF:
      set(0, (2 * value) & 0xFF);
      set(1, (2 * value + 1) & 0xFF);
      break;
    default: break;
  }
  cart8_z80_write_plain(address, value);
}

void cart8_z80_write_eeprom(uint32_t address, uint32_t value) {
  address &= 0xFFFF;
  if (address == 0x8000 && uwire_state.port_on) {
    uwire_eeprom_clock(static_cast<uint8_t>(value));
    return;
  }
  // Here 0xFFFC controls the EEPROM port, bit 3 enabling it and bit 7 resetting the chip. It does
  // not go to cart8_page16k_map, so the RAM and shift bits have no effect on this board.
  if (address == 0xFFFC) {
    uwire_state.port_on = (value >> 3) & 1;
    if (value & 0x80) uwire_eeprom_reset();
  } else if (address > 0xFFFC) {
    cart8_page16k_map(address & 3, value);
  }
  cart8_z80_write_plain(address, value);
}

uint32_t cart8_z80_read_eeprom(uint32_t address) {
  // Bit 0 carries the data line, bit 1 reads as set and bit 2 the select line, so 7 means both
  // lines are high.
  if ((address & 0xFFFF) == 0x8000 && uwire_state.port_on)
    return (uwire_state.data_out & 1) | 2 | ((uwire_state.cs & 1) << 2);
  return cart8_z80_read_plain(address);
}

void cart8_z80_write_tablet(uint32_t address, uint32_t value) {
  if ((address & 0xFFFF) != 0x6000) {
    cart8_z80_write_plain(address, value);
    return;
  }
  // Bit 0 selects the axis inverted: writing 0 selects axis 1. The busy flag then stays up until
  // the next read of either data address.
  tablet_state.axis = ~value & 1;
  tablet_state.busy = 1;
}

uint32_t cart8_z80_read_tablet(uint32_t address) {
  address &= 0xFFFF;
  if (address != 0x8000 && address != 0xA000) return cart8_z80_read_plain(address);
  // Builds a 16-bit word: busy in bit 15, bit 8 set while PAD_B is up, the axis in the low byte.
  // 0x8000 returns the high half and 0xA000 the low half.
  uint32_t w = (uint32_t{tablet_state.busy} << 15) |
               (static_cast<uint32_t>(controller_inputs.axes[0][tablet_state.axis & 1]) & 0xFF);
  if (!(controller_inputs.buttons[0] & PAD_B)) w |= 0x100;
  // Cleared after the word is built, so one read sees busy: with PAD_B up, 0x8000 gives 0x81 and
  // then 0x01.
  tablet_state.busy = 0;
  return address == 0x8000 ? (w >> 8) & 0xFF : w & 0xFF;
}

uint32_t cart8_z80_read_bitrev(uint32_t address) {
  address &= 0xFFFF;
  const uint8_t v = static_cast<uint8_t>(cart8_z80_read_plain(address));
  const uint8_t* regs = cart8_current.bank_regs_ptr;
  // Register 2 decides for all of 0x4000-0x7FFF and register 0 for 0x8000-0xBFFF; bit 7 of
  // registers 1 and 3 is not consulted.
  const bool reversed = (address >= 0x4000 && address < 0x8000 && (regs[2] & 0x80)) ||
                        (address >= 0x8000 && address < 0xC000 && (regs[0] & 0x80));
  return reversed ? bit_reverse(v) : v;
}
