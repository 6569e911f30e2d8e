/*
 * Keeps word RAM in two separate stores, one 2M image and two 1M banks, and points both CPUs'
 * address slots at whichever is current. A layout change copies every word from one store to the
 * other; merging maps the 2M views at once, while splitting leaves wram_map_1m to be called next.
 * In the 1M layout some slots go through handlers that translate addresses into the dot or cell
 * image, using tables that wram_build_tables must have filled first. The DMA workers write
 * straight into a store, bypassing those handlers and the priority mode.
 */
#include "megacd/word_ram.h"

#include <cstring>

#include "console/bus68k.h"
#include "megacd/gate_array.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace {

constexpr uint32_t MAIN_WRAM_SLOT = 0x20;  // + mcd_boot_slot
constexpr uint32_t SUB_DOT_SLOT = 0x08;
constexpr uint32_t SUB_BANK_SLOT = 0x0C;
constexpr uint32_t PRIORITY_SHIFT = 3;  // memory-mode bits 3-4

// The cell image's five regions: first 4-byte group, bank offset, lines.
struct cell_region {
  uint32_t first_group;
  uint32_t bank_offset;
  uint32_t lines;
};
// Each region spans 64 columns x lines groups, so the five tile all 0x8000 groups without a gap:
// 0x4000 + 0x2000 + 0x1000 + 0x800 + 0x800.
constexpr cell_region CELL_REGIONS[5] = {
    {0x0000, 0x00000, 256}, {0x4000, 0x10000, 128}, {0x6000, 0x18000, 64}, {0x7000, 0x1C000, 32}, {0x7800, 0x1E000, 32},
};

// The banks are arrays of 16-bit host words, so byte accesses through this pointer flip offset bit
// 0 to reach the big-endian byte.
inline uint8_t* bank_bytes(int bank) { return mcd_bytes(mcd_unit.mcd_word_ram_banks[bank]); }

// Dot image: pixel a is the nibble at byte offset (a >> 1) of the bank, the
// high nibble for an even a.
inline uint32_t dot_offset(uint32_t address) { return ((address & 0x3FFFF) >> 1) ^ 1; }

template <int B> uint32_t dot_rd8(uint32_t address) {
  const uint8_t b = bank_bytes(B)[dot_offset(address)];
  return (address & 1) ? (b & 0x0F) : (b >> 4);
}
// Spreads the two pixels of one byte over a word, one per byte: 0xAB reads as 0x0A0B. Address bit
// 0 has no effect.
template <int B> uint32_t dot_rd16(uint32_t address) {
  const uint8_t b = bank_bytes(B)[dot_offset(address)];
  return (uint32_t(b >> 4) << 8) | (b & 0x0F);
}
// The priority mode is read from the register on each write, so changing it needs no remapping.
inline void dot_store(uint8_t& cell, uint32_t new_byte) {
  const uint32_t mode = (mcd_reg8(0x03) >> PRIORITY_SHIFT) & 3;
  cell = stamp.wram_prio_lut[mode][cell][new_byte & 0xFF];
}
// The neighbouring pixel is merged in from the old byte. Old and new nibbles are then equal there,
// and every priority mode leaves it as it was.
template <int B> void dot_wr8(uint32_t address, uint32_t value) {
  uint8_t& cell = bank_bytes(B)[dot_offset(address)];
  const uint32_t nibble = value & 0x0F;
  dot_store(cell, (address & 1) ? ((cell & 0xF0) | nibble) : ((cell & 0x0F) | (nibble << 4)));
}
template <int B> void dot_wr16(uint32_t address, uint32_t value) {
  uint8_t& cell = bank_bytes(B)[dot_offset(address)];
  dot_store(cell, (((value >> 8) & 0x0F) << 4) | (value & 0x0F));
}

// Cell image: the bank offset of the word or byte at view offset a.
inline uint32_t cell_offset(uint32_t address, uint32_t low_bits) {
  // The map entry holds only 16 bits, so bit 16 comes from the address. That works because each
  // region lies in the same 64 KB half of the view and of the bank.
  return stamp.wram_cell_map[(address >> 2) & 0x7FFF] | (address & (0x10000 | low_bits));
}
template <int B> uint32_t cell_rd8(uint32_t address) { return bank_bytes(B)[cell_offset(address, 3) ^ 1]; }
template <int B> uint32_t cell_rd16(uint32_t address) {
  return mcd_unit.mcd_word_ram_banks[B][cell_offset(address, 2) >> 1];
}
template <int B> void cell_wr8(uint32_t address, uint32_t value) {
  bank_bytes(B)[cell_offset(address, 3) ^ 1] = uint8_t(value);
}
template <int B> void cell_wr16(uint32_t address, uint32_t value) {
  mcd_unit.mcd_word_ram_banks[B][cell_offset(address, 2) >> 1] = uint16_t(value);
}

// count big-endian words of the CD controller's buffer RAM from dac into
// words[(d >> 1) & mask], d a byte offset.
void dma_copy(uint16_t* words, uint32_t d, uint32_t byte_mask, uint32_t count) {
  uint32_t s = lc8951.dac & 0x3FFE;
  // Only the buffer index wraps at 16 KB; dac itself keeps its upper bits and advances by the full
  // byte count.
  lc8951.dac = uint16_t(lc8951.dac + 2 * count);
  const uint8_t* buf = lc8951.buffer_ram;
  for (uint32_t i = 0; i < count; ++i) {
    words[(d & byte_mask) >> 1] = uint16_t(buf[s] << 8 | buf[s + 1]);
    s = (s + 2) & 0x3FFE;
    d += 2;
  }
}
// Register 0x0A counts 8-byte units, so it must be read before it advances by count / 4. Leftover
// words do not move it: 6 words advance it by 1.
void dma_bank(int bank, uint32_t count) {
  const uint32_t d = (mcd_reg16(0x0A) & 0x3FFF) * 8;
  mcd_reg16(0x0A) = uint16_t(mcd_reg16(0x0A) + (count >> 2));
  dma_copy(mcd_unit.mcd_word_ram_banks[bank], d, 0x1FFFE, count);
}

}  // namespace

// Handlers receive an address but no bank, so each bank needs its own function for the map slots
// to point at.
uint32_t wram_dot_rd8_b0(uint32_t address) { return dot_rd8<0>(address); }
uint32_t wram_dot_rd8_b1(uint32_t address) { return dot_rd8<1>(address); }
uint32_t wram_dot_rd16_b0(uint32_t address) { return dot_rd16<0>(address); }
uint32_t wram_dot_rd16_b1(uint32_t address) { return dot_rd16<1>(address); }
void wram_dot_wr8_b0(uint32_t address, uint32_t value) { dot_wr8<0>(address, value); }
void wram_dot_wr8_b1(uint32_t address, uint32_t value) { dot_wr8<1>(address, value); }
void wram_dot_wr16_b0(uint32_t address, uint32_t value) { dot_wr16<0>(address, value); }
void wram_dot_wr16_b1(uint32_t address, uint32_t value) { dot_wr16<1>(address, value); }
uint32_t wram_cell_rd8_b0(uint32_t address) { return cell_rd8<0>(address); }
uint32_t wram_cell_rd8_b1(uint32_t address) { return cell_rd8<1>(address); }
uint32_t wram_cell_rd16_b0(uint32_t address) { return cell_rd16<0>(address); }
uint32_t wram_cell_rd16_b1(uint32_t address) { return cell_rd16<1>(address); }
void wram_cell_wr8_b0(uint32_t address, uint32_t value) { cell_wr8<0>(address, value); }
void wram_cell_wr8_b1(uint32_t address, uint32_t value) { cell_wr8<1>(address, value); }
void wram_cell_wr16_b0(uint32_t address, uint32_t value) { cell_wr16<0>(address, value); }
void wram_cell_wr16_b1(uint32_t address, uint32_t value) { cell_wr16<1>(address, value); }

void wram_build_tables() {
  for (const cell_region& r : CELL_REGIONS) {
    for (uint32_t u = r.first_group; u < r.first_group + 64 * r.lines; ++u) {
      const uint32_t column = (u - r.first_group) / r.lines;
      const uint32_t line = (u - r.first_group) % r.lines;
      stamp.wram_cell_map[u] = uint16_t(r.bank_offset + line * 256 + column * 4);
    }
  }
  for (uint32_t mode = 0; mode < 4; ++mode) {
    for (uint32_t old_byte = 0; old_byte < 256; ++old_byte) {
      for (uint32_t new_byte = 0; new_byte < 256; ++new_byte) {
        uint32_t out = 0;
        for (uint32_t shift = 0; shift < 8; shift += 4) {
          const uint32_t o = (old_byte >> shift) & 0xF, n = (new_byte >> shift) & 0xF;
          // Mode 0 stores the new pixel, 1 only over a zero pixel, 2 only if the new one is
          // nonzero, and 3 keeps the old. Old 0x30 with new 0x12 gives 0x12, 0x32, 0x12 and 0x30.
          const uint32_t keep = mode == 0 ? n : mode == 1 ? (o ? o : n) : mode == 2 ? (n ? n : o) : o;
          out |= keep << shift;
        }
        stamp.wram_prio_lut[mode][old_byte][new_byte] = uint8_t(out);
      }
    }
  }
}

// Call only when the layout really changes: a repeated split or merge would overwrite the current
// store with the stale contents of the other.
void wram_set_layout(uint32_t flags) {
  uint16_t* __restrict whole = mcd_unit.mcd_word_ram;
  uint16_t* __restrict bank0 = mcd_unit.mcd_word_ram_banks[0];
  uint16_t* __restrict bank1 = mcd_unit.mcd_word_ram_banks[1];
  if (flags & 4) {
    for (uint32_t i = 0; i < 0x10000; ++i) {
      bank0[i] = whole[2 * i];
      bank1[i] = whole[2 * i + 1];
    }
    return;
  }
  for (uint32_t i = 0; i < 0x10000; ++i) {
    whole[2 * i] = bank0[i];
    whole[2 * i + 1] = bank1[i];
  }
  wram_map_2m();
}

void wram_map_2m() {
  uint8_t* whole = mcd_bytes(mcd_unit.mcd_word_ram);
  const uint32_t b = mcd_unit.mcd_boot_slot;
  for (uint32_t i = 0; i < 4; ++i)
    mcd_main_slot(b + MAIN_WRAM_SLOT + i, whole + i * 0x10000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Clearing the handlers removes the dot image that wram_map_1m installs; neither function
  // touches the memory pointers of these slots.
  for (uint32_t slot = SUB_DOT_SLOT; slot < SUB_BANK_SLOT; ++slot) {
    cpu68k_map_slot& s = cpu68k_sub.map[slot];
    s.on_read8 = nullptr;
    s.on_read16 = nullptr;
    s.on_write8 = nullptr;
    s.on_write16 = nullptr;
  }
  for (uint32_t slot = SUB_BANK_SLOT; slot < SUB_BANK_SLOT + 2; ++slot) {
    cpu68k_map_slot& s = cpu68k_sub.map[slot];
    s.on_read8 = subbus_openbus_rd8;
    s.on_read16 = subbus_openbus_rd16;
    s.on_write8 = empty_handler;
    s.on_write16 = empty_handler;
  }
}

// Copies no data, so the banks must already hold the current contents. A change of RET alone just
// swaps which CPU sees which bank.
void wram_map_1m(uint32_t ret) {
  const int main_bank = ret ? 1 : 0;
  const int sub_bank = ret ? 0 : 1;
  const uint32_t b = mcd_unit.mcd_boot_slot + MAIN_WRAM_SLOT;
  uint8_t* main_mem = bank_bytes(main_bank);
  mcd_main_slot(b, main_mem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  mcd_main_slot(b + 1, main_mem + 0x10000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The upper two slots show the same bank a second time, as the cell image; data written through
  // either view appears in the other.
  for (uint32_t i = 2; i < 4; ++i) {
    uint8_t* mem = main_mem + (i - 2) * 0x10000;
    if (main_bank)
      mcd_main_slot(b + i, mem, wram_cell_rd8_b1, wram_cell_rd16_b1, wram_cell_wr8_b1, wram_cell_wr16_b1,
                    wram_cell_rd8_b1, wram_cell_wr8_b1);
    else
      mcd_main_slot(b + i, mem, wram_cell_rd8_b0, wram_cell_rd16_b0, wram_cell_wr8_b0, wram_cell_wr16_b0,
                    wram_cell_rd8_b0, wram_cell_wr8_b0);
  }
  for (uint32_t slot = SUB_DOT_SLOT; slot < SUB_BANK_SLOT; ++slot) {
    cpu68k_map_slot& s = cpu68k_sub.map[slot];
    if (sub_bank) {
      s.on_read8 = wram_dot_rd8_b1;
      s.on_read16 = wram_dot_rd16_b1;
      s.on_write8 = wram_dot_wr8_b1;
      s.on_write16 = wram_dot_wr16_b1;
    } else {
      s.on_read8 = wram_dot_rd8_b0;
      s.on_read16 = wram_dot_rd16_b0;
      s.on_write8 = wram_dot_wr8_b0;
      s.on_write16 = wram_dot_wr16_b0;
    }
  }
  uint8_t* sub_mem = bank_bytes(sub_bank);
  mcd_sub_slot(SUB_BANK_SLOT, sub_mem, nullptr, nullptr, nullptr, nullptr);
  mcd_sub_slot(SUB_BANK_SLOT + 1, sub_mem + 0x10000, nullptr, nullptr, nullptr, nullptr);
}

void wram_dma_bank0(uint32_t count) { dma_bank(0, count); }
void wram_dma_bank1(uint32_t count) { dma_bank(1, count); }

// As dma_bank, but with one more address bit for the 256 KB image: the start reaches 0x3FFF8, and
// the copy wraps to offset 0 past the end.
void wram_dma_whole(uint32_t count) {
  const uint32_t d = (mcd_reg16(0x0A) & 0x7FFF) * 8;
  mcd_reg16(0x0A) = uint16_t(mcd_reg16(0x0A) + (count >> 2));
  dma_copy(mcd_unit.mcd_word_ram, d, 0x3FFFE, count);
}
