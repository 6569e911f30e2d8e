// LEA, PEA, LINK, UNLK, EXG, SWAP.
#pragma once

#include "cpu68k/cpu68k_generator.h"
#include "cpu68k/cpu68k_ops_move.h"

template <class T, int M> void cpu68k_op_lea() {
  const uint32_t a = cpu68k_ea_addr<T, M, 4>();
  T::cpu.a[(T::cpu.ir >> 9) & 7] = a;
}

// The address is computed before the push moves A7, so PEA (A7) stores the old stack pointer.
template <class T, int M> void cpu68k_op_pea() { cpu68k_push32<T>(cpu68k_ea_addr<T, M, 4>()); }

template <class T> void cpu68k_op_link() {
  cpu68k_state& c = T::cpu;
  const uint32_t r = c.ir & 7;
  // With A7 = 0x1000 and displacement -8, the old An goes to 0xFFC, An becomes 0xFFC and A7 ends
  // at 0xFF4.
  cpu68k_push32<T>(c.a[r]);
  c.a[r] = c.a[7];
  c.a[7] += uint32_t(int32_t(int16_t(cpu68k_fetch16<T>())));
}

// LINK A7 stores the already decremented A7, so the decrement must precede the write.
template <class T> void cpu68k_op_link_a7() {
  cpu68k_state& c = T::cpu;
  c.a[7] -= 4;
  cpu68k_write32_checked<T>(c.a[7], c.a[7], cpu68k_fc<T>());
  c.a[7] += uint32_t(int32_t(int16_t(cpu68k_fetch16<T>())));
}

template <class T> void cpu68k_op_unlk() {
  cpu68k_state& c = T::cpu;
  const uint32_t r = c.ir & 7;
  // An is both the frame address and the destination, so it is saved before being overwritten.
  const uint32_t old = c.a[r];
  c.a[7] = old + 4;
  c.a[r] = cpu68k_direct_read32<T>(old);
}

// The loaded long replaces A7 outright, so the usual step of 4 past the frame would be lost and is
// omitted.
template <class T> void cpu68k_op_unlk_a7() { T::cpu.a[7] = cpu68k_read32_checked<T>(T::cpu.a[7], cpu68k_fc<T>()); }

// EXG: Rx from bits 9-11, Ry from bits 0-2; each from the data or address file.
template <class T, bool x_is_a, bool y_is_a> void cpu68k_op_exg() {
  cpu68k_state& c = T::cpu;
  uint32_t& x = (x_is_a ? c.a : c.d)[(c.ir >> 9) & 7];
  uint32_t& y = (y_is_a ? c.a : c.d)[c.ir & 7];
  const uint32_t t = x;
  x = y;
  y = t;
}

template <class T> void cpu68k_op_swap() {
  uint32_t& d = T::cpu.d[T::cpu.ir & 7];
  d = (d >> 16) | (d << 16);
  // N and Z follow the whole swapped long, so N is the old bit 15.
  cpu68k_flags_move<T, 4>(d);
}

constexpr uint32_t cpu68k_lea_cycles(int m) {
  return m == CPU68K_AI ? 4 : (m == CPU68K_IX || m == CPU68K_PCIX || m == CPU68K_AL) ? 12 : 8;
}

template <class T> void cpu68k_family_address(cpu68k_builder& b) {
  cpu68k_each_mode<CPU68K_MODES_CONTROL>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    // Three LEA forms leave An as a MOVEA would and share its handler.
    cpu68k_handler lea = M == CPU68K_AI   ? cpu68k_op_movea<T, CPU68K_AN, 4>
                         : M == CPU68K_AW ? cpu68k_op_movea<T, CPU68K_IMM, 2>
                         : M == CPU68K_AL ? cpu68k_op_movea<T, CPU68K_IMM, 4>
                                          : cpu68k_op_lea<T, M>;
    cpu68k_builder::each_field(M, 4, [&](uint32_t f) {
      for (uint32_t r = 0; r < 8; ++r) b.set(0x41C0 | r << 9 | f, lea, cpu68k_lea_cycles(M));
      // PEA costs 8 cycles more than LEA for the push: 12 for (An), 20 for absolute long.
      b.set(0x4840 | f, cpu68k_op_pea<T, M>, cpu68k_lea_cycles(M) + 8);
    });
  });
  // Register 7 is left out because its LINK and UNLK need the separate handlers set below.
  for (uint32_t r = 0; r < 7; ++r) {
    b.set(0x4E50 | r, cpu68k_op_link<T>, 16);
    b.set(0x4E58 | r, cpu68k_op_unlk<T>, 12);
  }
  b.set(0x4E57, cpu68k_op_link_a7<T>, 16);
  b.set(0x4E5F, cpu68k_op_unlk_a7<T>, 12);
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) {
      b.set(0xC140 | x << 9 | y, cpu68k_op_exg<T, false, false>, 6);
      b.set(0xC148 | x << 9 | y, cpu68k_op_exg<T, true, true>, 6);
      // The mixed form always has the data register in bits 9-11: EXG D1,A2 is 0xC38A.
      b.set(0xC188 | x << 9 | y, cpu68k_op_exg<T, false, true>, 6);
    }
  // SWAP takes PEA's mode 0 slots, which are free because Dn is not a control mode.
  for (uint32_t r = 0; r < 8; ++r) b.set(0x4840 | r, cpu68k_op_swap<T>, 4);
}
