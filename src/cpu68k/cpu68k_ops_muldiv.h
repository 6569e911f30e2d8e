// MULU, MULS, DIVU, DIVS (word forms). The base clocks hold only the
// effective-address time; the handlers add the operand-dependent time.
#pragma once

#include <bit>

#include "cpu68k/cpu68k_ops_addsub.h"

// Multiplies and divides a data register by a 16-bit source, with clocks that follow the operand
// bits. A multiply leaves a 32-bit product; a divide leaves the remainder in the upper word and
// the quotient in the lower. The timing helpers work from the original operands, so a handler
// charges the clock before it overwrites a dividend. A zero divisor takes trap 5 and an overflow
// sets flags, both with the data register unchanged.
constexpr uint32_t cpu68k_ones16(uint32_t v) { return uint32_t(std::popcount(v & 0xFFFF)); }

// Cycles of a DIVU that does not overflow.
constexpr uint32_t cpu68k_divu_time(uint32_t dividend, uint32_t divisor) {
  // Each of the 15 steps adds 0, 2 or 4, so the result lies between 76 and 136; a dividend of 0
  // gives 136.
  uint32_t t = 76, d = dividend;
  const uint32_t s = divisor << 16;
  for (int i = 0; i < 15; ++i) {
    if (d & 0x80000000u) {
      // The bit shifted out is not lost: without overflow d stays below s, so the wrapped
      // subtraction still gives the exact remainder.
      d = (d << 1) - s;
    } else {
      d <<= 1;
      t += 4;
      if (d >= s) {
        d -= s;
        t -= 2;
      }
    }
  }
  return t;
}

// Cycles of a DIVS by a non-zero divisor, overflow included.
constexpr uint32_t cpu68k_divs_time(uint32_t divisor, uint32_t dividend) {
  const bool neg_dividend = dividend & 0x80000000u, neg_divisor = divisor & 0x8000u;
  uint32_t t = neg_dividend ? 7 : 6;
  const uint32_t dividend_mag = neg_dividend ? 0u - dividend : dividend;
  const uint32_t divisor_mag = neg_divisor ? 0x10000u - (divisor & 0xFFFF) : divisor & 0xFFFF;
  // This early exit, 16 or 18 clocks, covers quotients too big for 16 unsigned bits. A quotient
  // such as 0x9000 overflows as a signed word too, but takes the full time.
  if ((dividend_mag >> 16) >= divisor_mag) return 2 * (t + 2);
  const uint32_t q = dividend_mag / divisor_mag;
  t += 55;
  if (!neg_divisor) t = neg_dividend ? t + 1 : t - 1;
  // Each zero among quotient bits 15-1 adds one unit, which is 2 clocks. 100 / 7 has quotient 14
  // with three ones, so t is 6 + 55 - 1 + 12 = 72 and the result 144.
  t += 15 - cpu68k_ones16(q & 0xFFFE);
  return 2 * t;
}

template <class T> void cpu68k_divu_cycles(uint32_t dividend, uint32_t divisor) {
  T::cpu.clock += T::cycle * cpu68k_divu_time(dividend, divisor);
}
// The arguments are in the opposite order to cpu68k_divu_cycles, and the compiler cannot notice a
// swap.
template <class T> void cpu68k_divs_cycles(uint32_t divisor, uint32_t dividend) {
  T::cpu.clock += T::cycle * cpu68k_divs_time(divisor, dividend);
}

template <class T, bool SIGNED, int M> void cpu68k_op_mul() {
  cpu68k_state& c = T::cpu;
  const uint32_t src = cpu68k_ea_read<T, M, 2>();
  uint32_t& d = c.d[(c.ir >> 9) & 7];
  if constexpr (SIGNED) {
    // A 16 x 16 signed product always fits in 32 bits.
    d = uint32_t(int32_t(int16_t(d)) * int32_t(int16_t(src)));
    // Signed time counts the changes between neighbouring source bits, with a 0 assumed below bit
    // 0: 0xFFFF has one change and costs 40, against 70 unsigned.
    c.clock += T::cycle * (38 + 2 * cpu68k_ones16(src ^ (src << 1)));
  } else {
    d = (d & 0xFFFF) * src;
    c.clock += T::cycle * (38 + 2 * cpu68k_ones16(src));
  }
  cpu68k_flags_move<T, 4>(d);
}

// ccr_nz is not touched, and both callers return without storing a result.
template <class T> inline void cpu68k_div_overflow() {
  cpu68k_state& c = T::cpu;
  c.ccr_v = 0x80;
  c.ccr_n = 0x80;
  c.ccr_c = 0;
}

template <class T, int M> void cpu68k_op_divu() {
  cpu68k_state& c = T::cpu;
  const uint32_t src = cpu68k_ea_read<T, M, 2>();
  uint32_t& d = c.d[(c.ir >> 9) & 7];
  if (src == 0) {
    c.ccr_c = 0;
    return cpu68k_take_trap<T>(5);
  }
  const uint32_t q = d / src;
  if (q > 0xFFFF) {
    cpu68k_div_overflow<T>();
    c.clock += 10 * T::cycle;
    return;
  }
  cpu68k_divu_cycles<T>(d, src);
  // 100 / 7 stores 0x0002000E: remainder 2 above quotient 14.
  d = (d - q * src) << 16 | q;
  cpu68k_flags_move<T, 2>(q);
}

// Works on magnitudes in unsigned host arithmetic, so that no dividend and
// divisor pair (0x80000000 by -1 among them) reaches a trapping host division.
template <class T, int M> void cpu68k_op_divs() {
  cpu68k_state& c = T::cpu;
  const uint32_t src = cpu68k_ea_read<T, M, 2>();
  uint32_t& d = c.d[(c.ir >> 9) & 7];
  if (src == 0) {
    c.ccr_c = 0;
    return cpu68k_take_trap<T>(5);
  }
  cpu68k_divs_cycles<T>(src, d);
  const bool neg_dividend = d & 0x80000000u, neg_divisor = src & 0x8000u;
  const uint32_t dividend_mag = neg_dividend ? 0u - d : d;
  const uint32_t divisor_mag = neg_divisor ? 0x10000u - src : src;
  const uint32_t q_mag = dividend_mag / divisor_mag, r_mag = dividend_mag % divisor_mag;
  const bool neg_quotient = neg_dividend != neg_divisor;
  // A negative quotient may reach 0x8000 in magnitude, a positive one 0x7FFF. The clock was
  // charged above because cpu68k_divs_time covers overflow as well.
  if (q_mag > (neg_quotient ? 0x8000u : 0x7FFFu)) return cpu68k_div_overflow<T>();
  const uint32_t q = (neg_quotient ? 0u - q_mag : q_mag) & 0xFFFF;
  // The remainder takes the sign of the dividend: -7 / 2 gives quotient -3 and remainder -1,
  // stored as 0xFFFFFFFD.
  const uint32_t r = (neg_dividend ? 0u - r_mag : r_mag) & 0xFFFF;
  d = r << 16 | q;
  cpu68k_flags_move<T, 2>(q);
}

template <class T> void cpu68k_family_muldiv(cpu68k_builder& b) {
  auto cy = [](int m) { return cpu68k_ea_cycles(m, 2); };
  cpu68k_register_modes<T, 2, CPU68K_MODES_DATA>(
      b, 0xC0C0, 8, [](auto mc) -> cpu68k_handler { return cpu68k_op_mul<T, false, decltype(mc)::value>; }, cy);
  cpu68k_register_modes<T, 2, CPU68K_MODES_DATA>(
      b, 0xC1C0, 8, [](auto mc) -> cpu68k_handler { return cpu68k_op_mul<T, true, decltype(mc)::value>; }, cy);
  cpu68k_register_modes<T, 2, CPU68K_MODES_DATA>(
      b, 0x80C0, 8, [](auto mc) -> cpu68k_handler { return cpu68k_op_divu<T, decltype(mc)::value>; }, cy);
  cpu68k_register_modes<T, 2, CPU68K_MODES_DATA>(
      b, 0x81C0, 8, [](auto mc) -> cpu68k_handler { return cpu68k_op_divs<T, decltype(mc)::value>; }, cy);
}
