// Idle loops: a short loop that only reads and tests plain memory or
// registers and branches back, such as
//     1: tst.b flag ; beq.s 1b        1: bra.s 1b
//     1: move.w (a0),d0 ; andi.w #8,d0 ; beq.s 1b
// can end only by an interrupt or by a write of another bus master, and
// inside one run call neither happens: interrupts are taken at the run call's
// entry or by a handler, which such a loop never calls, and no other CPU runs
// meanwhile. Once one pass leaves every register and flag as it found them,
// all further passes are the same, and the passes that still start before the
// run call's end are taken in one step.
#pragma once

#include "cpu68k/cpu68k_kernel.h"

// Longest loop body looked at, in bytes (a few instructions).
inline constexpr uint32_t CPU68K_IDLE_BODY_MAX = 16;

// The handler areas a loop body reads, found while it is looked at.
struct cpu68k_idle_reads {
  uint32_t time;  // when the next pass starts
  bool steady;    // every such read stays steady from then on
  uint32_t count;
  uint32_t address[CPU68K_IDLE_BODY_MAX / 2];
};

// Whether a read by effective-address field ea (mode << 3 | reg) of size s
// can be repeated in an idle loop: registers, program memory and plain memory
// always; a handler's area when the instance's traits can say how long its
// reads stay steady (noted in reads). ext is the address of the field's first
// extension word; len grows by the words used.
template <class T> bool cpu68k_idle_operand(uint32_t ea, uint32_t s, uint32_t ext, uint32_t& len, bool pc_modes,
                                            cpu68k_idle_reads& reads) {
  const cpu68k_state& c = T::cpu;
  const uint32_t mode = ea >> 3, r = ea & 7;
  uint32_t a;
  switch (mode) {
    case 0: return true;
    case 2: a = c.a[r]; break;
    case 5:
      a = c.a[r] + uint32_t(int32_t(int16_t(cpu68k_direct_read16<T>(ext))));
      len += 2;
      break;
    case 7:
      if (r == 0) {
        a = uint32_t(int32_t(int16_t(cpu68k_direct_read16<T>(ext))));
        len += 2;
        break;
      }
      if (r == 1) {
        a = cpu68k_direct_read32<T>(ext);
        len += 4;
        break;
      }
      if (r == 2 && pc_modes) {  // program-relative reads go straight to memory
        len += 2;
        return true;
      }
      if (r == 4 && pc_modes) {  // immediate
        len += s == 4 ? 4 : 2;
        return true;
      }
      return false;
    default: return false;
  }
  if (s > 1 && (a & 1)) return false;
  const cpu68k_map_slot& slot = cpu68k_slot<T>(a);
  if (s == 1 ? slot.on_read8 == nullptr : slot.on_read16 == nullptr) return true;
  if (s == 4 || reads.count == sizeof reads.address / sizeof reads.address[0]) return false;
  reads.address[reads.count++] = a & 0xFFFFFF;
  if (T::read_steady_until(a & 0xFFFFFF, reads.time) <= reads.time) reads.steady = false;
  return true;
}

// Length of the instruction at `at` when it reads only repeatable operands
// and writes nothing but a data register and the flags, else 0:
// TST, CMP, CMPI, BTST, AND and ANDI to a data register, MOVE to a data
// register.
template <class T> uint32_t cpu68k_idle_instruction(uint32_t at, cpu68k_idle_reads& reads) {
  const uint32_t op = cpu68k_direct_read16<T>(at);
  if (T::dispatch[op] == cpu68k_illegal<T>) return 0;
  const uint32_t ea = op & 0x3F;
  const uint32_t size_field = (op >> 6) & 3;
  static constexpr uint32_t SIZE_OF[4] = {1, 2, 4, 0};
  uint32_t len = 2;
  bool ok = false;
  if ((op & 0xFF00) == 0x4A00 && size_field != 3) {  // TST <ea>
    ok = cpu68k_idle_operand<T>(ea, SIZE_OF[size_field], at + 2, len, false, reads);
  } else if (((op & 0xFF00) == 0x0C00 || ((op & 0xFF00) == 0x0200 && (ea >> 3) == 0)) && size_field != 3) {
    // CMPI #imm,<ea>; ANDI #imm,Dn
    const uint32_t s = SIZE_OF[size_field];
    len += s == 4 ? 4 : 2;
    ok = cpu68k_idle_operand<T>(ea, s, at + len, len, false, reads);
  } else if ((op & 0xFFC0) == 0x0800) {  // BTST #n,<ea>
    len += 2;
    ok = ea != 0x3C && cpu68k_idle_operand<T>(ea, (ea >> 3) ? 1 : 4, at + 4, len, true, reads);
  } else if ((op & 0xF1C0) == 0x0100 && (ea >> 3) != 1) {  // BTST Dn,<ea>
    ok = cpu68k_idle_operand<T>(ea, (ea >> 3) ? 1 : 4, at + 2, len, true, reads);
  } else if (((op & 0xF000) == 0xB000 || (op & 0xF000) == 0xC000) && (op & 0x0100) == 0 && size_field != 3) {
    // CMP <ea>,Dn; AND <ea>,Dn
    ok = cpu68k_idle_operand<T>(ea, SIZE_OF[size_field], at + 2, len, true, reads);
  } else if ((op & 0xC000) == 0 && (op & 0x3000) != 0 && (op & 0x01C0) == 0) {  // MOVE <ea>,Dn
    static constexpr uint32_t MOVE_SIZE[4] = {0, 1, 4, 2};
    ok = cpu68k_idle_operand<T>(ea, MOVE_SIZE[(op >> 12) & 3], at + 2, len, true, reads);
  }
  return ok ? len : 0;
}

// Branches of loops found not to be idle loops, so that a busy short loop
// pays for the look once; an entry gone stale only misses a skip.
template <class T> inline constinit uint32_t cpu68k_busy_branches[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// What a pass may change, D0-D7 and the flags, handed to f(index, value) one
// field at a time: a wide load over fields the pass has just stored one by one
// would wait for those stores to retire.
template <class T, class F> inline void cpu68k_idle_each_reg(F&& f) {
  const cpu68k_state& c = T::cpu;
  const uint32_t* const fields[13] = {&c.d[0], &c.d[1],  &c.d[2],  &c.d[3],   &c.d[4],  &c.d[5], &c.d[6],
                                      &c.d[7], &c.ccr_x, &c.ccr_n, &c.ccr_nz, &c.ccr_v, &c.ccr_c};
  for (uint32_t i = 0; i < 13; ++i) {
    uint32_t v = *fields[i];
    asm("" : "+r"(v));
    f(i, v);
  }
}

// Called by a taken branch back to `head` from the branch at `branch_at`,
// before the run loop charges the branch's base clocks, this runs the loop
// as the run loop would, pass by pass, up to the run call's end: each pass
// runs for real, and after one that has changed nothing the further passes
// that end before the target and whose reads stay steady are taken in one
// step. A pass ending elsewhere or a branch not taken is left to the run
// loop: on return the clock lacks the base clocks of c.ir, which the run loop
// then charges.
template <class T> [[gnu::noinline]] void cpu68k_idle_loop(uint32_t head, uint32_t branch_at) {
  cpu68k_state& c = T::cpu;
  const uint32_t branch_op = c.ir & 0xFFFF;
  const uint32_t branch_clocks = T::base_clocks[branch_op];
  const uint32_t target = c.slice_end;
  // An instruction run from inside another's handler must stay one instruction.
  if (T::instruction_in_handler() || c.sr_t || c.clock + branch_clocks >= target) return;
  cpu68k_idle_reads reads{c.clock + branch_clocks, true, 0, {}};
  uint32_t count = 0, pass_clocks = branch_clocks;
  for (uint32_t at = head; at != branch_at; ++count) {
    const uint32_t len = cpu68k_idle_instruction<T>(at, reads);
    if (!len || branch_at - at < len) {
      // A read not steady now may be later; anything else never is.
      if (reads.steady) cpu68k_busy_branches<T>[(branch_at >> 1) & 7] = branch_at;
      return;
    }
    pass_clocks += T::base_clocks[cpu68k_direct_read16<T>(at)];
    at += len;
  }

  for (;;) {
    // Here the branch has just been taken: pc = head, c.ir the branch, whose
    // clocks the run loop charges if this returns now.
    const uint32_t start = c.clock + branch_clocks;
    if (start >= target) return;
    uint32_t steady = UINT32_MAX;  // reads stay steady before this time
    for (uint32_t k = 0; k < reads.count; ++k) {
      const uint32_t u = T::read_steady_until(reads.address[k], start);
      if (u < steady) steady = u;
    }
    uint32_t before[13];
    cpu68k_idle_each_reg<T>([&](uint32_t i, uint32_t v) { before[i] = v; });
    c.clock = start;
    for (uint32_t i = 0; i < count; ++i) {
      cpu68k_execute_one<T>();
      c.clock += T::base_clocks[c.ir & 0xFFFF];
      if (c.clock >= target) break;
    }
    if (c.clock >= target || c.pc != branch_at) break;
    uint32_t changed = 0;
    cpu68k_idle_each_reg<T>([&](uint32_t i, uint32_t v) { changed |= before[i] ^ v; });
    if (steady > start && steady - start >= pass_clocks && c.clock - start + branch_clocks == pass_clocks &&
        changed == 0) {
      // Each further pass (branch, body) ends pass_clocks later, back here.
      uint32_t passes = (target - 1 - c.clock) / pass_clocks;
      const uint32_t steady_passes = (steady - c.clock) / pass_clocks;
      if (steady_passes < passes) passes = steady_passes;
      c.clock += passes * pass_clocks;
    }
    if (!cpu68k_cond_code<T>(branch_op >> 8)) break;
    c.pc = head;
    c.ir = branch_op;
  }
  c.clock -= T::base_clocks[c.ir & 0xFFFF];
}

// A taken branch from the branch at branch_at by displacement disp: a short
// one back may close an idle loop.
template <class T> inline void cpu68k_idle_check(uint32_t branch_at, int32_t disp) {
  if (disp < 0 && disp >= -int32_t(CPU68K_IDLE_BODY_MAX + 2) &&
      cpu68k_busy_branches<T>[(branch_at >> 1) & 7] != branch_at)
    cpu68k_idle_loop<T>(T::cpu.pc, branch_at);
}
