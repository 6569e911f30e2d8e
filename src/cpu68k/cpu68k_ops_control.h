// Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS, RTR, RTE.
#pragma once

#include "cpu68k/cpu68k_generator.h"
#include "cpu68k/cpu68k_idle.h"

// Branches, counted loops, conditional sets, jumps, calls and returns, carried out by changing pc
// and the stack. On entry pc is just past the opcode word, and branch displacements count from
// there, even when an extension word follows. Opcodes are registered with a base time, and
// handlers whose time depends on the outcome correct the clock by 2 * T::cycle. A taken Bcc also
// hands its own address and displacement to cpu68k_idle_check.
template <class T, int CC> void cpu68k_op_bcc8() {
  cpu68k_state& c = T::cpu;
  if (cpu68k_cond<T, CC>()) {
    const int32_t disp = int8_t(c.ir);
    c.pc += uint32_t(disp);
    cpu68k_idle_check<T>(c.pc - uint32_t(disp) - 2, disp);
  } else {
    c.clock -= 2 * T::cycle;
  }
}

template <class T, int CC> void cpu68k_op_bcc16() {
  cpu68k_state& c = T::cpu;
  if (cpu68k_cond<T, CC>()) {
    const int32_t disp = int16_t(cpu68k_direct_read16<T>(c.pc));
    c.pc += uint32_t(disp);
    // pc less the displacement is the extension word, and 2 less is the branch opcode itself: for
    // a branch at 0x1000 with displacement -2, pc ends at 0x1000 and the first argument is 0x1000
    // too.
    cpu68k_idle_check<T>(c.pc - uint32_t(disp) - 2, disp);
  } else {
    // Falling through must step over the displacement word, which was not fetched.
    c.pc += 2;
    c.clock += 2 * T::cycle;
  }
}

template <class T> void cpu68k_op_bsr8() {
  cpu68k_state& c = T::cpu;
  cpu68k_push32<T>(c.pc);
  c.pc += uint32_t(int32_t(int8_t(c.ir)));
}

template <class T> void cpu68k_op_bsr16() {
  cpu68k_state& c = T::cpu;
  const uint32_t ext = c.pc;
  const uint32_t disp = uint32_t(int32_t(int16_t(cpu68k_direct_read16<T>(ext))));
  // The return address skips the displacement word, while the target is still counted from that
  // word.
  cpu68k_push32<T>(ext + 2);
  c.pc = ext + disp;
}

template <class T, int CC> void cpu68k_op_dbcc() {
  cpu68k_state& c = T::cpu;
  if (cpu68k_cond<T, CC>()) {
    c.pc += 2;
    return;
  }
  uint32_t& d = c.d[c.ir & 7];
  // Only the low word counts, and the loop ends when it passes zero: a count of 3 runs the body
  // four times, and 0x00050000 ends as 0x0005FFFF.
  const uint32_t lo = (d - 1) & 0xFFFF;
  d = (d & 0xFFFF0000) | lo;
  if (lo != 0xFFFF) {
    c.pc += uint32_t(int32_t(int16_t(cpu68k_direct_read16<T>(c.pc))));
    c.clock -= 2 * T::cycle;
    c.spin_regs = 0;
  } else {
    c.pc += 2;
    c.clock += 2 * T::cycle;
  }
}

template <class T, int CC, int M> void cpu68k_op_scc() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    if (cpu68k_cond<T, CC>()) {
      d |= 0xFF;
      // A true condition costs 2 more in a register. Condition 0 always holds, so its registered
      // time of 6 already includes this.
      if constexpr (CC != 0) c.clock += 2 * T::cycle;
    } else {
      d &= ~0xFFu;
    }
  } else {
    const uint32_t a = cpu68k_ea_addr<T, M, 1>();
    cpu68k_write8<T>(a, cpu68k_cond<T, CC>() ? 0xFF : 0);
  }
}

template <class T, int M> void cpu68k_op_jmp() { T::cpu.pc = cpu68k_ea_addr<T, M, 4>(); }

template <class T, int M> void cpu68k_op_jsr() {
  // The address comes first: its extension words must be consumed for pc to be the return address,
  // and an A7-based address must use the stack pointer from before the push.
  const uint32_t a = cpu68k_ea_addr<T, M, 4>();
  cpu68k_push32<T>(T::cpu.pc);
  T::cpu.pc = a;
}

template <class T> void cpu68k_op_rts() { T::cpu.pc = cpu68k_pop32<T>(); }

template <class T> void cpu68k_op_rtr() {
  cpu68k_set_ccr<T>(cpu68k_pop16<T>());
  T::cpu.pc = cpu68k_pop32<T>();
}

template <class T> void cpu68k_op_rte() {
  cpu68k_state& c = T::cpu;
  if (!c.sr_s) return cpu68k_privilege_fault<T>();
  const uint32_t sr = cpu68k_pop16<T>();
  c.pc = cpu68k_pop32<T>();
  // Both values are popped before SR is written, since clearing the supervisor bit would switch A7
  // to the user stack.
  cpu68k_write_sr<T>(sr);
  if constexpr (T::address_errors) {
    c.fault_in_bit = 0;
    c.fault_active = 0;
  }
}

constexpr uint32_t cpu68k_jmp_cycles(int m) {
  switch (m) {
    case CPU68K_AI: return 8;
    case CPU68K_DI:
    case CPU68K_AW:
    case CPU68K_PCDI: return 10;
    case CPU68K_AL: return 12;
    default: return 14;
  }
}

template <class T, int CC> void cpu68k_register_condition(cpu68k_builder& b) {
  // Slots 0 and 1 of the branch line belong to BRA and BSR, which cpu68k_family_control registers.
  if constexpr (CC >= 2) {
    b.set(0x6000 | CC << 8, cpu68k_op_bcc16<T, CC>, 10);
    // A zero displacement byte marks the word form, so the short form starts at 1.
    for (uint32_t d = 1; d < 256; ++d) b.set(0x6000 | CC << 8 | d, cpu68k_op_bcc8<T, CC>, 10);
  }
  for (uint32_t r = 0; r < 8; ++r) b.set(0x50C8 | CC << 8 | r, cpu68k_op_dbcc<T, CC>, 12);
  cpu68k_each_mode<CPU68K_MODES_DATA_ALT_B>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    const uint32_t cycles = M == CPU68K_DN ? (CC == 0 ? 6 : 4) : 8 + cpu68k_ea_cycles(M, 1);
    cpu68k_builder::each_field(M, 1, [&](uint32_t f) { b.set(0x50C0 | CC << 8 | f, cpu68k_op_scc<T, CC, M>, cycles); });
  });
}

template <class T> void cpu68k_family_control(cpu68k_builder& b) {
  [&]<int... CC>(std::integer_sequence<int, CC...>) { (cpu68k_register_condition<T, CC>(b), ...); }
  (std::make_integer_sequence<int, 16>{});
  b.set(0x6000, cpu68k_op_bcc16<T, 0>, 10);
  for (uint32_t d = 1; d < 256; ++d) b.set(0x6000 | d, cpu68k_op_bcc8<T, 0>, 10);
  b.set(0x6100, cpu68k_op_bsr16<T>, 18);
  for (uint32_t d = 1; d < 256; ++d) b.set(0x6100 | d, cpu68k_op_bsr8<T>, 18);
  cpu68k_each_mode<CPU68K_MODES_CONTROL>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    cpu68k_builder::each_field(M, 4, [&](uint32_t f) {
      b.set(0x4EC0 | f, cpu68k_op_jmp<T, M>, cpu68k_jmp_cycles(M));
      b.set(0x4E80 | f, cpu68k_op_jsr<T, M>, cpu68k_jmp_cycles(M) + 8);
    });
  });
  b.set(0x4E75, cpu68k_op_rts<T>, 16);
  b.set(0x4E77, cpu68k_op_rtr<T>, 20);
  b.set(0x4E73, cpu68k_op_rte<T>, 20);
}
