/*
 * Interprets Z80 instructions on one global CPU record, with time kept in mclk. z80_advance_to
 * takes pending interrupts and runs instructions until the clock reaches its target; unprefixed
 * opcodes go through a switch, prefixed ones through z80_optab. Instruction bytes come straight
 * from 1 KB pages, while data and port accesses go through replaceable hooks. z80_setup has to run
 * first, because it builds the flag tables and fills empty fetch pages. The shortcuts for
 * self-jumps, idle loops and HALT skip repeated passes and rely on interrupt lines staying put
 * during a run call.
 */
#include "z80/z80.h"

#include <array>
#include <cstring>
#include <utility>

#include "console/snapshot_bytes.h"
#include "console/z80_bus.h"

namespace {

using z80_op_fn = void (*)();

// Reads 0xFF, ignores writes: what the CPU sees before a machine installs its
// memory, so a run without set-up cannot reach a null pointer.
constinit uint8_t z80_dummy_page[0x400] = {};

uint32_t z80_open_read(uint32_t) { return 0xFF; }
void z80_ignore_write(uint32_t, uint32_t) {}
// Refusing every address keeps loops that poll memory out of the idle shortcut until a machine
// installs a predicate of its own.
bool z80_never_plain(uint32_t) { return false; }

}  // namespace

// Register pairs sit in 32-bit fields with the high register in bits 15-8. Writers keep them to 16
// bits, because the 8-bit accessors shift the high half down without masking.
constinit z80_cpu z80_unit{};
// Indexed by address bits 15-10: a fetch from 0x4C05 uses page 19, offset 5. Fetches do not test
// for null, so z80_setup has to fill the gaps.
constinit uint8_t* z80_fetch_pages[64]{};
constinit uint8_t* z80_store_pages[64]{};
constinit z80_read_fn z80_load_byte = z80_open_read;
constinit z80_write_fn z80_store_byte = z80_ignore_write;
constinit z80_read_fn z80_port_in = z80_open_read;
constinit z80_plain_fn z80_read_plain = z80_never_plain;
constinit z80_write_fn z80_port_out = z80_ignore_write;

// Effective address of an indexed operand, handed from the DDCB/FDCB prefix to
// its operation.
constinit uint32_t z80_index_ea = 0;

namespace {

// ---------------------------------------------------------------------------
// Cost tables, in mclk.

constexpr uint8_t z80_main_tstates[256] = {
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,   // 0
    8, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,   // 1
    7, 10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7, 4,   // 2
    7, 10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7, 4,   // 3
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 4
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 5
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 6
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,   // 7
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 8
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 9
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // A
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // B
    5, 10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7, 11,  // C
    5, 10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7, 11,  // D
    5, 10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7, 11,  // E
    5, 10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7, 11,  // F
};

// Opcodes that name H or L as a plain register. Behind DD or FD they work on an index register
// half and are charged 9 T-states instead of the general 4 + 4.
constexpr bool z80_is_half_reg_op(unsigned op) {
  switch (op) {
    case 0x24:
    case 0x25:
    case 0x2C:
    case 0x2D:
    case 0x44:
    case 0x45:
    case 0x4C:
    case 0x4D:
    case 0x54:
    case 0x55:
    case 0x5C:
    case 0x5D:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x67:
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x6D:
    case 0x6F:
    case 0x7C:
    case 0x7D:
    case 0x84:
    case 0x85:
    case 0x8C:
    case 0x8D:
    case 0x94:
    case 0x95:
    case 0x9C:
    case 0x9D:
    case 0xA4:
    case 0xA5:
    case 0xAC:
    case 0xAD:
    case 0xB4:
    case 0xB5:
    case 0xBC:
    case 0xBD: return true;
    default: return false;
  }
}

// Opcodes with a single (HL) operand that becomes (IX+d) or (IY+d), charged a flat 19 T-states.
// INC and DEC of memory (0x34, 0x35) are absent because z80_ddfd_tstates gives them 23 first.
constexpr bool z80_is_indexed_op(unsigned op) {
  switch (op) {
    case 0x36:
    case 0x46:
    case 0x4E:
    case 0x56:
    case 0x5E:
    case 0x66:
    case 0x6E:
    case 0x7E:
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x77:
    case 0x86:
    case 0x8E:
    case 0x96:
    case 0x9E:
    case 0xA6:
    case 0xAE:
    case 0xB6:
    case 0xBE: return true;
    default: return false;
  }
}

// Covers the whole instruction, prefix included, since the prefix bytes cost 0 in
// z80_main_tstates. Register forms take 8, BIT on (HL) takes 12 as it only reads, and the forms
// that write back take 15.
constexpr unsigned z80_cb_tstates(unsigned op) {
  if ((op & 7) != 6) return 8;
  return (op >> 6) == 1 ? 12 : 15;
}

constexpr unsigned z80_ed_tstates(unsigned op) {
  if (op >= 0x40 && op <= 0x7F) {
    switch (op & 7) {
      case 0:
      case 1: return 12;
      case 2: return 15;
      case 3: return 20;
      case 5: return 14;
      case 7:
        if (op <= 0x5F) return 9;
        if (op == 0x67 || op == 0x6F) return 18;
        return 8;
      default: return 8;
    }
  }
  if (op >= 0xA0 && op <= 0xBB && (op & 7) <= 3 && (op & 4) == 0) return 16;
  return 8;
}

// Cost of the byte after DD or FD. CB gives 0 because z80_prefix_xcb charges the full price later,
// and a further prefix costs 4, so DD DD 21 nn nn comes to 4 + 14 = 18 T-states.
constexpr unsigned z80_ddfd_tstates(unsigned op) {
  if (op == 0xCB) return 0;
  if (op == 0xDD || op == 0xED || op == 0xFD) return 4;
  if (op == 0x26 || op == 0x2E) return 12;
  if (z80_is_half_reg_op(op)) return 9;
  if (op == 0x34 || op == 0x35) return 23;
  if (z80_is_indexed_op(op)) return 19;
  // Operations that ignore HL, or use it as a whole pair, pay the prefix on top: LD IX,nn is 10 +
  // 4 = 14.
  return z80_main_tstates[op] + 4u;
}

constexpr unsigned z80_ddcb_tstates(unsigned op) { return (op >> 6) == 1 ? 20 : 23; }

// Surcharges for a taken branch, a repeating block instruction and an interrupt. One table serves
// both the unprefixed and the ED page because their entries do not clash: 0xB0 is LDIR here, and
// the unprefixed OR B never asks for an extra. A taken JR NZ costs 7 + 5 = 12 T-states. The 0xFF
// entry is read by z80_service_irq; RST 38h itself pays only its main cost.
constexpr unsigned z80_extra_tstates(unsigned op) {
  switch (op) {
    case 0x10:
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: return 5;
    case 0xC0:
    case 0xC8:
    case 0xD0:
    case 0xD8:
    case 0xE0:
    case 0xE8:
    case 0xF0:
    case 0xF8: return 6;
    case 0xC4:
    case 0xCC:
    case 0xD4:
    case 0xDC:
    case 0xE4:
    case 0xEC:
    case 0xF4:
    case 0xFC: return 7;
    case 0xFF: return 2;
    case 0xC7:
    case 0xCF:
    case 0xD7:
    case 0xDF:
    case 0xE7:
    case 0xEF:
    case 0xF7: return 2;
    case 0xA2:
    case 0xAA: return 4;
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB8:
    case 0xB9:
    case 0xBA:
    case 0xBB: return 5;
    default: return 0;
  }
}

// Evaluated at compile time. Entries need 16 bits: 23 T-states at 15 mclk each are 345, too much
// for a byte.
template <unsigned (*F)(unsigned)> constexpr std::array<uint16_t, 256> z80_mclk_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned op = 0; op < 256; ++op) t[op] = static_cast<uint16_t>(F(op) * Z80_MCLK_PER_TSTATE);
  return t;
}

// Function form of the array, because z80_mclk_table takes its cost source as a function template
// argument.
constexpr unsigned z80_main_tstates_fn(unsigned op) { return z80_main_tstates[op]; }

constinit std::array<uint16_t, 256> z80_ticks_main = z80_mclk_table<z80_main_tstates_fn>();
constinit std::array<uint16_t, 256> z80_ticks_cb = z80_mclk_table<z80_cb_tstates>();
constinit std::array<uint16_t, 256> z80_ticks_ed = z80_mclk_table<z80_ed_tstates>();
constinit std::array<uint16_t, 256> z80_ticks_ddfd = z80_mclk_table<z80_ddfd_tstates>();
constinit std::array<uint16_t, 256> z80_ticks_ddcb = z80_mclk_table<z80_ddcb_tstates>();
constinit std::array<uint16_t, 256> z80_ticks_extra = z80_mclk_table<z80_extra_tstates>();

}  // namespace

// Main, CB, ED, DD/FD, DDCB/FDCB and extra costs, in that order.
constinit const uint16_t* z80_ticks[6] = {z80_ticks_main.data(), z80_ticks_cb.data(),   z80_ticks_ed.data(),
                                          z80_ticks_ddfd.data(), z80_ticks_ddcb.data(), z80_ticks_extra.data()};

namespace {

// ---------------------------------------------------------------------------
// Flag tables.

constinit uint8_t z80_ftab_sz[256] = {};
// Adds even parity in P/V to the sign, zero and copied bits; used by the logic operations,
// rotates, DAA and port reads.
constinit uint8_t z80_ftab_szp[256] = {};
// For BIT, indexed by the operand with all but the tested bit masked off, so a clear bit lands on
// entry 0 and sets both Z and P/V.
constinit uint8_t z80_ftab_bit[256] = {};
// The INC and DEC tables are indexed by the result, not by the value before the step.
constinit uint8_t z80_ftab_inc[256] = {};
constinit uint8_t z80_ftab_dec[256] = {};
// Index: carry-in << 16 | old A << 8 | result.
constinit uint8_t z80_ftab_add[2 * 65536] = {};
// Same index as z80_ftab_add. CP uses it without storing the result, and NEG uses it with an old A
// of 0.
constinit uint8_t z80_ftab_sub[2 * 65536] = {};

// The mask 0xA8 keeps bits 7, 5 and 3 of the result: sign, and the two undocumented flags that
// copy result bits.
uint32_t z80_sz53(uint32_t k) { return (k & 0xA8) | (k == 0 ? Z80_FLAG_Z : 0); }

// Walks every carry-in, old A and result and works back to the operand. For a fixed carry and A
// each result belongs to exactly one operand, so indexing by result loses nothing and spares the
// operations any flag arithmetic.
void z80_build_flag_tables() {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t r = 0; r < 256; ++r) {
      for (uint32_t c = 0; c < 2; ++c) {
        const uint32_t idx = (c << 16) | (a << 8) | r;
        // Adding: r = a + x + c.
        uint32_t x = (r - a - c) & 0xFF;
        uint32_t f = z80_sz53(r);
        // A sum that wrapped is smaller than the old A. With carry-in an equal result also means a
        // wrap, because only x = 0xFF gives it: 0x80 + 0xFF + 1 leaves 0x80 with carry out. H
        // applies the same test to the low nibbles.
        if (c ? (r & 0x0F) <= (a & 0x0F) : (r & 0x0F) < (a & 0x0F)) f |= Z80_FLAG_H;
        if (c ? r <= a : r < a) f |= Z80_FLAG_C;
        // Signed overflow: both operands share a sign and the result has the other one, as in 0x7F
        // + 0x01 = 0x80.
        if (((a ^ x) & 0x80) == 0 && ((r ^ a) & 0x80) != 0) f |= Z80_FLAG_PV;
        z80_ftab_add[idx] = static_cast<uint8_t>(f);
        // Subtracting: r = a - x - c.
        x = (a - r - c) & 0xFF;
        f = z80_sz53(r) | Z80_FLAG_N;
        // The mirror of the addition test: a result above the old A means a borrow. 0x10 - 0x01 =
        // 0x0F sets H, as the low nibble went from 0 to F, but not C, as 0x0F is below 0x10.
        if (c ? (r & 0x0F) >= (a & 0x0F) : (r & 0x0F) > (a & 0x0F)) f |= Z80_FLAG_H;
        if (c ? r >= a : r > a) f |= Z80_FLAG_C;
        // Subtraction overflows only when the operands differ in sign and the result leaves A's
        // sign: 0x80 - 0x01 = 0x7F.
        if (((a ^ x) & 0x80) != 0 && ((r ^ a) & 0x80) != 0) f |= Z80_FLAG_PV;
        z80_ftab_sub[idx] = static_cast<uint8_t>(f);
      }
    }
  }
  for (uint32_t k = 0; k < 256; ++k) {
    const uint32_t sz = z80_sz53(k);
    uint32_t ones = 0;
    for (uint32_t b = k; b; b >>= 1) ones += b & 1;
    const uint32_t p = (ones & 1) ? 0 : Z80_FLAG_PV;
    z80_ftab_sz[k] = static_cast<uint8_t>(sz);
    z80_ftab_szp[k] = static_cast<uint8_t>(sz | p);
    z80_ftab_bit[k] = static_cast<uint8_t>(k == 0 ? (Z80_FLAG_Z | Z80_FLAG_PV) : (k & 0xA8));
    // Reaching 0x80 means 0x7F was incremented, which is the signed overflow; a low nibble of 0
    // means a carry came out of bit 3. The DEC line below mirrors this with 0x7F and a low nibble
    // of F.
    z80_ftab_inc[k] = static_cast<uint8_t>(sz | (k == 0x80 ? Z80_FLAG_PV : 0) | ((k & 0x0F) == 0 ? Z80_FLAG_H : 0));
    z80_ftab_dec[k] =
        static_cast<uint8_t>(sz | Z80_FLAG_N | (k == 0x7F ? Z80_FLAG_PV : 0) | ((k & 0x0F) == 0x0F ? Z80_FLAG_H : 0));
  }
}

// ---------------------------------------------------------------------------
// Access helpers.

#define Z80_INLINE [[gnu::always_inline]] inline

// Target of the current run call, so an endless run of index prefixes can be
// cut at the call's end.
constinit uint32_t z80_run_target = 0;

Z80_INLINE uint32_t z80_a() { return z80_unit.af >> 8; }
Z80_INLINE uint32_t z80_f() { return z80_unit.af & 0xFF; }
// v has to be a byte already: it is shifted in unmasked, and a stray bit 8 would land above bit 15
// of af.
Z80_INLINE void z80_set_a(uint32_t v) { z80_unit.af = (v << 8) | (z80_unit.af & 0xFF); }
Z80_INLINE void z80_set_f(uint32_t v) { z80_unit.af = (z80_unit.af & 0xFF00) | v; }

// Reads an operand byte and wraps pc at 64 KB. It touches neither the clock nor R: the opcode's
// table entry already pays for operands, and callers count R where a prefix needs it.
Z80_INLINE uint32_t z80_fetch8() {
  const uint32_t pc = z80_unit.pc;
  z80_unit.pc = (pc + 1) & 0xFFFF;
  return z80_fetch_pages[pc >> 10][pc & 0x3FF];
}

Z80_INLINE uint32_t z80_fetch16() {
  // Held in a variable so that the low byte is fetched first; in one expression the order of the
  // two calls, both of which move pc, would be open.
  const uint32_t lo = z80_fetch8();
  return lo | (z80_fetch8() << 8);
}

// Masks the hook's answer, since the flag tables and register setters need a true byte.
Z80_INLINE uint32_t z80_rd(uint32_t a) { return z80_load_byte(a) & 0xFF; }
Z80_INLINE void z80_wr(uint32_t a, uint32_t v) { z80_store_byte(a, v); }

Z80_INLINE uint32_t z80_rd16(uint32_t a) {
  const uint32_t lo = z80_rd(a);
  // The second address wraps, so a word at 0xFFFF takes its high byte from 0x0000.
  return lo | (z80_rd((a + 1) & 0xFFFF) << 8);
}

Z80_INLINE void z80_wr16(uint32_t a, uint32_t v) {
  z80_wr(a, v & 0xFF);
  z80_wr((a + 1) & 0xFFFF, v >> 8);
}

// The new sp is stored before the two writes, and both addresses wrap: with sp = 1 the low byte
// goes to 0xFFFF and the high byte to 0x0000.
Z80_INLINE void z80_push(uint32_t v) {
  const uint32_t sp = (z80_unit.sp - 2) & 0xFFFF;
  z80_unit.sp = sp;
  z80_wr(sp, v & 0xFF);
  z80_wr((sp + 1) & 0xFFFF, v >> 8);
}

Z80_INLINE uint32_t z80_pop() {
  const uint32_t sp = z80_unit.sp;
  const uint32_t lo = z80_rd(sp);
  const uint32_t hi = z80_rd((sp + 1) & 0xFFFF);
  z80_unit.sp = (sp + 2) & 0xFFFF;
  return lo | (hi << 8);
}

// The opcode fetch of the run loop: R counted, the EI shadow over, the
// opcode's table cost charged.
Z80_INLINE uint32_t z80_opcode_fetch() {
  auto& u = z80_unit;
  const uint32_t pc = u.pc;
  const uint32_t op = z80_fetch_pages[pc >> 10][pc & 0x3FF];
  // Counts in all eight bits. LD A,R uses only the lower seven and takes bit 7 from r_bit7, so the
  // overflow into bit 7 here stays invisible.
  ++u.r;
  u.pc = (pc + 1) & 0xFFFF;
  // Cleared at the fetch, before the operation runs. EI then sets it again, so it holds off an
  // interrupt for just the one instruction that follows EI.
  u.ei_shadow = 0;
  u.clock += z80_ticks_main[op];
  return op;
}

// Extras come after hooks may have locked the CPU up (clock 0xFFFFFFFF), so
// they saturate instead of wrapping back below the target.
Z80_INLINE void z80_clock_add(uint32_t mclk) {
  // With the clock at 0xFFFFFFFF, adding 75 wraps to 74; a sum below the addend reveals the wrap
  // and the lock-up value is put back.
  const uint32_t c = z80_unit.clock + mclk;
  z80_unit.clock = c < mclk ? Z80_CLOCK_LOCKUP : c;
}

// DJNZ $ has just run and left pc on itself (JR $ and JP $ are idle loops of
// one instruction). Up to the run call's end nothing can change what it does
// but an interrupt, and none can arrive inside the call: with none pending and
// accepted, every further pass is the same `cost` mclk and one R count. The
// passes that still start before the target, at most `limit`, are taken in one
// step; the returned count is taken off B. A target so near the clock's wrap
// that the sum could wrap is left to the plain loop.
[[gnu::noinline]] uint32_t z80_repeat_self_jump(uint32_t cost, uint32_t limit) {
  auto& u = z80_unit;
  const uint32_t target = z80_run_target;
  if ((u.irq_level && u.iff1) || u.clock >= target || target > Z80_CLOCK_LOCKUP - cost) return 0;
  // Rounds up, as a pass that starts before the target runs to its end. DJNZ costs 13 T-states or
  // 195 mclk, so a gap of 400 gives (400 + 194) / 195 = 3 passes, starting at 0, 195 and 390.
  uint32_t passes = (target - u.clock + cost - 1) / cost;
  if (passes > limit) passes = limit;
  u.clock += passes * cost;
  u.r = static_cast<uint8_t>(u.r + passes);
  return passes;
}

// Idle loops: a short loop that only loads A from memory the Z80 alone
// changes, tests it and jumps back (wait: LD A,(flag) / OR A / JR Z,wait)
// can end only by an interrupt, and none can arrive inside a run call. After
// one pass that changes nothing, every further pass is the same cost and R
// count, and those that end before the target are taken in one step.
constexpr uint32_t Z80_IDLE_BODY_MAX = 12;
// Set while z80_idle_loop runs its own passes. Their closing jump comes through z80_idle_check
// again, which would otherwise enter the loop a second time.
constinit bool z80_idle_running = false;

// Whether a read of address may be repeated in an idle loop.
bool z80_idle_read(uint32_t address) { return z80_read_plain(address & 0xFFFF); }

// Length of the instruction at `at` when it only reads such memory or
// registers and writes nothing but A and F, else 0: LD A,r / (HL) / (BC) /
// (DE) / (nn) / (IX+d), AND, XOR, OR and CP with r, n, (HL) or (IX+d), BIT b
// with r, (HL) or (IX+d), NOP.
uint32_t z80_idle_instruction(uint32_t at) {
  // Peeks at code without moving pc or charging time, so a loop that turns out unsuitable leaves
  // the CPU as it was.
  auto byte = [](uint32_t a) { return uint32_t(z80_fetch_pages[(a & 0xFFFF) >> 10][a & 0x3FF]); };
  const auto& u = z80_unit;
  const uint32_t op = byte(at);
  if (op == 0x00 || (op >= 0x78 && op <= 0x7D) || op == 0x7F) return 1;
  // The pointer's present value can stand for later passes because no accepted instruction writes
  // BC, DE, HL, IX or IY.
  if (op == 0x0A) return z80_idle_read(u.bc) ? 1 : 0;
  if (op == 0x1A) return z80_idle_read(u.de) ? 1 : 0;
  if (op == 0x3A) return z80_idle_read(byte(at + 1) | (byte(at + 2) << 8)) ? 3 : 0;
  if (op == 0x7E) return z80_idle_read(u.hl) ? 1 : 0;
  const uint32_t row = op & 0xF8;
  if (row == 0xA0 || row == 0xA8 || row == 0xB0 || row == 0xB8) {
    if ((op & 7) != 6) return 1;
    return z80_idle_read(u.hl) ? 1 : 0;
  }
  if (op == 0xE6 || op == 0xEE || op == 0xF6 || op == 0xFE) return 2;
  if (op == 0xCB) {
    const uint32_t cb = byte(at + 1);
    // Of the CB page only BIT (0x40-0x7F) passes; the rotates, RES and SET write their operand.
    if ((cb & 0xC0) != 0x40) return 0;
    if ((cb & 7) != 6) return 2;
    return z80_idle_read(u.hl) ? 2 : 0;
  }
  if (op == 0xDD || op == 0xFD) {
    const uint32_t base = op == 0xDD ? u.ix : u.iy;
    const uint32_t next = byte(at + 1);
    const uint32_t d = byte(at + 2);
    // Sign-extends the displacement: subtracting twice bit 7 takes 256 off values from 0x80 up.
    // With base 0x4000 and d = 0xFE the address is 0x4000 + 254 - 256 = 0x3FFE.
    const uint32_t ea = (base + d - ((d & 0x80) << 1)) & 0xFFFF;
    const uint32_t next_row = next & 0xF8;
    if (next == 0x7E ||
        ((next_row == 0xA0 || next_row == 0xA8 || next_row == 0xB0 || next_row == 0xB8) && (next & 7) == 6))
      return z80_idle_read(ea) ? 3 : 0;
    if (next == 0xCB && (byte(at + 3) & 0xC7) == 0x46) return z80_idle_read(ea) ? 4 : 0;
  }
  // Stores, port accesses, calls and inner jumps all end here, and z80_idle_loop gives up on a 0.
  return 0;
}

// Declared early because the jump operations reach it, while its definition needs z80_optab and so
// the complete set of operations.
void z80_idle_loop(uint32_t head, uint32_t jump_at);

// A jump taken back to head from the jump at jump_at may close an idle loop.
Z80_INLINE void z80_idle_check(uint32_t head, uint32_t jump_at) {
  // The distance is taken modulo 64 KB, so a forward jump gives a huge value and fails the test:
  // head 0x0200 from a jump at 0x0100 gives 0xFF00. A jump to itself gives 0 and passes.
  if (((jump_at - head) & 0xFFFF) <= Z80_IDLE_BODY_MAX && !z80_idle_running) z80_idle_loop(head, jump_at);
}

// X: 0 = HL, 1 = IX, 2 = IY.
template <int X> Z80_INLINE uint32_t& z80_xr() {
  if constexpr (X == 0) return z80_unit.hl;
  else if constexpr (X == 1) return z80_unit.ix;
  else return z80_unit.iy;
}

// 8-bit register by opcode code (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A); under an
// index prefix H and L are the index register's halves.
template <int code, int X> Z80_INLINE uint32_t z80_get8() {
  // Code 6 stands for the memory operand, which callers have to handle through z80_mem_ea.
  static_assert(code != 6);
  if constexpr (code == 0) return z80_unit.bc >> 8;
  else if constexpr (code == 1) return z80_unit.bc & 0xFF;
  else if constexpr (code == 2) return z80_unit.de >> 8;
  else if constexpr (code == 3) return z80_unit.de & 0xFF;
  else if constexpr (code == 4) return z80_xr<X>() >> 8;
  else if constexpr (code == 5) return z80_xr<X>() & 0xFF;
  else return z80_unit.af >> 8;
}

template <int code, int X> Z80_INLINE void z80_set8(uint32_t v) {
  // v is merged in unmasked and so must not exceed 0xFF.
  static_assert(code != 6);
  if constexpr (code == 0) z80_unit.bc = (z80_unit.bc & 0x00FF) | (v << 8);
  else if constexpr (code == 1) z80_unit.bc = (z80_unit.bc & 0xFF00) | v;
  else if constexpr (code == 2) z80_unit.de = (z80_unit.de & 0x00FF) | (v << 8);
  else if constexpr (code == 3) z80_unit.de = (z80_unit.de & 0xFF00) | v;
  else if constexpr (code == 4) z80_xr<X>() = (z80_xr<X>() & 0x00FF) | (v << 8);
  else if constexpr (code == 5) z80_xr<X>() = (z80_xr<X>() & 0xFF00) | v;
  else z80_unit.af = (z80_unit.af & 0x00FF) | (v << 8);
}

// Register pair by opcode bits 5-4 (0 BC, 1 DE, 2 HL/IX/IY, 3 SP).
template <int p, int X> Z80_INLINE uint32_t& z80_rp() {
  // Code 3 means SP here. PUSH and POP give that code to AF instead and deal with it before coming
  // here.
  if constexpr (p == 0) return z80_unit.bc;
  else if constexpr (p == 1) return z80_unit.de;
  else if constexpr (p == 2) return z80_xr<X>();
  else return z80_unit.sp;
}

// The (HL) operand's address; under an index prefix reads d and forms IX + d.
template <int X> Z80_INLINE uint32_t z80_mem_ea() {
  if constexpr (X == 0) {
    return z80_unit.hl;
  } else {
    // Takes the displacement from the instruction stream, so it may be called only once per
    // instruction; a second call would swallow the next byte.
    const uint32_t d = z80_fetch8();
    const uint32_t ea = (z80_xr<X>() + d - ((d & 0x80) << 1)) & 0xFFFF;
    z80_index_ea = ea;
    // addr_latch models the CPU's hidden address register. Its upper byte becomes visible in flag
    // bits 5 and 3 after BIT b,(HL), which is why so many operations keep it up to date.
    z80_unit.addr_latch = ea;
    return ea;
  }
}

// Conditions in opcode order: NZ, Z, NC, C, PO, PE, P, M. The whole af is loaded, as the flag
// masks only reach its low byte.
template <int cc> Z80_INLINE bool z80_cond() {
  const uint32_t f = z80_unit.af;
  if constexpr (cc == 0) return !(f & Z80_FLAG_Z);
  else if constexpr (cc == 1) return f & Z80_FLAG_Z;
  else if constexpr (cc == 2) return !(f & Z80_FLAG_C);
  else if constexpr (cc == 3) return f & Z80_FLAG_C;
  else if constexpr (cc == 4) return !(f & Z80_FLAG_PV);
  else if constexpr (cc == 5) return f & Z80_FLAG_PV;
  else if constexpr (cc == 6) return !(f & Z80_FLAG_S);
  else return f & Z80_FLAG_S;
}

// Relative to the byte after the displacement, so e has to be fetched before this is called.
Z80_INLINE uint32_t z80_rel(uint32_t e) { return (z80_unit.pc + e - ((e & 0x80) << 1)) & 0xFFFF; }

// ---------------------------------------------------------------------------
// Shared operations.

template <int alu> Z80_INLINE void z80_alu(uint32_t s) {
  // The template number is opcode bits 5-3: ADD, ADC, SUB, SBC, AND, XOR, OR, CP. The arithmetic
  // forms look their flags up by old A and result: 0xF0 + 0x20 gives 0x10, and entry 0xF010 holds
  // just the carry.
  const uint32_t a = z80_a();
  if constexpr (alu == 0) {
    const uint32_t r = (a + s) & 0xFF;
    z80_unit.af = (r << 8) | z80_ftab_add[(a << 8) | r];
  } else if constexpr (alu == 1) {
    // The carry flag is bit 0, so the masked value serves directly as the addend and, shifted by
    // 16, as the table's carry index.
    const uint32_t c = z80_unit.af & Z80_FLAG_C;
    const uint32_t r = (a + s + c) & 0xFF;
    z80_unit.af = (r << 8) | z80_ftab_add[(c << 16) | (a << 8) | r];
  } else if constexpr (alu == 2) {
    const uint32_t r = (a - s) & 0xFF;
    z80_unit.af = (r << 8) | z80_ftab_sub[(a << 8) | r];
  } else if constexpr (alu == 3) {
    const uint32_t c = z80_unit.af & Z80_FLAG_C;
    const uint32_t r = (a - s - c) & 0xFF;
    z80_unit.af = (r << 8) | z80_ftab_sub[(c << 16) | (a << 8) | r];
  } else if constexpr (alu == 4) {
    const uint32_t r = a & s;
    z80_unit.af = (r << 8) | z80_ftab_szp[r] | Z80_FLAG_H;
  } else if constexpr (alu == 5) {
    const uint32_t r = a ^ s;
    z80_unit.af = (r << 8) | z80_ftab_szp[r];
  } else if constexpr (alu == 6) {
    const uint32_t r = a | s;
    z80_unit.af = (r << 8) | z80_ftab_szp[r];
  } else {
    const uint32_t r = (a - s) & 0xFF;
    // CP leaves A alone and takes flag bits 5 and 3 from the operand rather than from the
    // difference, hence 0xD7 to clear the table's copies.
    z80_set_f((z80_ftab_sub[(a << 8) | r] & 0xD7) | (s & 0x28));
  }
}

Z80_INLINE uint32_t z80_inc8(uint32_t v) {
  v = (v + 1) & 0xFF;
  // Only C survives from the old flags; INC and DEC of a byte never change it.
  z80_set_f((z80_unit.af & Z80_FLAG_C) | z80_ftab_inc[v]);
  return v;
}

Z80_INLINE uint32_t z80_dec8(uint32_t v) {
  v = (v - 1) & 0xFF;
  z80_set_f((z80_unit.af & Z80_FLAG_C) | z80_ftab_dec[v]);
  return v;
}

// Rotates and shifts of the CB page; sets F.
template <int y> Z80_INLINE uint32_t z80_rot(uint32_t v) {
  // In order of y: RLC, RRC, RL, RR, SLA, SRA, the undocumented shift that feeds in a 1, and SRL.
  // c is the bit pushed out, which becomes the carry flag.
  uint32_t r, c;
  if constexpr (y == 0) {
    r = ((v << 1) | (v >> 7)) & 0xFF;
    c = v >> 7;
  } else if constexpr (y == 1) {
    r = ((v >> 1) | (v << 7)) & 0xFF;
    c = v & 1;
  } else if constexpr (y == 2) {
    r = ((v << 1) | (z80_unit.af & 1)) & 0xFF;
    c = v >> 7;
  } else if constexpr (y == 3) {
    r = (v >> 1) | ((z80_unit.af & 1) << 7);
    c = v & 1;
  } else if constexpr (y == 4) {
    r = (v << 1) & 0xFF;
    c = v >> 7;
  } else if constexpr (y == 5) {
    // Keeps the sign bit while shifting: 0x82 becomes 0xC1 with carry 0.
    r = (v >> 1) | (v & 0x80);
    c = v & 1;
  } else if constexpr (y == 6) {
    r = ((v << 1) | 1) & 0xFF;
    c = v >> 7;
  } else {
    r = v >> 1;
    c = v & 1;
  }
  z80_set_f(z80_ftab_szp[r] | c);
  return r;
}

Z80_INLINE void z80_ex(uint32_t& a, uint32_t& b) {
  const uint32_t t = a;
  a = b;
  b = t;
}

// ---------------------------------------------------------------------------
// Prefix operations (defined below).

void z80_prefix_cb();
void z80_prefix_dd();
void z80_prefix_fd();
void z80_prefix_ed();
void z80_prefix_index_dd();
void z80_prefix_index_fd();
void z80_prefix_ddcb();
void z80_prefix_fdcb();

// ---------------------------------------------------------------------------
// Unprefixed operations; X != 0 gives the DD / FD forms.

template <int X, unsigned op> Z80_INLINE void z80_body() {
  // Splits the opcode into its octal fields: 0xCD is x = 3, y = 1, z = 5. They are constants, so
  // each instantiation compiles down to one branch. The order of the branches matters: general
  // patterns such as x == 0 && z == 0 come after the single opcodes they would also match.
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1;
  auto& u = z80_unit;
  if constexpr (x == 1) {
    if constexpr (op == 0x76) {
      // Leaves pc on the HALT itself, so it is fetched again until an interrupt steps over it.
      u.pc = (u.pc - 1) & 0xFFFF;
      u.in_halt = 1;
    } else if constexpr (z == 6) {
      // With a memory operand the other register is the real H or L even behind a prefix, hence
      // the 0: DD 66 d loads H, not the upper half of IX.
      z80_set8<y, 0>(z80_rd(z80_mem_ea<X>()));
    } else if constexpr (y == 6) {
      const uint32_t ea = z80_mem_ea<X>();
      z80_wr(ea, z80_get8<z, 0>());
    } else if constexpr (y != z) {
      z80_set8<y, X>(z80_get8<z, X>());
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) z80_alu<y>(z80_rd(z80_mem_ea<X>()));
    else z80_alu<y>(z80_get8<z, X>());
  } else if constexpr (op == 0x00) {
  } else if constexpr (x == 0 && z == 1 && (y & 1) == 0) {  // LD rr,nn
    z80_rp<p, X>() = z80_fetch16();
  } else if constexpr (x == 0 && z == 1) {  // ADD HL,rr
    uint32_t& h = z80_xr<X>();
    // Both values are copied before h is written, since ADD HL,HL makes the two operands the same
    // register.
    const uint32_t hv = h, rr = z80_rp<p, X>();
    const uint32_t sum = hv + rr;
    u.addr_latch = (hv + 1) & 0xFFFF;
    h = sum & 0xFFFF;
    // Keeps S, Z and P/V. The XOR of both operands and the sum exposes the carry into each bit,
    // and bit 12 is H: 0x0FFF + 0x0001 = 0x1000 sets it. Carry is bit 16 of the unmasked sum.
    z80_set_f((u.af & 0xC4) | (((hv ^ rr ^ sum) >> 8) & 0x10) | ((sum >> 16) & 1) | ((sum >> 8) & 0x28));
  } else if constexpr (op == 0x02 || op == 0x12) {
    const uint32_t rr = op == 0x02 ? u.bc : u.de;
    const uint32_t a = z80_a();
    z80_wr(rr, a);
    // After a store of A the latch takes A as its upper byte, and the lower byte is incremented
    // without a carry: address 0x12FF with A = 0x34 gives 0x3400.
    u.addr_latch = (a << 8) | ((rr + 1) & 0xFF);
  } else if constexpr (op == 0x0A || op == 0x1A) {
    const uint32_t rr = op == 0x0A ? u.bc : u.de;
    z80_set_a(z80_rd(rr));
    u.addr_latch = (rr + 1) & 0xFFFF;
  } else if constexpr (op == 0x22) {
    const uint32_t nn = z80_fetch16();
    z80_wr16(nn, z80_xr<X>());
    u.addr_latch = (nn + 1) & 0xFFFF;
  } else if constexpr (op == 0x2A) {
    const uint32_t nn = z80_fetch16();
    z80_xr<X>() = z80_rd16(nn);
    u.addr_latch = (nn + 1) & 0xFFFF;
  } else if constexpr (op == 0x32) {
    const uint32_t nn = z80_fetch16();
    const uint32_t a = z80_a();
    z80_wr(nn, a);
    u.addr_latch = (a << 8) | ((nn + 1) & 0xFF);
  } else if constexpr (op == 0x3A) {
    const uint32_t nn = z80_fetch16();
    z80_set_a(z80_rd(nn));
    u.addr_latch = (nn + 1) & 0xFFFF;
  } else if constexpr (x == 0 && z == 3) {  // INC rr / DEC rr
    uint32_t& rr = z80_rp<p, X>();
    // Adding 0xFFFF is a decrement modulo 64 KB. The pair forms change no flags.
    rr = (rr + ((y & 1) ? 0xFFFF : 1)) & 0xFFFF;
  } else if constexpr (x == 0 && z == 4) {  // INC r
    if constexpr (y == 6) {
      const uint32_t ea = z80_mem_ea<X>();
      z80_wr(ea, z80_inc8(z80_rd(ea)));
    } else {
      z80_set8<y, X>(z80_inc8(z80_get8<y, X>()));
    }
  } else if constexpr (x == 0 && z == 5) {  // DEC r
    if constexpr (y == 6) {
      const uint32_t ea = z80_mem_ea<X>();
      z80_wr(ea, z80_dec8(z80_rd(ea)));
    } else {
      z80_set8<y, X>(z80_dec8(z80_get8<y, X>()));
    }
  } else if constexpr (x == 0 && z == 6) {  // LD r,n
    if constexpr (y == 6) {
      // The address comes first because the encoding puts d before n: DD 36 d n.
      const uint32_t ea = z80_mem_ea<X>();
      z80_wr(ea, z80_fetch8());
    } else {
      z80_set8<y, X>(z80_fetch8());
    }
  } else if constexpr (op == 0x07) {
    const uint32_t a = z80_a();
    const uint32_t r = ((a << 1) | (a >> 7)) & 0xFF;
    // The one-byte accumulator rotates keep S, Z and P/V, where the CB forms in z80_rot replace
    // them; H and N are cleared.
    u.af = (r << 8) | (u.af & 0xC4) | (r & 0x28) | (a >> 7);
  } else if constexpr (op == 0x0F) {
    const uint32_t a = z80_a();
    const uint32_t r = ((a >> 1) | (a << 7)) & 0xFF;
    u.af = (r << 8) | (u.af & 0xC4) | (r & 0x28) | (a & 1);
  } else if constexpr (op == 0x17) {
    const uint32_t a = z80_a();
    const uint32_t r = ((a << 1) | (u.af & 1)) & 0xFF;
    u.af = (r << 8) | (u.af & 0xC4) | (r & 0x28) | (a >> 7);
  } else if constexpr (op == 0x1F) {
    const uint32_t a = z80_a();
    const uint32_t r = (a >> 1) | ((u.af & 1) << 7);
    u.af = (r << 8) | (u.af & 0xC4) | (r & 0x28) | (a & 1);
  } else if constexpr (op == 0x08) {
    z80_ex(u.af, u.af_alt);
  } else if constexpr (op == 0x10) {
    const uint32_t b = ((u.bc >> 8) - 1) & 0xFF;
    u.bc = (u.bc & 0xFF) | (b << 8);
    if (b != 0) {
      const uint32_t e = z80_fetch8();
      u.pc = z80_rel(e);
      u.addr_latch = u.pc;
      z80_clock_add(z80_ticks_extra[op]);
      // 0xFE is -2, a jump onto the DJNZ itself. The limit of b - 1 leaves B at 1 or more, so the
      // last pass, which falls through and costs less, runs normally: with B now 5, up to 4 passes
      // are taken off.
      if (e == 0xFE) u.bc -= z80_repeat_self_jump(z80_ticks_main[op] + z80_ticks_extra[op], b - 1) << 8;
    } else {
      // Steps over the displacement without reading it.
      u.pc = (u.pc + 1) & 0xFFFF;
    }
  } else if constexpr (op == 0x18) {
    const uint32_t e = z80_fetch8();
    u.pc = z80_rel(e);
    u.addr_latch = u.pc;
    // Recovers the JR's own address from its target. A JR at 0x0110 with e = 0xFC lands on 0x010E,
    // and 0x010E - 0xFC + 254 = 0x0110. Only backward jumps can close a loop.
    if (e & 0x80) z80_idle_check(u.pc, (u.pc - e + 254) & 0xFFFF);
  } else if constexpr (x == 0 && z == 0) {  // JR cc,e (0x20, 0x28, 0x30, 0x38)
    if (z80_cond<y - 4>()) {
      const uint32_t e = z80_fetch8();
      u.pc = z80_rel(e);
      u.addr_latch = u.pc;
      z80_clock_add(z80_ticks_extra[op]);
      if (e & 0x80) z80_idle_check(u.pc, (u.pc - e + 254) & 0xFFFF);
    } else {
      u.pc = (u.pc + 1) & 0xFFFF;
    }
  } else if constexpr (op == 0x27) {
    const uint32_t a = z80_a(), f = z80_f();
    uint32_t d = a;
    // Both corrections are judged on the original A, not on the partly corrected d. After 0x15 +
    // 0x27 = 0x3C the low digit exceeds 9, so 6 is added and A becomes 0x42.
    if (f & Z80_FLAG_N) {
      if ((a & 0x0F) > 9 || (f & Z80_FLAG_H)) d -= 6;
      if (a > 0x99 || (f & Z80_FLAG_C)) d -= 0x60;
    } else {
      if ((a & 0x0F) > 9 || (f & Z80_FLAG_H)) d += 6;
      if (a > 0x99 || (f & Z80_FLAG_C)) d += 0x60;
    }
    d &= 0xFF;
    // H reports whether bit 4 changed. N is kept, and C is kept or newly set when A was above
    // 0x99, so a carry passes on to the next BCD byte.
    u.af = (d << 8) | ((a ^ d) & 0x10) | z80_ftab_szp[d] | (a > 0x99 ? 1 : 0) | (f & 0x03);
  } else if constexpr (op == 0x2F) {
    const uint32_t r = z80_a() ^ 0xFF;
    u.af = (r << 8) | (u.af & 0xC5) | (r & 0x28) | Z80_FLAG_H | Z80_FLAG_N;
  } else if constexpr (op == 0x37) {
    const uint32_t f = z80_f();
    z80_set_f((f & 0xC4) | ((f | z80_a()) & 0x28) | Z80_FLAG_C);
  } else if constexpr (op == 0x3F) {
    const uint32_t f = z80_f();
    // The old carry moves into H while C is inverted, so exactly one of the two ends up set.
    z80_set_f((f & 0xC4) | ((f | z80_a()) & 0x28) | ((f & 1) ? Z80_FLAG_H : Z80_FLAG_C));
  } else if constexpr (x == 3 && z == 0) {  // RET cc
    if (z80_cond<y>()) {
      z80_clock_add(z80_ticks_extra[op]);
      u.pc = z80_pop();
      u.addr_latch = u.pc;
    }
  } else if constexpr (x == 3 && z == 1 && (y & 1) == 0) {  // POP
    // Pair code 3 means AF for POP, where z80_rp would hand out SP.
    if constexpr (p == 3) u.af = z80_pop();
    else z80_rp<p, X>() = z80_pop();
  } else if constexpr (op == 0xC9) {
    u.pc = z80_pop();
    u.addr_latch = u.pc;
  } else if constexpr (op == 0xD9) {
    z80_ex(u.bc, u.bc_alt);
    z80_ex(u.de, u.de_alt);
    z80_ex(u.hl, u.hl_alt);
  } else if constexpr (op == 0xE9) {
    u.pc = z80_xr<X>();
  } else if constexpr (op == 0xF9) {
    u.sp = z80_xr<X>();
  } else if constexpr (x == 3 && z == 2) {  // JP cc,nn
    const uint32_t nn = z80_fetch16();
    // The latch takes the address whether or not the jump is made.
    u.addr_latch = nn;
    if (z80_cond<y>()) {
      const uint32_t at = (u.pc - 3) & 0xFFFF;
      u.pc = nn;
      z80_idle_check(nn, at);
    }
  } else if constexpr (op == 0xC3) {
    // Taken before the operand fetch, when pc is one past the opcode; the conditional form above
    // subtracts 3 because its operand has been read by then.
    const uint32_t at = (u.pc - 1) & 0xFFFF;
    const uint32_t nn = z80_fetch16();
    u.pc = nn;
    u.addr_latch = nn;
    z80_idle_check(nn, at);
  } else if constexpr (op == 0xCB) {
    if constexpr (X == 0) z80_prefix_cb();
    else if constexpr (X == 1) z80_prefix_ddcb();
    else z80_prefix_fdcb();
  } else if constexpr (op == 0xD3) {
    const uint32_t n = z80_fetch8();
    const uint32_t a = z80_a();
    // The port address is 16 bits wide, with A on the upper half.
    z80_port_out((a << 8) | n, a);
    u.addr_latch = (a << 8) | ((n + 1) & 0xFF);
  } else if constexpr (op == 0xDB) {
    const uint32_t n = z80_fetch8();
    const uint32_t port = (z80_a() << 8) | n;
    z80_set_a(z80_port_in(port) & 0xFF);
    u.addr_latch = (port + 1) & 0xFFFF;
  } else if constexpr (op == 0xE3) {
    uint32_t& h = z80_xr<X>();
    const uint32_t sp = u.sp;
    // Both stack bytes are read before either is overwritten; sp itself does not change.
    const uint32_t lo = z80_rd(sp);
    const uint32_t hi = z80_rd((sp + 1) & 0xFFFF);
    z80_wr(sp, h & 0xFF);
    z80_wr((sp + 1) & 0xFFFF, h >> 8);
    h = lo | (hi << 8);
    u.addr_latch = h;
  } else if constexpr (op == 0xEB) {
    z80_ex(u.de, u.hl);
  } else if constexpr (op == 0xF3) {
    u.iff1 = 0;
    u.iff2 = 0;
  } else if constexpr (op == 0xFB) {
    u.iff1 = 1;
    u.iff2 = 1;
    // Delays acceptance by one instruction, so EI followed by RET can return before the next
    // interrupt pushes another address.
    u.ei_shadow = 1;
  } else if constexpr (x == 3 && z == 4) {  // CALL cc,nn
    // Fetched even when the call is not taken; it also leaves pc on the following instruction,
    // which is the return address to push.
    const uint32_t nn = z80_fetch16();
    u.addr_latch = nn;
    if (z80_cond<y>()) {
      z80_clock_add(z80_ticks_extra[op]);
      z80_push(u.pc);
      u.pc = nn;
    }
  } else if constexpr (x == 3 && z == 5 && (y & 1) == 0) {  // PUSH
    if constexpr (p == 3) z80_push(u.af);
    else z80_push(z80_rp<p, X>());
  } else if constexpr (op == 0xCD) {
    const uint32_t nn = z80_fetch16();
    u.addr_latch = nn;
    z80_push(u.pc);
    u.pc = nn;
  } else if constexpr (op == 0xDD) {
    if constexpr (X == 0) z80_prefix_dd();
    else z80_prefix_index_dd();
  } else if constexpr (op == 0xFD) {
    if constexpr (X == 0) z80_prefix_fd();
    else z80_prefix_index_fd();
  } else if constexpr (op == 0xED) {
    z80_prefix_ed();
  } else if constexpr (x == 3 && z == 6) {  // ALU n
    z80_alu<y>(z80_fetch8());
  } else if constexpr (x == 3 && z == 7) {  // RST
    z80_push(u.pc);
    u.pc = op & 0x38;
    u.addr_latch = u.pc;
  } else {
    // The condition depends on op, so it fires only if some opcode matches no branch above.
    static_assert(op != op, "unhandled opcode");
  }
}

template <int X, unsigned op> void z80_op_main() { z80_body<X, op>(); }

// Opcodes whose DD / FD forms differ from the unprefixed one.
constexpr bool z80_uses_hl(unsigned op) {
  // These mention HL or sit among its opcodes, yet a prefix does not change them: EX DE,HL always
  // swaps the real HL.
  if (op == 0xEB || op == 0xD9 || op == 0x76) return false;
  if (op >= 0x40 && op <= 0xBF) {
    const unsigned y = (op >> 3) & 7, z = op & 7;
    // z names the source operand. y names a destination only among the loads below 0x80; from
    // there up it selects the ALU operation and says nothing about HL.
    return z == 4 || z == 5 || z == 6 || (op < 0x80 && (y == 4 || y == 5 || y == 6));
  }
  switch (op) {
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0xCB:
    case 0xDD:
    case 0xFD:
    case 0xE1:
    case 0xE3:
    case 0xE5:
    case 0xE9:
    case 0xF9: return true;
    default: return false;
  }
}

template <int X, size_t... I> constexpr std::array<z80_op_fn, 256> z80_make_main(std::index_sequence<I...>) {
  // Opcodes a prefix does not affect reuse the unprefixed operation. ED is one of them, so DD ED
  // behaves as plain ED.
  return {{(z80_uses_hl(I) ? &z80_op_main<X, I> : &z80_op_main<0, I>)...}};
}

// ---------------------------------------------------------------------------
// CB page.

template <unsigned op> void z80_op_cb() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  constexpr uint32_t m = 1u << y;
  auto& u = z80_unit;
  if constexpr (x == 0) {
    if constexpr (z == 6) {
      const uint32_t hl = u.hl;
      z80_wr(hl, z80_rot<y>(z80_rd(hl)));
    } else {
      z80_set8<z, 0>(z80_rot<y>(z80_get8<z, 0>()));
    }
  } else if constexpr (x == 1) {
    if constexpr (z == 6) {
      const uint32_t v = z80_rd(u.hl);
      // The value read cannot supply flag bits 5 and 3 here; they come from the upper byte of the
      // address latch. The register form below takes them from the register.
      z80_set_f(((u.addr_latch >> 8) & 0x28) | (z80_ftab_bit[v & m] & 0xD7) | Z80_FLAG_H | (u.af & Z80_FLAG_C));
    } else {
      const uint32_t v = z80_get8<z, 0>();
      z80_set_f((z80_ftab_bit[v & m] & 0xD7) | (v & 0x28) | Z80_FLAG_H | (u.af & Z80_FLAG_C));
    }
  } else {
    if constexpr (z == 6) {
      const uint32_t hl = u.hl;
      const uint32_t v = z80_rd(hl);
      z80_wr(hl, x == 2 ? (v & ~m) : (v | m));
    } else {
      const uint32_t v = z80_get8<z, 0>();
      z80_set8<z, 0>(x == 2 ? (v & ~m) : (v | m));
    }
  }
}

// DD CB d op / FD CB d op on the byte at z80_index_ea.
template <unsigned op> void z80_op_xcb() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  constexpr uint32_t m = 1u << y;
  const uint32_t ea = z80_index_ea;
  const uint32_t v = z80_rd(ea);
  if constexpr (x == 1) {
    z80_set_f(((ea >> 8) & 0x28) | (z80_ftab_bit[v & m] & 0xD7) | Z80_FLAG_H | (z80_unit.af & Z80_FLAG_C));
  } else {
    uint32_t r;
    if constexpr (x == 0) r = z80_rot<y>(v);
    else if constexpr (x == 2) r = v & ~m;
    else r = v | m;
    // Apart from BIT, an encoding that names a register stores the result there as well as in
    // memory. This is always the real B to A, as H and L are not replaced by index halves.
    if constexpr (z != 6) z80_set8<z, 0>(r);
    z80_wr(ea, r);
  }
}

// ---------------------------------------------------------------------------
// ED page.

template <unsigned op> void z80_op_ed() {
  constexpr int y = (op >> 3) & 7, z = op & 7, p = y >> 1;
  auto& u = z80_unit;
  if constexpr (op >= 0x40 && op <= 0x7F) {
    if constexpr (z == 0) {  // IN r,(C)
      const uint32_t v = z80_port_in(u.bc) & 0xFF;
      // Code 6 has no register: the port is still read, but only the flags are kept.
      if constexpr (y != 6) z80_set8<y, 0>(v);
      if constexpr (y == 7) u.addr_latch = (u.bc + 1) & 0xFFFF;
      z80_set_f((u.af & Z80_FLAG_C) | z80_ftab_szp[v]);
    } else if constexpr (z == 1) {  // OUT (C),r
      if constexpr (y == 6) z80_port_out(u.bc, 0);
      else z80_port_out(u.bc, z80_get8<y, 0>());
      if constexpr (y == 7) u.addr_latch = (u.bc + 1) & 0xFFFF;
    } else if constexpr (z == 2) {  // SBC HL,rr / ADC HL,rr
      const uint32_t h = u.hl, rr = z80_rp<p, 0>(), c = u.af & Z80_FLAG_C;
      u.addr_latch = (h + 1) & 0xFFFF;
      uint32_t s, f;
      if constexpr ((y & 1) == 0) {
        s = h - rr - c;
        // Overflow shows in bit 15 and is moved down to bit 2, the place of P/V: 0x8000 - 1 =
        // 0x7FFF gives 0x8001 >> 13 = 4.
        f = Z80_FLAG_N | ((((h ^ rr) & (h ^ s)) >> 13) & Z80_FLAG_PV);
      } else {
        s = h + rr + c;
        f = (((~(h ^ rr)) & (rr ^ s)) >> 13) & Z80_FLAG_PV;
      }
      u.hl = s & 0xFFFF;
      // Unlike ADD HL,rr, these forms set every flag, with Z judged on all 16 bits. A borrow wraps
      // the 32-bit value and so sets bit 16, which lets addition and subtraction share the carry
      // term.
      f |= ((s >> 8) & 0xA8) | ((s & 0xFFFF) == 0 ? Z80_FLAG_Z : 0) | (((h ^ rr ^ s) >> 8) & 0x10) | ((s >> 16) & 1);
      z80_set_f(f);
    } else if constexpr (z == 3) {  // LD (nn),rr / LD rr,(nn)
      const uint32_t nn = z80_fetch16();
      if constexpr ((y & 1) == 0) z80_wr16(nn, z80_rp<p, 0>());
      else z80_rp<p, 0>() = z80_rd16(nn);
      u.addr_latch = (nn + 1) & 0xFFFF;
    } else if constexpr (z == 4) {  // NEG
      const uint32_t r = (0 - z80_a()) & 0xFF;
      // 0 - A looked up with an old A of 0, so the result alone is the index.
      u.af = (r << 8) | z80_ftab_sub[r];
    } else if constexpr (z == 5) {  // RETN / RETI
      u.pc = z80_pop();
      u.addr_latch = u.pc;
      // Restores the enable state from before an NMI: z80_drive_nmi clears iff1 and leaves iff2 as
      // its record.
      u.iff1 = u.iff2;
    } else if constexpr (z == 6) {  // IM
      // Codes 0 and 1 both select mode 0, 2 selects mode 1 and 3 selects mode 2, so ED 5E, with y
      // = 3, is IM 2.
      u.im = (y & 3) == 2 ? 1 : (y & 3) == 3 ? 2 : 0;
    } else if constexpr (op == 0x47) {
      u.i = static_cast<uint8_t>(z80_a());
    } else if constexpr (op == 0x4F) {
      const uint32_t a = z80_a();
      u.r = static_cast<uint8_t>(a);
      // Bit 7 is kept apart because counting must not disturb it; reading R joins the two again.
      u.r_bit7 = static_cast<uint8_t>(a & 0x80);
    } else if constexpr (op == 0x57 || op == 0x5F) {
      const uint32_t a = op == 0x57 ? u.i : ((u.r & 0x7Fu) | u.r_bit7);
      u.af = (a << 8) | (u.af & Z80_FLAG_C) | z80_ftab_sz[a] | (u.iff2 ? Z80_FLAG_PV : 0);
    } else if constexpr (op == 0x67 || op == 0x6F) {  // RRD / RLD
      const uint32_t hl = u.hl, a = z80_a();
      const uint32_t v = z80_rd(hl);
      u.addr_latch = (hl + 1) & 0xFFFF;
      uint32_t na;
      // The low nibble of A and the two nibbles of memory rotate by one place. With A = 0x12 and
      // memory 0x34, RRD stores 0x23 and leaves A = 0x14.
      if constexpr (op == 0x67) {
        z80_wr(hl, ((a << 4) | (v >> 4)) & 0xFF);
        na = (a & 0xF0) | (v & 0x0F);
      } else {
        z80_wr(hl, ((v << 4) | (a & 0x0F)) & 0xFF);
        na = (a & 0xF0) | (v >> 4);
      }
      u.af = (na << 8) | (u.af & Z80_FLAG_C) | z80_ftab_szp[na];
    }
    // 0x77 and 0x7F do nothing.
  } else if constexpr (op >= 0xA0 && op <= 0xBB && (op & 4) == 0) {
    constexpr bool dec = (op & 8) != 0;
    constexpr bool rep = op >= 0xB0;
    // 0xFFFF acts as -1 once the sum is masked to 16 bits.
    constexpr uint32_t step = dec ? 0xFFFF : 1;
    if constexpr (z == 0) {  // LDI LDD LDIR LDDR
      const uint32_t v = z80_rd(u.hl);
      z80_wr(u.de, v);
      const uint32_t n = (z80_a() + v) & 0xFF;
      u.hl = (u.hl + step) & 0xFFFF;
      u.de = (u.de + step) & 0xFFFF;
      u.bc = (u.bc - 1) & 0xFFFF;
      // Bits 3 and 1 of A plus the copied byte appear as flag bits 3 and 5. P/V tells whether BC
      // still has bytes to go.
      z80_set_f((u.af & 0xC1) | (n & 0x08) | ((n & 0x02) << 4) | (u.bc ? Z80_FLAG_PV : 0));
      if (rep && u.bc != 0) {
        // Puts pc back on the ED byte, so each repetition is an instruction of its own and the run
        // loop can take an interrupt or stop at its target in between. A BC of 0 at the start
        // wraps and copies 65536 bytes.
        u.pc = (u.pc - 2) & 0xFFFF;
        u.addr_latch = (u.pc + 1) & 0xFFFF;
        z80_clock_add(z80_ticks_extra[op]);
      }
    } else if constexpr (z == 1) {  // CPI CPD CPIR CPDR
      const uint32_t v = z80_rd(u.hl);
      const uint32_t a = z80_a();
      u.addr_latch = (u.addr_latch + step) & 0xFFFF;
      u.hl = (u.hl + step) & 0xFFFF;
      u.bc = (u.bc - 1) & 0xFFFF;
      const uint32_t b = (a - v) & 0xFF;
      uint32_t f = (z80_ftab_sz[b] & 0xC0) | ((a ^ b ^ v) & 0x10) | Z80_FLAG_N | (u.af & Z80_FLAG_C);
      // Flag bits 3 and 5 come from the difference reduced by the half borrow, not from the
      // difference itself.
      const uint32_t n = (f & Z80_FLAG_H) ? b - 1 : b;
      f |= (n & 0x08) | ((n & 0x02) << 4) | (u.bc ? Z80_FLAG_PV : 0);
      z80_set_f(f);
      // Ends on a match as well as on a spent BC; Z and P/V tell the program which it was.
      if (rep && u.bc != 0 && !(f & Z80_FLAG_Z)) {
        u.pc = (u.pc - 2) & 0xFFFF;
        u.addr_latch = (u.pc + 1) & 0xFFFF;
        z80_clock_add(z80_ticks_extra[op]);
      }
    } else if constexpr (z == 2) {  // INI IND INIR INDR
      const uint32_t bc = u.bc;
      // The port address still has B as it was before the decrement. The output forms below
      // decrement first, so their port sees the new B.
      const uint32_t v = z80_port_in(bc) & 0xFF;
      u.addr_latch = (bc + step) & 0xFFFF;
      z80_clock_add(z80_ticks_extra[dec ? 0xAA : 0xA2]);
      const uint32_t b = ((bc >> 8) - 1) & 0xFF;
      u.bc = (b << 8) | (bc & 0xFF);
      z80_wr(u.hl, v);
      u.hl = (u.hl + step) & 0xFFFF;
      const uint32_t k = v + ((bc + step) & 0xFF);
      // N copies bit 7 of the byte moved. H and C are set together when the byte plus the stepped
      // C register passes 0xFF. The output forms do the same with the updated L.
      z80_set_f(z80_ftab_sz[b] | ((v >> 6) & Z80_FLAG_N) | (k > 0xFF ? (Z80_FLAG_H | Z80_FLAG_C) : 0) |
                (z80_ftab_szp[(k & 7) ^ b] & Z80_FLAG_PV));
      if (rep && b != 0) {
        u.pc = (u.pc - 2) & 0xFFFF;
        z80_clock_add(z80_ticks_extra[op]);
      }
    } else {  // OUTI OUTD OTIR OTDR
      const uint32_t v = z80_rd(u.hl);
      const uint32_t b = ((u.bc >> 8) - 1) & 0xFF;
      u.bc = (b << 8) | (u.bc & 0xFF);
      u.addr_latch = (u.bc + step) & 0xFFFF;
      z80_port_out(u.bc, v);
      u.hl = (u.hl + step) & 0xFFFF;
      const uint32_t k = v + (u.hl & 0xFF);
      z80_set_f(z80_ftab_sz[b] | ((v >> 6) & Z80_FLAG_N) | (k > 0xFF ? (Z80_FLAG_H | Z80_FLAG_C) : 0) |
                (z80_ftab_szp[(k & 7) ^ b] & Z80_FLAG_PV));
      if (rep && b != 0) {
        u.pc = (u.pc - 2) & 0xFFFF;
        z80_clock_add(z80_ticks_extra[op]);
      }
    }
  }
  // Every other ED opcode does nothing.
}

void z80_op_nop() {}

template <unsigned op> constexpr z80_op_fn z80_ed_entry() {
  // ED 77 and ED 7F fall inside the first range but have no operation, so they share the empty
  // handler with the unused codes.
  constexpr bool defined =
      (op >= 0x40 && op <= 0x7F && op != 0x77 && op != 0x7F) || (op >= 0xA0 && op <= 0xBB && (op & 4) == 0);
  if constexpr (defined) return &z80_op_ed<op>;
  else return &z80_op_nop;
}

template <size_t... I> constexpr std::array<z80_op_fn, 256> z80_make_cb(std::index_sequence<I...>) {
  return {{&z80_op_cb<I>...}};
}
template <size_t... I> constexpr std::array<z80_op_fn, 256> z80_make_xcb(std::index_sequence<I...>) {
  return {{&z80_op_xcb<I>...}};
}
template <size_t... I> constexpr std::array<z80_op_fn, 256> z80_make_ed(std::index_sequence<I...>) {
  return {{z80_ed_entry<I>()...}};
}

// Unprefixed, CB, DD, ED, FD, DDCB/FDCB.
constinit const std::array<z80_op_fn, 256> z80_optab[6] = {
    z80_make_main<0>(std::make_index_sequence<256>{}), z80_make_cb(std::make_index_sequence<256>{}),
    z80_make_main<1>(std::make_index_sequence<256>{}), z80_make_ed(std::make_index_sequence<256>{}),
    z80_make_main<2>(std::make_index_sequence<256>{}), z80_make_xcb(std::make_index_sequence<256>{}),
};

// Called by a jump just taken back to head from the jump at jump_at: runs
// the loop as the run loop would, pass by pass, up to the run call's end, and
// after a pass that has changed nothing but R and the clock takes the
// further passes that end before the target in one step.
void z80_idle_loop(uint32_t head, uint32_t jump_at) {
  auto& u = z80_unit;
  const uint32_t target = z80_run_target;
  // With an interrupt ready to be accepted the next pass would not be a plain repeat, so the run
  // loop has to handle it.
  if ((u.irq_level && u.iff1) || u.clock >= target) return;
  uint32_t count = 1;  // the jump's own
  for (uint32_t at = head; at != jump_at; ++count) {
    const uint32_t len = z80_idle_instruction(at);
    // Refuses an unsuitable instruction, and one that would run past jump_at: the walk has to land
    // exactly on the jump, otherwise the bytes decode differently from what was jumped over.
    if (!len || len > ((jump_at - at) & 0xFFFF)) return;
    at = (at + len) & 0xFFFF;
  }
  z80_idle_running = true;
  while (u.clock < target) {
    const uint32_t regs[] = {u.af, u.bc, u.de, u.hl, u.ix, u.iy, u.sp, u.addr_latch};
    const uint32_t clock = u.clock;
    const uint8_t r = u.r;
    // Runs one pass through the normal operations, so time and R are counted as usual. It may stop
    // between two instructions when the target is reached, and the next run call goes on from that
    // pc.
    for (uint32_t i = 0; i < count && u.clock < target; ++i) z80_optab[0][z80_opcode_fetch()]();
    // Leaves when the jump was not taken or the time is used up. It also guarantees that target -
    // 1 - u.clock below cannot go negative.
    if (u.pc != head || u.clock >= target) break;
    const uint32_t now[] = {u.af, u.bc, u.de, u.hl, u.ix, u.iy, u.sp, u.addr_latch};
    if (std::memcmp(regs, now, sizeof regs) == 0) {
      const uint32_t pass = u.clock - clock;
      // Rounds down on target - 1 so that each skipped pass ends before the target. With 450 mclk
      // a pass and 1000 left, 999 / 450 = 2 passes are skipped, and the last 100 mclk are run
      // instruction by instruction.
      const uint32_t passes = (target - 1 - u.clock) / pass;
      u.clock += passes * pass;
      // R needs only the low eight bits of the product, so overflow in the multiplication does no
      // harm.
      u.r = static_cast<uint8_t>(u.r + passes * static_cast<uint8_t>(u.r - r));
    }
  }
  z80_idle_running = false;
}

void z80_prefix_cb() {
  const uint32_t op = z80_fetch8();
  // The byte after CB counts as a second opcode fetch, so R moves by two for the whole
  // instruction.
  ++z80_unit.r;
  z80_unit.clock += z80_ticks_cb[op];
  z80_optab[1][op]();
}

void z80_prefix_ed() {
  const uint32_t op = z80_fetch8();
  ++z80_unit.r;
  z80_unit.clock += z80_ticks_ed[op];
  z80_optab[3][op]();
}

// A chain of DD / FD bytes is run as a loop, the last prefix choosing the
// table. A chain long enough to pass the run call's target is cut there (pc
// back on its last prefix byte) so that memory full of prefixes cannot hold
// the CPU inside one instruction.
void z80_index_chain(int table) {
  auto& u = z80_unit;
  for (unsigned count = 0;; ++count) {
    const uint32_t op = z80_fetch8();
    u.clock += z80_ticks_ddfd[op];
    if (op == 0xDD || op == 0xFD) {
      // Requires both a long chain and a spent target, so ordinary doubled prefixes are never
      // split across run calls.
      if (count >= 16 && u.clock >= z80_run_target) {
        // Dropping the earlier prefixes loses nothing, because only the last one decides between
        // IX and IY.
        u.pc = (u.pc - 1) & 0xFFFF;
        return;
      }
      table = op == 0xDD ? 2 : 4;
      continue;
    }
    z80_optab[table][op]();
    return;
  }
}

// Counts the byte after the prefix. Together with the run loop's own count that makes two, and
// more DD or FD bytes in the chain add none.
void z80_prefix_dd() {
  ++z80_unit.r;
  z80_index_chain(2);
}

void z80_prefix_fd() {
  ++z80_unit.r;
  z80_index_chain(4);
}

void z80_prefix_index_dd() { z80_index_chain(2); }
void z80_prefix_index_fd() { z80_index_chain(4); }

template <int X> void z80_prefix_xcb() {
  // The displacement stands before the final opcode, so the address is ready when the operation is
  // looked up. It travels in z80_index_ea, which lets one table serve both IX and IY.
  const uint32_t d = z80_fetch8();
  const uint32_t ea = (z80_xr<X>() + d - ((d & 0x80) << 1)) & 0xFFFF;
  z80_index_ea = ea;
  z80_unit.addr_latch = ea;
  const uint32_t op = z80_fetch8();
  z80_unit.clock += z80_ticks_ddcb[op];
  z80_optab[5][op]();
}

void z80_prefix_ddcb() { z80_prefix_xcb<1>(); }
void z80_prefix_fdcb() { z80_prefix_xcb<2>(); }

void z80_service_irq() {
  auto& u = z80_unit;
  // pc still points at the HALT; stepping over it makes the pushed return address the instruction
  // after it.
  if (u.in_halt) {
    u.pc = (u.pc + 1) & 0xFFFF;
    u.in_halt = 0;
  }
  // irq_level is left alone, as the line belongs to whoever drives it. Clearing iff1 is what stops
  // the same level from being taken again at once.
  u.iff1 = 0;
  u.iff2 = 0;
  // Costs are read here through the z80_ticks pointers, while instructions index the arrays
  // directly; repointing z80_ticks would alter interrupt timing only.
  const uint32_t extra = z80_ticks[5][0xFF];
  // Mode 1 ignores the vector and never calls irq_ack. It costs 11 + 2 = 13 T-states.
  if (u.im == 1) {
    z80_push(u.pc);
    u.pc = 0x0038;
    z80_clock_add(z80_ticks[0][0xFF] + extra);
    u.addr_latch = 0x0038;
    return;
  }
  const uint32_t v = u.irq_ack();
  if (u.im == 2) {
    z80_push(u.pc);
    const uint32_t t = (static_cast<uint32_t>(u.i) << 8) | (v & 0xFF);
    u.pc = z80_rd16(t);
    z80_clock_add(z80_ticks[0][0xCD] + extra);
  } else if ((v & 0xFF0000) == 0xC30000) {
    // In mode 0 the acknowledge value is an instruction. A JP or CALL arrives as three bytes in
    // bits 23-0, such as 0xC31234 for JP 1234h; other values are treated as an RST, with bits 5-3
    // giving the address.
    u.pc = v & 0xFFFF;
    z80_clock_add(z80_ticks[0][0xC3] + extra);
  } else if ((v & 0xFF0000) == 0xCD0000) {
    z80_push(u.pc);
    u.pc = v & 0xFFFF;
    z80_clock_add(z80_ticks[0][0xCD] + extra);
  } else {
    z80_push(u.pc);
    u.pc = v & 0x38;
    z80_clock_add(z80_ticks[0][0xFF] + extra);
  }
  u.addr_latch = u.pc;
}

// Places each unprefixed operation inline in the run loop's switch, sparing it the indirect call
// that prefixed operations make.
#define Z80_CASE(n)   \
  case n:             \
    z80_body<0, n>(); \
    break;
#define Z80_CASE4(n) Z80_CASE(n) Z80_CASE(n + 1) Z80_CASE(n + 2) Z80_CASE(n + 3)
#define Z80_CASE16(n) Z80_CASE4(n) Z80_CASE4(n + 4) Z80_CASE4(n + 8) Z80_CASE4(n + 12)
#define Z80_CASE64(n) Z80_CASE16(n) Z80_CASE16(n + 16) Z80_CASE16(n + 32) Z80_CASE16(n + 48)

}  // namespace

void z80_setup() {
  z80_build_flag_tables();
  // Set-up withdraws the plain-memory predicate, so a machine has to install its own afterwards.
  // The load, store and port hooks are left as they are.
  z80_read_plain = z80_never_plain;
  z80_unit = z80_cpu{};
  z80_unit.af = 0x40;
  // Has to follow the clearing of the record, which would wipe it.
  z80_unit.irq_ack = z80_irq_ack_default;
  z80_ticks[0] = z80_ticks_main.data();
  z80_ticks[1] = z80_ticks_cb.data();
  z80_ticks[2] = z80_ticks_ed.data();
  z80_ticks[3] = z80_ticks_ddfd.data();
  z80_ticks[4] = z80_ticks_ddcb.data();
  z80_ticks[5] = z80_ticks_extra.data();
  for (int i = 0; i < 64; ++i) {
    // Fills only the gaps, so pages mapped before set-up survive. The dummy page holds zeros,
    // which execute as NOPs.
    if (!z80_fetch_pages[i]) z80_fetch_pages[i] = z80_dummy_page;
  }
}

void z80_advance_to(uint32_t target) {
  auto& u = z80_unit;
  // The clock often ends a little past a target, because instructions are never split; a later
  // call with a target already passed does nothing.
  if (u.clock >= target) return;
  z80_run_target = target;
  do {
    if (u.irq_level && u.iff1 && !u.ei_shadow) {
      z80_service_irq();
      // Entering the handler costs time too and may use up the call before the first instruction.
      if (u.clock >= target) return;
    }
    const uint32_t op = z80_opcode_fetch();
    // True only from the second fetch of a HALT on: the first still has in_halt clear and goes
    // through the switch, which sets it.
    if (op == 0x76 && u.in_halt && !(u.irq_level && u.iff1)) {
      // Halted with nothing to wake it: every further pass up to the target
      // is the same 4 T-states and one R count.
      u.pc = (u.pc - 1) & 0xFFFF;
      if (u.clock < target) {
        // Rounds up to whole 60 mclk passes: 130 mclk left give (130 + 59) / 60 = 3. The 64-bit
        // sum cannot wrap, so the next line can hold it at the lock-up value.
        const uint64_t passes = (uint64_t{target} - u.clock + 59) / 60;
        const uint64_t end = u.clock + passes * 60;
        u.clock = end > Z80_CLOCK_LOCKUP ? Z80_CLOCK_LOCKUP : static_cast<uint32_t>(end);
        u.r = static_cast<uint8_t>(u.r + passes);
      }
      return;
    }
    switch (op) {
      Z80_CASE64(0x00)
      Z80_CASE64(0x40)
      Z80_CASE64(0x80)
      Z80_CASE64(0xC0)
    }
  } while (u.clock < target);
}

// Only records the line's level. It is looked at before each instruction, so a level dropped
// before acceptance is forgotten.
void z80_drive_irq(uint32_t level) { z80_unit.irq_level = static_cast<uint8_t>(level); }

void z80_drive_nmi(uint32_t level) {
  auto& u = z80_unit;
  // Reacts to the change from low to high only; holding the line up gives no second NMI. Just the
  // low byte counts, matching what is stored at the end.
  if (u.nmi_level == 0 && (level & 0xFF) != 0) {
    if (u.in_halt) {
      u.pc = (u.pc + 1) & 0xFFFF;
      u.in_halt = 0;
    }
    // iff2 is kept so that RETN can bring the old enable state back. The entry happens right here
    // rather than in the run loop, and its 11 T-states go straight onto the clock.
    u.iff1 = 0;
    z80_push(u.pc);
    z80_clock_add(11 * Z80_MCLK_PER_TSTATE);
    u.pc = 0x0066;
    u.addr_latch = 0x0066;
  }
  u.nmi_level = static_cast<uint8_t>(level);
}

// Resets control state only. The general registers, sp, the clock, both interrupt lines and the
// acknowledge callback keep their values.
void z80_restart() {
  auto& u = z80_unit;
  u.pc = 0;
  u.im = 0;
  u.i = 0;
  u.r = 0;
  u.r_bit7 = 0;
  u.iff1 = 0;
  u.iff2 = 0;
  u.in_halt = 0;
  u.ei_shadow = 0;
  u.addr_latch = 0;
}

size_t z80_snapshot_write(uint8_t* out) {
  // Writes 13 words, 12 bytes and 3 more words, 76 bytes in all. The zeros hold the places of
  // reserved fields, so dropping one would shift everything behind it.
  const auto& u = z80_unit;
  snapshot_writer w{out};
  for (uint32_t v :
       {u.pc, u.sp, u.af, u.bc, u.de, u.hl, u.ix, u.iy, u.addr_latch, u.af_alt, u.bc_alt, u.de_alt, u.hl_alt})
    w.put32(v & 0xFFFF);
  for (uint8_t v : {u.r, u.r_bit7, u.iff1, u.iff2, u.in_halt, u.im, u.i, u.nmi_level, uint8_t(0), u.irq_level,
                    u.ei_shadow, uint8_t(0)})
    w.put8(v);
  w.put32(u.clock);
  w.put32(0);
  w.put32(0);  // the acknowledge callback's slot
  return Z80_SNAPSHOT_SIZE;
}

size_t z80_snapshot_read(const uint8_t* in) {
  auto& u = z80_unit;
  snapshot_reader r{in};
  // Same order as the writer. Masking to 16 bits restores the rule that the accessors depend on,
  // whatever the block holds.
  for (uint32_t* v : {&u.pc, &u.sp, &u.af, &u.bc, &u.de, &u.hl, &u.ix, &u.iy, &u.addr_latch, &u.af_alt, &u.bc_alt,
                      &u.de_alt, &u.hl_alt})
    *v = r.get32() & 0xFFFF;
  u.r = uint8_t(r.get8());
  u.r_bit7 = r.get8() & 0x80;
  u.iff1 = r.get8() & 1;
  u.iff2 = r.get8() & 1;
  u.in_halt = r.get8() & 1;
  const uint32_t im = r.get8();
  // Values above 2 become mode 0, because z80_service_irq treats whatever is neither 1 nor 2 that
  // way.
  u.im = im <= 2 ? uint8_t(im) : 0;
  u.i = uint8_t(r.get8());
  u.nmi_level = uint8_t(r.get8());
  r.get8();
  u.reserved_3c = 0;
  u.irq_level = uint8_t(r.get8());
  u.ei_shadow = r.get8() & 1;
  r.get8();
  u.reserved_3f = 0;
  u.clock = r.get32();
  u.reserved_44 = 0;
  // The callback is not part of the block, so loading returns to the default; a machine with its
  // own handler has to install it again.
  u.irq_ack = z80_irq_ack_default;
  return Z80_SNAPSHOT_SIZE;
}
