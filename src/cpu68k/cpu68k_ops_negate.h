// NEG and NEGX.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"
#include "cpu68k/cpu68k_ops_addx.h"

// Flags before the write.
template <class T, bool EXTEND, int M, int S> void cpu68k_op_negate() {
  cpu68k_state& c = T::cpu;
  // Both helpers take the operand as the subtrahend and 0 as the value it is taken from, and they
  // return the result along with setting flags. A byte operand of 1 gives 0xFF.
  auto negate = [](uint32_t v) {
    if constexpr (EXTEND) return cpu68k_flags_extend<T, true, S>(v, 0);
    else return cpu68k_flags_sub<T, S>(v, 0);
  };
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    // The mask keeps the upper register bits out of the flags.
    cpu68k_set_dreg<S>(d, negate(d & cpu68k_mask<S>));
  } else {
    // One address serves both the read and the write, so the effective address is worked out a
    // single time.
    const uint32_t a = cpu68k_ea_addr<T, M, S>();
    const uint32_t v = cpu68k_ea_get<T, M, S>(a);
    cpu68k_ea_put<T, M, S>(a, negate(v));
  }
}

template <class T, bool EXTEND, int S> void cpu68k_register_negate(cpu68k_builder& b) {
  auto h = [](auto mc) -> cpu68k_handler { return cpu68k_op_negate<T, EXTEND, decltype(mc)::value, S>; };
  // With word size bits 0x40, NEG becomes 0x4440 and NEGX 0x4040.
  const uint32_t base = (EXTEND ? 0x4000 : 0x4400) | cpu68k_size_bits(S);
  if constexpr (S == 1) cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, base, 1, h, cpu68k_unary_cycles<S>);
  else cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, base, 1, h, cpu68k_unary_cycles<S>);
}

template <class T> void cpu68k_family_negate(cpu68k_builder& b) {
  cpu68k_register_negate<T, false, 1>(b);
  cpu68k_register_negate<T, false, 2>(b);
  cpu68k_register_negate<T, false, 4>(b);
  cpu68k_register_negate<T, true, 1>(b);
  cpu68k_register_negate<T, true, 2>(b);
  cpu68k_register_negate<T, true, 4>(b);
}
