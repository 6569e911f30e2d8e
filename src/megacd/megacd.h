#pragma once
// The Mega CD unit: its memories, the gate array's register file, the line and
// timer bookkeeping and the records of its chips, all in one record that lives
// in the cartridge storage from byte 0x810000 on (a disc and a cartridge image
// larger than that, or a lock-on image, exclude each other).
//
// Two clocks: the main 68000 counts mclk (3420 per line), the Mega CD side sclk
// (3184 per line, 4 per sub-CPU cycle), both from the frame start. Times cross
// between the sides by the ratio 3420 / 3184, rounding down.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "cartridge/cart16.h"
#include "cpu68k/cpu68k.h"
#include "megacd/cddrv.h"
#include "megacd/lc8951.h"
#include "megacd/rf5c164.h"
#include "megacd/stamp.h"

inline constexpr uint8_t MCD_BOOT_DISC = 0x00;
inline constexpr uint8_t MCD_BOOT_CART = 0x40;

inline constexpr uint32_t MCD_LINE_SCLK = 3184;
inline constexpr uint32_t MCD_STOPWATCH_SCLK = 1536;  // per stopwatch count and per timer unit

struct mcd_record {
  uint8_t mcd_boot_slot;         // MCD_BOOT_DISC or MCD_BOOT_CART, added to the main slot numbers
  uint8_t ramcart_size_code;     // 6 for the 512 KB RAM cartridge, else 0
  uint8_t ramcart_write_enable;  // bit 0: data writes allowed
  uint32_t ramcart_mask;         // byte index mask of the RAM cartridge's data
  // Host-order words: the byte at 68000 address a is at byte offset a ^ 1.
  uint16_t mcd_bios[0x10000];               // 128 KB
  uint16_t mcd_prg_ram[0x40000];            // 512 KB
  uint16_t mcd_word_ram_banks[2][0x10000];  // 1M layout: bank 0, bank 1
  uint16_t mcd_word_ram[0x20000];           // 2M layout, 256 KB
  uint8_t mcd_backup_ram[0x2000];           // plain bytes, one per odd sub address
  uint16_t mcd_gate_regs[0x100];            // byte register R at byte offset R ^ 1
  uint32_t mcd_line_base;                   // sclk at the start of the current line
  uint32_t mcd_stopwatch_base;              // sclk origin of the stopwatch count
  uint32_t mcd_timer_left;                  // sclk to the next timer interrupt, signed; 0 = off
  uint8_t mcd_irq_pending_bits;             // bit n = sub level n pending
  uint8_t mcd_dmna_pending;                 // 1 while the main CPU's word-RAM request waits
  stamp_record graphics;
  lc8951_record cdc;
  cddrv_record drive;
  cddrv_toc_record toc;
  rf5c164_record pcm;
};
static_assert(std::is_trivially_copyable_v<mcd_record>);

inline constexpr uint32_t MCD_UNIT_OFFSET = 0x810000;  // within cart16.rom_image

// The record, placed in the cartridge storage.
extern mcd_record& mcd_unit;

// Byte register R of the gate array (R = sub address - 0xFF8000, 0-0x1FF).
inline uint8_t& mcd_reg8(uint32_t r) { return reinterpret_cast<uint8_t*>(mcd_unit.mcd_gate_regs)[(r & 0x1FF) ^ 1]; }
// Word register at even R (the even byte high).
inline uint16_t& mcd_reg16(uint32_t r) { return mcd_unit.mcd_gate_regs[(r & 0x1FF) >> 1]; }

// Sub level for pending bits p and mask m: the highest n in 1..6 set in both
// (index ((m >> 1) & (p >> 1))).
extern const uint8_t mcd_priority_table[64];

inline uint32_t mcd_main_to_sub(uint32_t mclk) { return uint32_t(uint64_t(mclk) * MCD_LINE_SCLK / 3420); }
inline uint32_t mcd_sub_to_main(uint32_t sclk) { return uint32_t(uint64_t(sclk) * 3420 / MCD_LINE_SCLK); }

// Set-up, once per machine set-up, after mcd_boot_slot and the BIOS are in place.
void mcd_power_on();
// hard = 1: console reset; hard = 0: the sub CPU's peripheral reset.
void mcd_restart(int hard);
// One line of Mega CD time; target: main 68000 time of the line end.
void mcd_run_line(uint32_t target);
// Recomputes the sub CPU's level from the pending bits and the mask register.
void mcd_irq_update();

// Poll detection and wake-up. Watch masks: 0x0008 memory mode, 0x0010 CDC
// mode, 0x0100 graphics status, 0x4000 main flags, 0x8000 sub flags,
// 1 << (16 + k) command or status byte k; bit 0 marks a second hit.
void cpu68k_spin_watch(uint32_t mask);
void sub68k_spin_watch(uint32_t mask);
// A sub write the main CPU may be polling: the main CPU is run up to the
// write's time and woken when parked on mask.
void cpu68k_wake_on_write(uint32_t mask);
// The main side's twin.
void sub68k_wake_on_write(uint32_t mask);
// The one way a parked CPU resumes: when parked on mask, at time t, keeping a hold
// (reset or bus request) set while it was parked. The wakes above use it, and so do
// the chips' ends of an operation (mask 0x0010 CDC DMA, 0x0100 graphics).
void mcd_resume_parked(cpu68k_state& parked, uint32_t t, uint32_t mask);

// Main-side registers at A12000-A1203F.
uint32_t mcd_main_reg_read8(uint32_t address);
uint32_t mcd_main_reg_read16(uint32_t address);
void mcd_main_reg_write8(uint32_t address, uint32_t data);
void mcd_main_reg_write16(uint32_t address, uint32_t data);

// Save-state block without the cartridge block: the gate-array registers, line
// base and timer (u32 each), pending bits and word-RAM request; the graphics,
// CDC, drive and PCM sub-blocks; PRG-RAM and word RAM; both CPUs' poll records
// (three u32 each) and the H-INT vector word; the sub CPU's clock, irq_level,
// wait_state (u32 each) and register file. 871,564 bytes.
inline constexpr size_t MCD_SNAPSHOT_SIZE = sizeof(mcd_record::mcd_gate_regs) + 4 + 4 + 1 + 1 + STAMP_SNAPSHOT_SIZE +
                                            LC8951_SNAPSHOT_SIZE + CDDRV_SNAPSHOT_SIZE + RF5C164_SNAPSHOT_SIZE +
                                            sizeof(mcd_record::mcd_prg_ram) + sizeof(mcd_record::mcd_word_ram) +
                                            2 * 3 * 4 + 2 + 3 * 4 + CPU68K_REGISTERS_SNAPSHOT_SIZE;
// With the cartridge block of a cartridge that boots it: the set-up fits no SVP
// there, so that block is always the plain one.
inline constexpr size_t MCD_SNAPSHOT_MAX = MCD_SNAPSHOT_SIZE + CART16_SNAPSHOT_SIZE;
size_t mcd_snapshot_write(uint8_t* dest);
size_t mcd_snapshot_read(const uint8_t* src);
