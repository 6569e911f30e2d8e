// ADDX and SUBX, register and memory forms.
#pragma once

#include "cpu68k/cpu68k_generator.h"

template <class T> inline uint32_t cpu68k_x_bit() { return (T::cpu.ccr_x >> 8) & 1; }

// dst + src + X or dst - src - X. Z is only ever cleared, so that a chain over
// a multi-word value leaves it set only when every part is zero.
template <class T, bool SUB, int S> inline uint32_t cpu68k_flags_extend(uint32_t src, uint32_t dst) {
  cpu68k_state& c = T::cpu;
  const uint32_t raw = SUB ? dst - src - cpu68k_x_bit<T>() : dst + src + cpu68k_x_bit<T>();
  const uint32_t res = raw & cpu68k_mask<S>;
  constexpr int sh = S == 1 ? 0 : S == 2 ? 8 : 24;
  c.ccr_n = res >> sh;
  c.ccr_nz |= res;
  if constexpr (SUB) {
    c.ccr_v = ((src ^ dst) & (raw ^ dst)) >> sh;
    if constexpr (S == 4) c.ccr_c = ((~dst & (src | raw)) | (src & raw)) >> 23;
    else c.ccr_c = raw >> sh;
  } else {
    c.ccr_v = ((src ^ raw) & (dst ^ raw)) >> sh;
    if constexpr (S == 4) c.ccr_c = ((src & dst) | ((src | dst) & ~raw)) >> 23;
    else c.ccr_c = raw >> sh;
  }
  c.ccr_x = c.ccr_c;
  return res;
}

template <class T, bool SUB, int S> void cpu68k_op_extend_regs() {
  cpu68k_state& c = T::cpu;
  uint32_t& dx = c.d[(c.ir >> 9) & 7];
  const uint32_t src = c.d[c.ir & 7] & cpu68k_mask<S>;
  cpu68k_set_dreg<S>(dx, cpu68k_flags_extend<T, SUB, S>(src, dx & cpu68k_mask<S>));
}

// -(Ay),-(Ax): the source is read before Ax is stepped; flags before the write.
template <class T, bool SUB, int S, bool Y7, bool X7> void cpu68k_op_extend_mem() {
  constexpr int MY = Y7 ? CPU68K_PD7 : CPU68K_PD, MX = X7 ? CPU68K_PD7 : CPU68K_PD;
  const uint32_t src = cpu68k_ea_get<T, MY, S>(cpu68k_ea_addr<T, MY, S>());
  const uint32_t a = cpu68k_ea_addr<T, MX, S, 9>();
  const uint32_t dst = cpu68k_ea_get<T, MX, S>(a);
  cpu68k_ea_put<T, MX, S>(a, cpu68k_flags_extend<T, SUB, S>(src, dst));
}

// f(Y7, X7) as std::bool_constant values for a register pair of a byte form
// through -(Ay),-(Ax) or (Ay)+,(Ax)+, where A7 steps by 2.
template <class F> cpu68k_handler cpu68k_pair_handler(uint32_t x, uint32_t y, F&& f) {
  if (x == 7 && y == 7) return f(std::true_type{}, std::true_type{});
  if (x == 7) return f(std::false_type{}, std::true_type{});
  if (y == 7) return f(std::true_type{}, std::false_type{});
  return f(std::false_type{}, std::false_type{});
}

template <class T, bool SUB, int S> void cpu68k_register_extend(cpu68k_builder& b) {
  const uint32_t base = (SUB ? 0x9100 : 0xD100) | (S == 1 ? 0 : S == 2 ? 0x40 : 0x80);
  const uint32_t mem_cycles = S == 4 ? 30 : 18;
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) {
      b.set(base | x << 9 | y, cpu68k_op_extend_regs<T, SUB, S>, S == 4 ? 8 : 4);
      const cpu68k_handler h = cpu68k_pair_handler(S == 1 ? x : 0, S == 1 ? y : 0, [](auto y7, auto x7) {
        return cpu68k_op_extend_mem<T, SUB, S, decltype(y7)::value, decltype(x7)::value>;
      });
      b.set(base | x << 9 | 8 | y, h, mem_cycles);
    }
}

template <class T> void cpu68k_family_addx(cpu68k_builder& b) {
  cpu68k_register_extend<T, false, 1>(b);
  cpu68k_register_extend<T, false, 2>(b);
  cpu68k_register_extend<T, false, 4>(b);
  cpu68k_register_extend<T, true, 1>(b);
  cpu68k_register_extend<T, true, 2>(b);
  cpu68k_register_extend<T, true, 4>(b);
}
