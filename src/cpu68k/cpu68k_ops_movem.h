// MOVEM (its per-register time added here) and MOVEP.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"

template <int S> constexpr uint32_t cpu68k_movem_reg_cycles = S == 4 ? 8 : 4;

// Registers to memory. For -(An) the mask is reversed (bit 0 = A7) and An is
// written once at the end, so a listed An stores its value from before.
template <class T, int M, int S> void cpu68k_op_movem_to_mem() {
  cpu68k_state& c = T::cpu;
  const uint32_t mask = cpu68k_fetch16<T>();
  uint32_t count = 0;
  if constexpr (M == CPU68K_PD) {
    // A write may run one more instruction (a late interrupt), which replaces ir.
    const uint32_t r = c.ir & 7;
    uint32_t a = c.a[r];
    for (uint32_t i = 0; i < 16; ++i) {
      if (!(mask >> i & 1)) continue;
      const uint32_t v = cpu68k_reg(c, 15 - i);
      if constexpr (S == 4) cpu68k_write16_checked<T>(a - 2, v & 0xFFFF, cpu68k_fc<T>());
      a -= S;
      cpu68k_write16_checked<T>(a, S == 4 ? v >> 16 : v & 0xFFFF, cpu68k_fc<T>());
      ++count;
    }
    c.a[r] = a;
  } else {
    uint32_t a = cpu68k_ea_addr<T, M, S>();
    for (uint32_t i = 0; i < 16; ++i) {
      if (!(mask >> i & 1)) continue;
      cpu68k_ea_put<T, M, S>(a, cpu68k_reg(c, i));
      a += S;
      ++count;
    }
  }
  c.clock += count * cpu68k_movem_reg_cycles<S> * T::cycle;
}

// Memory to registers; words are sign-extended. (An)+ writes An once at the
// end, replacing a value loaded into it.
template <class T, int M, int S> void cpu68k_op_movem_to_reg() {
  cpu68k_state& c = T::cpu;
  const uint32_t mask = cpu68k_fetch16<T>();
  uint32_t a = cpu68k_ea_addr < T, M == CPU68K_PI ? CPU68K_AI : M, S > ();
  uint32_t count = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    if (!(mask >> i & 1)) continue;
    const uint32_t v = cpu68k_ea_get<T, M, S>(a);
    cpu68k_reg(c, i) = S == 2 ? uint32_t(int32_t(int16_t(v))) : v;
    a += S;
    ++count;
  }
  if constexpr (M == CPU68K_PI) c.a[c.ir & 7] = a;
  c.clock += count * cpu68k_movem_reg_cycles<S> * T::cycle;
}

// Every second byte from (d16,Ay), most significant first, each through the
// byte path of its own address.
template <class T, int S> void cpu68k_op_movep_to_reg() {
  cpu68k_state& c = T::cpu;
  const uint32_t a = cpu68k_ea_addr<T, CPU68K_DI, S>();
  uint32_t v = 0;
  for (uint32_t i = 0; i < S; ++i) v = v << 8 | cpu68k_read8<T>(a + 2 * i);
  cpu68k_set_dreg<S>(c.d[(c.ir >> 9) & 7], v);
}
template <class T, int S> void cpu68k_op_movep_to_mem() {
  cpu68k_state& c = T::cpu;
  const uint32_t a = cpu68k_ea_addr<T, CPU68K_DI, S>();
  const uint32_t v = c.d[(c.ir >> 9) & 7];
  for (uint32_t i = 0; i < S; ++i) cpu68k_write8<T>(a + 2 * i, v >> (8 * (S - 1 - i)));
}

constexpr uint32_t cpu68k_movem_mem_cycles(int m) {
  return m == CPU68K_DI || m == CPU68K_AW ? 12 : m == CPU68K_IX ? 14 : m == CPU68K_AL ? 16 : 8;
}
constexpr uint32_t cpu68k_movem_reg_fixed_cycles(int m) {
  switch (m) {
    case CPU68K_DI:
    case CPU68K_AW:
    case CPU68K_PCDI: return 16;
    case CPU68K_IX:
    case CPU68K_PCIX: return 18;
    case CPU68K_AL: return 20;
    default: return 12;
  }
}

template <class T, int S> void cpu68k_register_movem(cpu68k_builder& b) {
  const uint32_t sz = S == 4 ? 0x40 : 0;
  cpu68k_register_modes<T, S, CPU68K_AI, CPU68K_PD, CPU68K_DI, CPU68K_IX, CPU68K_AW, CPU68K_AL>(
      b, 0x4880 | sz, 1, [](auto mc) -> cpu68k_handler { return cpu68k_op_movem_to_mem<T, decltype(mc)::value, S>; },
      cpu68k_movem_mem_cycles);
  cpu68k_register_modes<T, S, CPU68K_MODES_CONTROL, CPU68K_PI>(
      b, 0x4C80 | sz, 1, [](auto mc) -> cpu68k_handler { return cpu68k_op_movem_to_reg<T, decltype(mc)::value, S>; },
      cpu68k_movem_reg_fixed_cycles);
}

template <class T> void cpu68k_family_movem(cpu68k_builder& b) {
  cpu68k_register_movem<T, 2>(b);
  cpu68k_register_movem<T, 4>(b);
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) {
      const uint32_t op = 0x0108 | x << 9 | y;
      b.set(op, cpu68k_op_movep_to_reg<T, 2>, 16);
      b.set(op | 0x40, cpu68k_op_movep_to_reg<T, 4>, 24);
      b.set(op | 0x80, cpu68k_op_movep_to_mem<T, 2>, 16);
      b.set(op | 0xC0, cpu68k_op_movep_to_mem<T, 4>, 24);
    }
}
