/*
 * Backs the sub CPU's side of the Mega-CD gate array: a memory access arrives at a slot handler,
 * which passes it to the register decoder, the sound chip, backup RAM or program RAM. Register
 * values live in one store in mcd_unit, and the decoder adds side effects such as timers,
 * interrupts and word RAM remapping. The two CPUs run at separate times, so handlers bring the
 * other one up to date before a shared register changes. A CPU that keeps reading the same
 * register is parked until a write wakes it, which requires the wake call to precede the store.
 */
#include "megacd/gate_array.h"

#include "console/bus68k.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_kernel.h"
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"
#include "megacd/word_ram.h"

// One full 64 KB slot of zeros, aligned so that it can also be read as 16-bit words.
alignas(2) constinit uint8_t mcd_open_page[0x10000]{};

namespace {

// Register numbers (byte R at sub address FF8000 + R).
enum : uint32_t {
  REG_RESET = 0x01,
  REG_WRITE_PROTECT = 0x02,
  REG_MEMORY_MODE = 0x03,
  REG_CDC_MODE = 0x04,
  REG_LED = 0x06,  // the LED byte; also the high byte of the sub's word 0
  REG_CDC_DATA = 0x07,
  REG_CDC_HOST = 0x08,
  REG_DMA_ADDR = 0x0A,
  REG_STOPWATCH = 0x0C,
  REG_MAIN_FLAGS = 0x0E,
  REG_SUB_FLAGS = 0x0F,
  REG_TIMER = 0x31,
  REG_IRQ_MASK = 0x33,
  REG_DRIVE_CONTROL = 0x37,
  REG_COMMAND_LAST = 0x4A,
  REG_FONT_COLOURS = 0x4D,
  REG_FONT_BITS = 0x4E,
  REG_GRAPHICS = 0x58,
  REG_TRACE_ADDR = 0x66,
};

// Each fixed watch bit is the low nibble of its register number: 0x03 gives bit 3, 0x58 gives bit
// 8 and 0x0F gives bit 15. Bits 0 and 1 must stay free, because poll_watch uses bit 0 as a flag
// and mcd_resume_parked preserves bit 1.
constexpr uint32_t WATCH_MEMORY_MODE = 0x0008;
constexpr uint32_t WATCH_CDC_MODE = 0x0010;
constexpr uint32_t WATCH_GRAPHICS = 0x0100;
constexpr uint32_t WATCH_MAIN_FLAGS = 0x4000;
constexpr uint32_t WATCH_SUB_FLAGS = 0x8000;
// Longest gap between two reads that still counts as polling, each in the clock units of the CPU
// it applies to.
constexpr uint32_t SUB_WATCH_SCLK = 392;
constexpr uint32_t MAIN_WATCH_MCLK = 840;
constexpr uint32_t DRIVE_HOST_CLOCK = 0x04;

// Uses the upper half of the mask, clear of the fixed bits above. Registers 0x10-0x1F and
// 0x20-0x2F share these bits (0x13 and 0x23 both give bit 19).
inline uint32_t byte_watch(uint32_t r) { return 1u << (16 + (r & 0xF)); }
// Sets the bits of both bytes in the word, so a word write to 0x20 also wakes a CPU polling only
// byte 0x21.
inline uint32_t word_watch(uint32_t r) { return 3u << (16 + (r & 0xE)); }

// The opcode stream the sub CPU executes.
inline uint32_t sub_pc_word() { return cpu68k_direct_read16<cpu68k_sub_traits>(cpu68k_sub.pc); }

// The main CPU brought up to the sub CPU's time, unless it is waiting or is
// the one running (a sub run started from inside its own instruction).
void main_catch_up() {
  if (cpu68k_main.wait_state == 0 && cpu68k_run_depth<cpu68k_main_traits> == 0)
    cpu68k_advance_to(mcd_sub_to_main(cpu68k_sub.clock));
}

// Expands four font bits into four 4-bit pixels, leftmost first: a 1 takes the high nibble of the
// colour byte, a 0 the low one. Register 0x50 uses bits 15-12, 0x52 the next four. With colours
// 0xA3 and top bits 1010 the result is 0xA3A3.
uint32_t font_word(uint32_t r) {
  const uint32_t k = (r - 0x50) >> 1;
  const uint32_t bits = mcd_reg16(REG_FONT_BITS);
  const uint32_t colours = mcd_reg8(REG_FONT_COLOURS);
  uint32_t w = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t bit = (bits >> (15 - 4 * k - i)) & 1;
    w |= (bit ? colours >> 4 : colours & 0xF) << (12 - 4 * i);
  }
  return w;
}

// The count is never stepped; it is derived from the time since the base, with the stored register
// as an offset, and wraps from 0xFFF to 0.
uint32_t stopwatch_at(uint32_t sclk) {
  return ((sclk - mcd_unit.mcd_stopwatch_base) / MCD_STOPWATCH_SCLK + mcd_reg16(REG_STOPWATCH)) & 0xFFF;
}

void timer_start(uint32_t v) {
  v &= 0xFF;
  mcd_unit.mcd_timer_left = v * MCD_STOPWATCH_SCLK;
  // The line step subtracts whole lines: count from the time of the write.
  if (v) mcd_unit.mcd_timer_left += cpu68k_sub.clock - mcd_unit.mcd_line_base;
  mcd_reg8(REG_TIMER) = uint8_t(v);
}

void irq_mask_write(uint32_t v) {
  v &= 0xFF;
  // Bit 2 of the mask is mirrored into bit 7 of register 0 (0x04 << 5 = 0x80). Sub writes to
  // register 0 go to the LED byte instead, so they cannot disturb this copy.
  mcd_reg8(0x00) = uint8_t((mcd_reg8(0x00) & 0x7F) | ((v & 0x04) << 5));
  mcd_unit.mcd_irq_pending_bits &= uint8_t(~(v & 0x02));
  mcd_reg8(REG_IRQ_MASK) = uint8_t(v);
  mcd_irq_update();
}

void drive_control_write(uint32_t v) {
  // Only a 0 to 1 change of this bit restarts the drive clock; writing 1 again leaves its phase
  // alone.
  if ((v & DRIVE_HOST_CLOCK) && !(mcd_reg8(REG_DRIVE_CONTROL) & DRIVE_HOST_CLOCK)) {
    // The first tick falls 2,000,000 / 3 sclk after the write.
    cddrv.clock = (mcd_unit.mcd_line_base - cpu68k_sub.clock) * 3;
    // The request is recorded even while masked; only the immediate interrupt update depends on
    // the mask.
    mcd_unit.mcd_irq_pending_bits |= 0x10;
    if (mcd_reg8(REG_IRQ_MASK) & 0x10) mcd_irq_update();
  }
  mcd_reg8(REG_DRIVE_CONTROL) = uint8_t(v);
}

void memory_mode_write(uint32_t v) {
  v &= 0xFF;
  // Must come before any change to the register, so that a main CPU running behind still sees the
  // old value.
  cpu68k_wake_on_write(WATCH_MEMORY_MODE);
  uint8_t& r = mcd_reg8(REG_MEMORY_MODE);
  // Neither bit 0 nor bit 2 changes, so there is nothing to remap: only bits 2-4 are taken, while
  // bit 1 and the top three bits keep their values.
  if (((v ^ r) & 0x05) == 0) {
    r = uint8_t((r & ~0x1C) | (v & 0x1C));
    return;
  }
  if (v & 0x04) {
    // The layout is converted only on entry to this mode; later writes with bit 2 set just select
    // the mapping through bit 0.
    if (!(r & 0x04)) wram_set_layout(4);
    wram_map_1m(v & 1);
    if (v & 1) mcd_unit.mcd_dmna_pending = 0;
    r = uint8_t((r & 0xE0) | (v & 0x1D));
    return;
  }
  if (r & 0x04) {
    wram_set_layout(0);
    // On leaving the mode selected by bit 2, bit 0 is forced to 1 unless mcd_dmna_pending is set.
    // From r = 0x05, writing 0x00 gives 0x01 with nothing pending, and 0x02 with the request
    // pending.
    if (!mcd_unit.mcd_dmna_pending) v |= 1;
    if (!(v & 1)) {
      r = uint8_t((r & ~0x1D) | (v & 0x1D) | 0x02);
      return;
    }
  }
  if (v & 1) {
    mcd_unit.mcd_dmna_pending = 0;
    r = uint8_t((r & 0xE0) | (v & 0x1D));
  } else {
    // Bit 2 stays clear and bit 0 is written as 0, which cannot clear a bit 0 that is already set:
    // r = 0x01 with v = 0x08 becomes 0x09.
    r = uint8_t((r & ~0x1C) | (v & 0x1C));
  }
}

// Byte reads of the registers that have a meaning of their own; reads of the
// mirrors (FF8200 and up) and of FF8100-FF81FF are plain storage.
uint32_t reg_read8(uint32_t address) {
  const uint32_t r = address & 0x1FF;
  if ((address & 0xFFFF00) != 0xFF8000) {
    if ((r & 0x1F0) == 0x010) sub68k_spin_watch(byte_watch(r));
    return mcd_reg8(r);
  }
  switch (r) {
    // Register 0 reads back the LED byte, not its own storage, which holds the mirrored interrupt
    // mask bit.
    case 0x00: return mcd_reg8(REG_LED);
    case REG_RESET: return 0x01;
    case REG_MEMORY_MODE: sub68k_spin_watch(WATCH_MEMORY_MODE); break;
    case REG_CDC_MODE: sub68k_spin_watch(WATCH_CDC_MODE); break;
    case REG_CDC_DATA: return lc8951_reg_fetch();
    case REG_MAIN_FLAGS: sub68k_spin_watch(WATCH_MAIN_FLAGS); break;
    case REG_GRAPHICS: sub68k_spin_watch(WATCH_GRAPHICS); break;
    default:
      if (r >= 0x10 && r < 0x20) sub68k_spin_watch(byte_watch(r));
      else if (r >= 0x50 && r < 0x57) return (r & 1) ? font_word(r & ~1u) & 0xFF : font_word(r) >> 8;
      break;
  }
  return mcd_reg8(r);
}

// A word access has no address bit 0: an odd address reads the word it lies in.
uint32_t reg_read16(uint32_t address) {
  const uint32_t r = address & 0x1FE;
  if ((address & 0xFFFF00) != 0xFF8000) {
    if ((r & 0x1F0) == 0x010) sub68k_spin_watch(word_watch(r));
    return mcd_reg16(r);
  }
  switch (r) {
    case 0x00: return uint32_t(mcd_reg8(REG_LED)) << 8 | mcd_reg8(REG_CDC_DATA);
    case REG_WRITE_PROTECT: sub68k_spin_watch(WATCH_MEMORY_MODE); break;
    case REG_CDC_HOST: return lc8951_host_word();
    case REG_STOPWATCH: return stopwatch_at(cpu68k_sub.clock);
    default:
      if (r >= 0x10 && r < 0x20) {
        // Main CPU writes made up to this moment must land before the value is read.
        main_catch_up();
        sub68k_spin_watch(word_watch(r));
      } else if (r >= 0x50 && r < 0x57) {
        return font_word(r);
      }
      break;
  }
  return mcd_reg16(r);
}

void reg_write8(uint32_t address, uint32_t v) {
  // Unlike reads, writes are not checked for mirrors: FF8233 reaches the same register as FF8033.
  const uint32_t r = address & 0x1FF;
  v &= 0xFF;
  switch (r) {
    case 0x00: mcd_reg8(REG_LED) = uint8_t(v); return;
    case REG_RESET:
      // Only a write with bit 0 clear restarts; a 1 has no effect.
      if (!(v & 1)) mcd_restart(0);
      return;
    case REG_MEMORY_MODE: memory_mode_write(v); return;
    case REG_CDC_DATA: lc8951_reg_store(uint8_t(v)); return;
    case REG_MAIN_FLAGS:
    case REG_SUB_FLAGS:
      // Either byte address lands in the sub's own flag byte, so the sub CPU cannot alter the main
      // CPU's flags.
      cpu68k_wake_on_write(WATCH_SUB_FLAGS);
      mcd_reg8(REG_SUB_FLAGS) = uint8_t(v);
      return;
    case REG_TIMER: timer_start(v); return;
    case REG_IRQ_MASK: irq_mask_write(v); return;
    case REG_DRIVE_CONTROL: drive_control_write(v); return;
    default:
      if (r >= 0x20 && r < 0x30) cpu68k_wake_on_write(byte_watch(r));
      mcd_reg8(r) = uint8_t(v);
      return;
  }
}

void reg_write16(uint32_t address, uint32_t v) {
  const uint32_t r = address & 0x1FE;
  v &= 0xFFFF;
  const uint32_t low = v & 0xFF;
  switch (r) {
    case 0x00:
      if (!(low & 1)) mcd_restart(0);
      mcd_reg8(REG_LED) = uint8_t(v >> 8);
      return;
    case REG_WRITE_PROTECT: memory_mode_write(low); return;
    case REG_LED: lc8951_reg_store(uint8_t(low)); return;
    case REG_STOPWATCH: {
      mcd_record& u = mcd_unit;
      // Advances the base by whole ticks only, so clearing the count keeps the tick phase: after
      // 2.5 periods it moves by 2, and the next tick is still half a period away.
      u.mcd_stopwatch_base += (cpu68k_sub.clock - u.mcd_stopwatch_base) / MCD_STOPWATCH_SCLK * MCD_STOPWATCH_SCLK;
      mcd_reg16(REG_STOPWATCH) = 0;
      return;
    }
    case REG_MAIN_FLAGS:
      cpu68k_wake_on_write(WATCH_SUB_FLAGS);
      mcd_reg8(REG_SUB_FLAGS) = uint8_t(low);
      return;
    case REG_TIMER - 1:
      mcd_reg8(REG_TIMER - 1) = uint8_t(v >> 8);
      timer_start(low);
      return;
    case REG_IRQ_MASK - 1:
      mcd_reg8(REG_IRQ_MASK - 1) = uint8_t(v >> 8);
      irq_mask_write(low);
      return;
    case REG_COMMAND_LAST:
      // The written value is discarded: the word is cleared, then the command runs. A byte write
      // here only stores.
      mcd_reg16(REG_COMMAND_LAST) = 0;
      cddrv_run_command();
      return;
    case REG_TRACE_ADDR:
      mcd_reg16(REG_TRACE_ADDR) = uint16_t(v);
      stamp_begin(v, cpu68k_sub.clock);
      return;
    default:
      if (r >= 0x20 && r < 0x30) cpu68k_wake_on_write(word_watch(r));
      mcd_reg16(r) = uint16_t(v);
      return;
  }
}

}  // namespace

// --- slot helpers -----------------------------------------------------------

void mcd_main_slot(uint32_t slot, uint8_t* mem, mcd_read_fn r8, mcd_read_fn r16, mcd_write_fn w8, mcd_write_fn w16,
                   z80win_read_fn zr, z80win_write_fn zw) {
  cpu68k_map_slot& s = cpu68k_main.map[slot & 0xFF];
  s = cpu68k_map_slot{mem, r8, r16, w8, w16};
  // The Z80 window has its own handler table, which must change together with the main CPU's slot.
  z80_window_map[slot & 0xFF] = {zr, zw};
}

void mcd_sub_slot(uint32_t slot, uint8_t* mem, mcd_read_fn r8, mcd_read_fn r16, mcd_write_fn w8, mcd_write_fn w16) {
  cpu68k_sub.map[slot & 0xFF] = cpu68k_map_slot{mem, r8, r16, w8, w16};
}

void mcd_prg_window(uint32_t bank) {
  const uint32_t b = mcd_unit.mcd_boot_slot;
  // Each bank is 128 KB and fills two 64 KB slots; bank 3 starts at 0x60000. Only the memory
  // pointers move, so the handlers already in those slots stay in force.
  uint8_t* mem = mcd_bytes(mcd_unit.mcd_prg_ram) + (bank & 3) * 0x20000;
  cpu68k_main.map[b + 2].host_mem = mem;
  cpu68k_main.map[b + 3].host_mem = mem + 0x10000;
}

// --- sub slot 0xFF -----------------------------------------------------------

uint32_t subio_rd8(uint32_t address) {
  if ((address & 0xFFFF) >= 0x8000) return reg_read8(address);
  // Below 0x8000 the sound chip answers on odd bytes only, so FF2001 is chip address 0x1000. An
  // even byte read returns the high byte of the opcode word at the program counter, and an even
  // byte write is dropped.
  if (address & 1) return rf5c164_fetch((address >> 1) & 0x1FFF);
  return sub_pc_word() >> 8;
}

uint32_t subio_rd16(uint32_t address) {
  if ((address & 0xFFFF) >= 0x8000) return reg_read16(address);
  return rf5c164_fetch((address >> 1) & 0x1FFF);
}

void subio_wr8(uint32_t address, uint32_t value) {
  if ((address & 0xFFFF) >= 0x8000) return reg_write8(address, value);
  if (address & 1) rf5c164_store(uint8_t(value), (address >> 1) & 0x1FFF);
}

void subio_wr16(uint32_t address, uint32_t value) {
  if ((address & 0xFFFF) >= 0x8000) return reg_write16(address, value);
  rf5c164_store(uint8_t(value), (address >> 1) & 0x1FFF);
}

// --- other sub slots ----------------------------------------------------------

uint32_t bram_rd8(uint32_t address) { return (address & 1) ? mcd_unit.mcd_backup_ram[(address >> 1) & 0x1FFF] : 0xFF; }
uint32_t bram_rd16(uint32_t address) { return 0xFF00 | mcd_unit.mcd_backup_ram[(address >> 1) & 0x1FFF]; }
void bram_wr8(uint32_t address, uint32_t value) {
  if (address & 1) mcd_unit.mcd_backup_ram[(address >> 1) & 0x1FFF] = uint8_t(value);
}
void bram_wr16(uint32_t address, uint32_t value) { mcd_unit.mcd_backup_ram[(address >> 1) & 0x1FFF] = uint8_t(value); }

uint32_t subbus_openbus_rd8(uint32_t address) {
  // Unmapped reads return the opcode word at the program counter, with address bit 0 choosing the
  // byte.
  return cpu68k_direct_read8<cpu68k_sub_traits>(cpu68k_sub.pc | (address & 1));
}
uint32_t subbus_openbus_rd16(uint32_t) { return sub_pc_word(); }

void prgram_guard_wr8(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0x7FFFF;
  // The register protects the start of program RAM in 512-byte steps: 0x10 blocks writes below
  // 0x2000. The ^ 1 is needed because the RAM is held as host-order 16-bit words, with the two
  // bytes of each swapped.
  if (a >= mcd_reg8(REG_WRITE_PROTECT) * 512u) mcd_bytes(mcd_unit.mcd_prg_ram)[a ^ 1] = uint8_t(value);
}
void prgram_guard_wr16(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0x7FFFE;
  if (a >= mcd_reg8(REG_WRITE_PROTECT) * 512u) mcd_unit.mcd_prg_ram[a >> 1] = uint16_t(value);
}

void prgram_dma_words(uint32_t count) {
  // The address register counts units of 8 bytes, hence count >> 2 for a word count: 0x400 words
  // advance it by 0x100. Both pointers move before the protect test, so a blocked transfer still
  // advances them.
  uint32_t d = mcd_reg16(REG_DMA_ADDR) * 8u;
  mcd_reg16(REG_DMA_ADDR) = uint16_t(mcd_reg16(REG_DMA_ADDR) + (count >> 2));
  uint32_t s = lc8951.dac & 0x3FFE;
  lc8951.dac = uint16_t(lc8951.dac + 2 * count);
  // The protect test is made once, on the start address.
  if (d < mcd_reg8(REG_WRITE_PROTECT) * 512u) return;
  const uint8_t* buf = lc8951.buffer_ram;
  for (uint32_t i = 0; i < count; ++i) {
    mcd_unit.mcd_prg_ram[(d & 0x7FFFE) >> 1] = uint16_t(buf[s] << 8 | buf[s + 1]);
    // The source wraps within the 16 KB buffer, and the destination is masked to 512 KB.
    s = (s + 2) & 0x3FFE;
    d += 2;
  }
}

// --- poll detection and wake-up ------------------------------------------------

namespace {

// Detects a polling loop by three reads of a watched register from the same program counter, each
// within the window of the last. The first records the place, the second sets bit 0 of spin_regs,
// the third parks the CPU. A read from another place inside the window leaves the record
// untouched.
void poll_watch(cpu68k_state& c, uint32_t mask, uint32_t window) {
  if (!(c.spin_regs & mask)) {
    c.spin_regs = mask;
    c.spin_pc = c.pc;
    c.spin_until = c.clock + window;
  } else if (c.clock > c.spin_until) {
    c.spin_pc = c.pc;
    c.spin_until = c.clock + window;
  } else if (c.pc != c.spin_pc) {
  } else if (c.spin_regs & 1) {
    // Third hit: parked for the rest of the slice.
    c.clock = c.slice_end;
    c.wait_state = mask;
  } else {
    c.spin_regs |= 1;
    c.spin_until = c.clock + window;
  }
}

// A CPU parked on mask resumes at the writer's time t.
void wake(cpu68k_state& parked, uint32_t t, uint32_t mask) {
  mcd_resume_parked(parked, t, mask);
  // Both CPUs forget their polling history for this register, since its value is changing and a
  // loop must be detected afresh.
  cpu68k_main.spin_regs &= ~mask;
  cpu68k_sub.spin_regs &= ~mask;
}

}  // namespace

void mcd_resume_parked(cpu68k_state& parked, uint32_t t, uint32_t mask) {
  if (parked.wait_state & mask) {
    parked.clock = t;
    // Clears every parking reason but keeps bit 1, so a CPU also held by that bit stays stopped.
    parked.wait_state &= 2;
  }
}

void sub68k_spin_watch(uint32_t mask) { poll_watch(cpu68k_sub, mask, SUB_WATCH_SCLK); }
void cpu68k_spin_watch(uint32_t mask) { poll_watch(cpu68k_main, mask, MAIN_WATCH_MCLK); }

void mcd_sub_catch_up() {
  if (cpu68k_sub.wait_state == 0 && cpu68k_run_depth<cpu68k_sub_traits> == 0)
    sub68k_advance_to(mcd_main_to_sub(cpu68k_main.clock));
}

void cpu68k_wake_on_write(uint32_t mask) {
  // The write time is taken first, then the main CPU runs up to it. If it parks itself during that
  // run, the wake that follows still releases it at this time.
  const uint32_t t = mcd_sub_to_main(cpu68k_sub.clock);
  main_catch_up();
  wake(cpu68k_main, t, mask);
}

void sub68k_wake_on_write(uint32_t mask) {
  // Mirror image for main CPU writes: the sub CPU catches up first, then resumes at the main CPU's
  // time converted to sub clocks.
  const uint32_t t = mcd_main_to_sub(cpu68k_main.clock);
  mcd_sub_catch_up();
  wake(cpu68k_sub, t, mask);
}
