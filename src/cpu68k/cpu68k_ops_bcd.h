// ABCD, SBCD, NBCD. N and V, which the 68000 leaves undefined here, come out of
// the exact arithmetic below; every digit value, valid or not, has a result.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"
#include "cpu68k/cpu68k_ops_addx.h"

// Decimal add, subtract and negate on packed bytes, worked in binary with digit corrections. The
// register and memory handlers fetch two operands and pass them to cpu68k_bcd, which picks the add
// or the subtract at compile time; the handler then stores the returned byte. NBCD does its
// arithmetic in its own handler. X is read before it is replaced, and results are ORed into
// ccr_nz, so a multi-byte chain has to run from the lowest byte upwards.
template <class T> inline uint32_t cpu68k_abcd(uint32_t src, uint32_t dst) {
  cpu68k_state& c = T::cpu;
  const uint32_t low = (src & 0x0F) + (dst & 0x0F) + cpu68k_x_bit<T>();
  uint32_t sum = (low > 9 ? low + 6 : low) + (src & 0xF0) + (dst & 0xF0);
  const uint32_t carry = sum > 0x99;
  if (carry) sum -= 0xA0;
  c.ccr_x = c.ccr_c = carry << 8;
  c.ccr_n = sum;
  c.ccr_v = sum & ~low;
  c.ccr_nz |= sum & 0xFF;
  return sum & 0xFF;
}

// A borrow wraps the unsigned difference to a huge value, which the > tests then catch. 0x42 -
// 0x17 gives -5 for the low digits, -11 once corrected, and 0x30 - 11 = 0x25. 0x12 - 0x34 reaches
// -40, so 0xA0 is added and 0x78 is returned with X and C set.
template <class T> inline uint32_t cpu68k_sbcd(uint32_t src, uint32_t dst) {
  cpu68k_state& c = T::cpu;
  uint32_t diff = (dst & 0x0F) - (src & 0x0F) - cpu68k_x_bit<T>();
  if (diff > 9) diff -= 6;
  diff += (dst & 0xF0) - (src & 0xF0);
  const uint32_t borrow = diff > 0x99;
  if (borrow) diff += 0xA0;
  c.ccr_x = c.ccr_c = borrow << 8;
  c.ccr_n = borrow << 7;
  c.ccr_v = 0;
  c.ccr_nz |= diff & 0xFF;
  return diff & 0xFF;
}

template <class T, bool SUB> inline uint32_t cpu68k_bcd(uint32_t src, uint32_t dst) {
  if constexpr (SUB) return cpu68k_sbcd<T>(src, dst);
  else return cpu68k_abcd<T>(src, dst);
}

template <class T, bool SUB> void cpu68k_op_bcd_regs() {
  cpu68k_state& c = T::cpu;
  uint32_t& dx = c.d[(c.ir >> 9) & 7];
  cpu68k_set_dreg<1>(dx, cpu68k_bcd<T, SUB>(c.d[c.ir & 7] & 0xFF, dx & 0xFF));
}

// The source is read before Ax is stepped, so with Ax and Ay the same register the destination is
// the next lower byte.
template <class T, bool SUB, bool Y7, bool X7> void cpu68k_op_bcd_mem() {
  constexpr int MY = Y7 ? CPU68K_PD7 : CPU68K_PD, MX = X7 ? CPU68K_PD7 : CPU68K_PD;
  const uint32_t src = cpu68k_ea_get<T, MY, 1>(cpu68k_ea_addr<T, MY, 1>());
  const uint32_t a = cpu68k_ea_addr<T, MX, 1, 9>();
  const uint32_t dst = cpu68k_ea_get<T, MX, 1>(a);
  cpu68k_ea_put<T, MX, 1>(a, cpu68k_bcd<T, SUB>(src, dst));
}

// 0 - operand - X. A zero outcome (0x9A before correction) writes nothing.
// V is stored before the write, the other flags after it.
template <class T, int M> void cpu68k_op_nbcd() {
  cpu68k_state& c = T::cpu;
  uint32_t a = 0;
  uint32_t v;
  if constexpr (M == CPU68K_DN) {
    v = c.d[c.ir & 7] & 0xFF;
  } else {
    a = cpu68k_ea_addr<T, M, 1>();
    v = cpu68k_ea_get<T, M, 1>(a);
  }
  // 0x9A acts as a decimal 100: an operand of 0x25 gives 0x75, while 0x20 gives 0x7A, whose low
  // digit is carried below to make 0x80.
  uint32_t r = (0x9A - v - cpu68k_x_bit<T>()) & 0xFF;
  if (r == 0x9A) {
    // ccr_nz is left alone on this path, so a Z cleared by an earlier byte of the chain stays
    // cleared.
    c.ccr_v = 0;
    c.ccr_x = c.ccr_c = 0;
    c.ccr_n = 0x80;
    return;
  }
  const uint32_t uncorrected = r;
  if ((r & 0x0F) == 0x0A) r = ((r & 0xF0) + 0x10) & 0xFF;
  c.ccr_v = r & ~uncorrected;
  if constexpr (M == CPU68K_DN) cpu68k_set_dreg<1>(c.d[c.ir & 7], r);
  else cpu68k_ea_put<T, M, 1>(a, r);
  c.ccr_n = r;
  c.ccr_x = c.ccr_c = 0x100;
  c.ccr_nz |= r;
}

template <class T, bool SUB> void cpu68k_register_bcd(cpu68k_builder& b) {
  const uint32_t base = SUB ? 0x8100 : 0xC100;
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) {
      b.set(base | x << 9 | y, cpu68k_op_bcd_regs<T, SUB>, 6);
      b.set(base | x << 9 | 8 | y,
            cpu68k_pair_handler(
                x, y,
                [](auto y7, auto x7) { return cpu68k_op_bcd_mem<T, SUB, decltype(y7)::value, decltype(x7)::value>; }),
            18);
    }
}

template <class T> void cpu68k_family_bcd(cpu68k_builder& b) {
  cpu68k_register_bcd<T, false>(b);
  cpu68k_register_bcd<T, true>(b);
  auto h = [](auto mc) -> cpu68k_handler { return cpu68k_op_nbcd<T, decltype(mc)::value>; };
  auto cy = [](int m) { return m == CPU68K_DN ? 6 : 8 + cpu68k_ea_cycles(m, 1); };
  cpu68k_register_modes<T, 1, CPU68K_MODES_DATA_ALT_B>(b, 0x4800, 1, h, cy);
}
