// CMP, CMPA, CMPI, CMPM.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"
#include "cpu68k/cpu68k_ops_addx.h"

// (Ay)+,(Ax)+: the source is read before Ax is stepped.
template <class T, int S, bool Y7, bool X7> void cpu68k_op_cmpm() {
  constexpr int MY = Y7 ? CPU68K_PI7 : CPU68K_PI, MX = X7 ? CPU68K_PI7 : CPU68K_PI;
  // With Ax and Ay the same register, the two operands are neighbours: a word compare with A0 at
  // 0x1000 takes the source there and the destination at 0x1002, and leaves A0 at 0x1004.
  const uint32_t src = cpu68k_ea_get<T, MY, S>(cpu68k_ea_addr<T, MY, S>());
  const uint32_t dst = cpu68k_ea_get<T, MX, S>(cpu68k_ea_addr<T, MX, S, 9>());
  cpu68k_flags_cmp<T, S>(src, dst);
}

template <class T, int S> void cpu68k_register_cmpm(cpu68k_builder& b) {
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) {
      // Word and long forms pass 0 for both registers, because A7 needs a handler of its own just
      // for bytes, where it steps by 2.
      const cpu68k_handler h = cpu68k_pair_handler(S == 1 ? x : 0, S == 1 ? y : 0, [](auto y7, auto x7) {
        return cpu68k_op_cmpm<T, S, decltype(y7)::value, decltype(x7)::value>;
      });
      b.set(0xB108 | x << 9 | cpu68k_size_bits(S) | y, h, S == 4 ? 20 : 12);
    }
}

template <class T> void cpu68k_family_compare(cpu68k_builder& b) {
  cpu68k_register_to_dn<T, CPU68K_OP_CMP, 1>(b, 0xB000);
  cpu68k_register_to_dn<T, CPU68K_OP_CMP, 2>(b, 0xB000);
  cpu68k_register_to_dn<T, CPU68K_OP_CMP, 4>(b, 0xB000);
  // CMPA has no byte size, so it is registered for words and longs alone.
  cpu68k_register_an<T, CPU68K_OP_CMP, 2>(b, 0xB000);
  cpu68k_register_an<T, CPU68K_OP_CMP, 4>(b, 0xB000);
  cpu68k_register_immediate<T, CPU68K_OP_CMP, 1>(b, 0x0C00);
  cpu68k_register_immediate<T, CPU68K_OP_CMP, 2>(b, 0x0C00);
  cpu68k_register_immediate<T, CPU68K_OP_CMP, 4>(b, 0x0C00);
  cpu68k_register_cmpm<T, 1>(b);
  cpu68k_register_cmpm<T, 2>(b);
  cpu68k_register_cmpm<T, 4>(b);
}
