// The gate array seen from the main 68000: registers 0x00-0x3F at
// A12000-A1203F (repeating through A120FF).
#include "console/bus68k.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_kernel.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/gate_array.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace {

// Each watch bit stands for a byte register: bit n for registers 0x03, 0x0E, 0x0F and 0x10-0x1F,
// while 0x20-0x2F reuse bits 16-31 as r - 0x10.
constexpr uint32_t WATCH_MEMORY_MODE = 0x0008;
constexpr uint32_t WATCH_MAIN_FLAGS = 0x4000;
constexpr uint32_t WATCH_SUB_FLAGS = 0x8000;
constexpr uint32_t HINT_VECTOR_WORD = 0x72;  // in the BIOS, through main slot b
constexpr uint8_t IFL2 = 0x01;

inline uint32_t main_time_in_sclk() { return mcd_main_to_sub(cpu68k_main.clock); }

// The low half of the level-4 vector at 0x70; the high half keeps the value a hard restart puts
// there.
uint16_t& hint_vector_word() {
  uint8_t* mem = cpu68k_main.map[mcd_unit.mcd_boot_slot].host_mem;
  return *reinterpret_cast<uint16_t*>(mem + HINT_VECTOR_WORD);
}

// Level-2 request from the main CPU, when the sub CPU enables it.
void level2_request() {
  // Both marks stay until sub68k_irq_acknowledge clears them for level 2. Callers check the enable
  // bit in register 0x33 first.
  mcd_reg8(0x00) |= IFL2;
  mcd_unit.mcd_irq_pending_bits |= 4;
  mcd_irq_update();
}

// Bit 0 lets the sub CPU run and bit 1 requests its bus. It restarts only when bit 0 goes from 0
// to 1, so the register must be stored last. Writing 3 from reset restarts it but keeps it held.
void reset_write(uint32_t data) {
  cpu68k_state& sub = cpu68k_sub;
  if (data & 1) {
    if (!(mcd_reg8(0x01) & 1)) sub68k_restart();
    sub.wait_state = (sub.wait_state & ~2u) | (data & 2);
  } else {
    sub.wait_state |= 2;
  }
  mcd_reg8(0x01) = uint8_t(data);
}

// The memory-mode rule; width 8 for a byte write of register 3, 16 for a word
// write of word 1 (register 2 is its high byte).
uint32_t memory_mode_rule(uint32_t old, uint32_t data, uint32_t width_mask) {
  // In 1M, writing DMNA as 1 only notes the request, and writing 0 sets the bit: old 0x05 with
  // data 0x40 gives 0x47.
  if (old & 0x04) {
    if (data & 0x02) {
      mcd_unit.mcd_dmna_pending = 1;
      return (old & 0x3F) | (data & ~0x3Fu & width_mask);
    }
    return (old & 0x3D) | (data & ~0x3Du & width_mask) | 0x02;
  }
  // In 2M, writing DMNA as 1 clears RET: old 0x01 with data 0x02 gives 0x02. Writing 0 changes
  // only the bits outside the low six.
  if (data & 0x02) {
    mcd_unit.mcd_dmna_pending = 1;
    return (old & 0x3C) | (data & ~0x3Du & width_mask);
  }
  return (old & 0x3F) | (data & ~0x3Fu & width_mask);
}

}  // namespace

uint32_t mcd_main_reg_read8(uint32_t address) {
  const uint32_t r = address & 0x3F;
  if (r >= 0x30) return bus68k_openbus_read8(address);
  if (r == 0x03) {
    cpu68k_spin_watch(WATCH_MEMORY_MODE);
  } else if (r == 0x0F) {
    // The sub CPU must reach the main CPU's time first, or the flags read would be stale.
    mcd_sub_catch_up();
    cpu68k_spin_watch(WATCH_SUB_FLAGS);
  } else if (r >= 0x20) {
    cpu68k_spin_watch(1u << (r - 0x10));
  }
  return mcd_reg8(r);
}

uint32_t mcd_main_reg_read16(uint32_t address) {
  const uint32_t r = address & 0x3F;
  if (r >= 0x30) return bus68k_openbus_read16(address);
  switch (r) {
    case 0x02: cpu68k_spin_watch(WATCH_MEMORY_MODE); break;
    case 0x06: return hint_vector_word();
    // Not a plain read: each access takes a word from the CDC and moves its pointers.
    case 0x08: return lc8951_host_word();
    case 0x0C:
      // The count is derived from elapsed time plus the stored value and wraps at 12 bits, so
      // 0xFFF is followed by 0.
      return ((main_time_in_sclk() - mcd_unit.mcd_stopwatch_base) / MCD_STOPWATCH_SCLK + mcd_reg16(0x0C)) & 0xFFF;
    default:
      if (r >= 0x20) {
        mcd_sub_catch_up();
        cpu68k_spin_watch(3u << (r - 0x10));
      }
      break;
  }
  return mcd_reg16(r & 0x3E);
}

void mcd_main_reg_write8(uint32_t address, uint32_t data) {
  const uint32_t r = address & 0x3F;
  data &= 0xFF;
  switch (r) {
    case 0x00:
      if ((data & 1) && (mcd_reg8(0x33) & 0x04)) {
        mcd_sub_catch_up();
        level2_request();
      }
      return;
    case 0x01: reset_write(data); return;
    case 0x02: mcd_reg8(0x02) = uint8_t(data); return;
    case 0x03:
      sub68k_wake_on_write(WATCH_MEMORY_MODE);
      mcd_prg_window(data >> 6);
      mcd_reg8(0x03) = uint8_t(memory_mode_rule(mcd_reg8(0x03), data, 0xFF));
      return;
    // Either byte address sets the main flags at 0x0E; the sub CPU's flags at 0x0F are not
    // writable from here.
    case 0x0E:
    case 0x0F:
      sub68k_wake_on_write(WATCH_MAIN_FLAGS);
      mcd_reg8(0x0E) = uint8_t(data);
      return;
    default:
      if (r >= 0x10 && r < 0x20) {
        sub68k_wake_on_write(1u << r);
        mcd_reg8(r) = uint8_t(data);
      }
      return;
  }
}

void mcd_main_reg_write16(uint32_t address, uint32_t data) {
  const uint32_t r = address & 0x3E;
  data &= 0xFFFF;
  switch (r) {
    case 0x00:
      reset_write(data & 0xFF);
      if ((data & 0x100) && (mcd_reg8(0x33) & 0x04)) level2_request();
      mcd_reg8(0x01) = uint8_t(data);
      return;
    case 0x02:
      sub68k_wake_on_write(WATCH_MEMORY_MODE);
      // The mask drops register 2, which is still in the upper byte of a word write.
      mcd_prg_window((data >> 6) & 3);
      mcd_reg16(0x02) = uint16_t(memory_mode_rule(mcd_reg16(0x02), data, 0xFFFF));
      return;
    case 0x06: hint_vector_word() = uint16_t(data); return;
    case 0x0E:
      sub68k_wake_on_write(WATCH_MAIN_FLAGS);
      mcd_reg8(0x0E) = uint8_t(data);
      return;
    default:
      if (r >= 0x10 && r < 0x20) {
        // A word covers two byte registers, so two watch bits are woken: 0x12 gives bits 18 and
        // 19.
        sub68k_wake_on_write(3u << (r & 0x1E));
        mcd_reg16(r) = uint16_t(data);
      }
      return;
  }
}
