// Z80 interpreter: the sound CPU of the Mega Drive family and the main CPU of
// the 8-bit machines.
//
// Time: `clock` counts master clocks (15 per T-state) from the start of the
// current frame. An instruction's whole table cost is added before its
// operation runs, so every hook called during an instruction sees the clock of
// that instruction's end; extras (taken branches, repeats, block input) follow.
// After `z80_advance_to(t)` returns, clock >= t and holds the overshoot of the
// last instruction. The clock is unsigned: a hook that sets it to 0xFFFFFFFF
// (a lockup) ends the run call after the current instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Flag bits of F.
constexpr uint32_t Z80_FLAG_C = 0x01;
constexpr uint32_t Z80_FLAG_N = 0x02;
constexpr uint32_t Z80_FLAG_PV = 0x04;
constexpr uint32_t Z80_FLAG_3 = 0x08;
constexpr uint32_t Z80_FLAG_H = 0x10;
constexpr uint32_t Z80_FLAG_5 = 0x20;
constexpr uint32_t Z80_FLAG_Z = 0x40;
constexpr uint32_t Z80_FLAG_S = 0x80;

constexpr uint32_t Z80_MCLK_PER_TSTATE = 15;
constexpr uint32_t Z80_CLOCK_LOCKUP = 0xFFFFFFFFu;
// Size of the register record in a save state: thirteen 16-bit registers in
// 32-bit slots, twelve bytes of flags and levels, clock and two reserved words.
constexpr size_t Z80_SNAPSHOT_SIZE = 13 * 4 + 12 + 3 * 4;

using z80_ack_fn = uint32_t (*)();
using z80_read_fn = uint32_t (*)(uint32_t address);  // byte in bits 0-7
using z80_write_fn = void (*)(uint32_t address, uint32_t value);

// 16-bit registers live in the low half of a 32-bit slot whose upper half is
// always 0; the low register of a pair (F, C, E, L, IXL, IYL) is bits 0-7.
struct z80_cpu {
  uint32_t pc;
  uint32_t sp;
  uint32_t af;
  uint32_t bc;
  uint32_t de;
  uint32_t hl;
  uint32_t ix;
  uint32_t iy;
  uint32_t addr_latch;  // internal address latch (MEMPTR)
  uint32_t af_alt;
  uint32_t bc_alt;
  uint32_t de_alt;
  uint32_t hl_alt;
  uint8_t r;       // refresh counter, all 8 bits count; bits 0-6 visible
  uint8_t r_bit7;  // 0x80 or 0, as last written by LD R,A
  uint8_t iff1;
  uint8_t iff2;
  uint8_t in_halt;
  uint8_t im;  // 0, 1, 2 (anything else acts as 0)
  uint8_t i;
  uint8_t nmi_level;  // NMI input as last driven
  uint8_t reserved_3c;
  uint8_t irq_level;  // INT input, non-zero = asserted
  uint8_t ei_shadow;  // 1 from EI until the next opcode fetch
  uint8_t reserved_3f;
  uint32_t clock;  // mclk since the frame start
  uint32_t reserved_44;
  z80_ack_fn irq_ack;  // data-bus value of an acknowledged interrupt (IM 0, 2)
};
static_assert(std::is_trivially_copyable_v<z80_cpu>);

extern z80_cpu z80_unit;

// One host pointer per 1 KB of the Z80 address space (index = address >> 10).
// Opcode and operand bytes are read through z80_fetch_pages directly; the
// interpreter never reads z80_store_pages (the 8-bit mappers' write map).
extern uint8_t* z80_fetch_pages[64];
extern uint8_t* z80_store_pages[64];

// Data and stack accesses, and the I/O ports; installed per machine.
extern z80_read_fn z80_load_byte;
extern z80_write_fn z80_store_byte;
extern z80_read_fn z80_port_in;
extern z80_write_fn z80_port_out;
// Whether a data read of address goes to memory that only the Z80 changes
// while it runs and that a read leaves as it was, so that an idle loop over
// it can be run many passes at once. Installed with z80_load_byte; by
// default no address is.
using z80_plain_fn = bool (*)(uint32_t address);
extern z80_plain_fn z80_read_plain;

// Builds the tables, clears the record (F = 0x40), installs the default
// interrupt acknowledge and takes back z80_read_plain. The other hooks are
// left for the machine set-up.
void z80_setup();
// The reset input: PC, IM, I, R, the interrupt flip-flops, HALT, the EI
// shadow and the address latch cleared; the other registers keep their values.
void z80_restart();
// Runs until clock >= target (absolute mclk on the frame axis).
void z80_advance_to(uint32_t target);
// Maskable interrupt input (a level; taken by the run loop).
void z80_drive_irq(uint32_t level);
// NMI input: a rising edge is taken at once. Both store the low byte of level.
void z80_drive_nmi(uint32_t level);

// The register record as its 76-byte save-state image, little endian, field
// by field. The acknowledge slot is written as 0 and ignored when read; the
// reader masks every value to its range and installs the default acknowledge.
// Both return Z80_SNAPSHOT_SIZE.
size_t z80_snapshot_write(uint8_t* out);
size_t z80_snapshot_read(const uint8_t* in);
