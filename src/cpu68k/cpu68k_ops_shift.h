// ASL, ASR, LSL, LSR, ROL, ROR, ROXL, ROXR: data registers by an immediate or
// register count, and words in memory by one bit.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"
#include "cpu68k/cpu68k_ops_addx.h"

enum : int { CPU68K_ASL, CPU68K_ASR, CPU68K_LSL, CPU68K_LSR, CPU68K_ROL, CPU68K_ROR, CPU68K_ROXL, CPU68K_ROXR };

// Entry n: the top min(n, width) bits of the operand set.
template <int S> struct cpu68k_top_masks {
  uint32_t top[65];
  constexpr cpu68k_top_masks() : top{} {
    constexpr int w = S * 8;
    for (int n = 0; n <= 64; ++n) {
      const int k = n < w ? n : w;
      top[n] = uint32_t(((uint64_t(1) << k) - 1) << (w - k));
    }
  }
};
template <int S> inline constexpr cpu68k_top_masks<S> cpu68k_shift_masks{};

// The flag fields a shift leaves; the handlers store them in their own order.
struct cpu68k_shift_out {
  uint32_t res, n, nz, v, c;
};

// v: operand at size S; n: count 0-63. ccr_x is not written here (for every
// count but 0 it becomes c, and ROL, ROR never change it).
template <class T, int K, int S> inline cpu68k_shift_out cpu68k_shift(uint32_t v, uint32_t n) {
  constexpr uint32_t w = S * 8, m = cpu68k_mask<S>, msb = 1u << (w - 1);
  constexpr int sh = S == 1 ? 0 : S == 2 ? 8 : 24;
  cpu68k_shift_out o{v, v >> sh, v, 0, 0};
  if (n == 0) {
    if constexpr (K == CPU68K_ROXL || K == CPU68K_ROXR) o.c = T::cpu.ccr_x;
    return o;
  }
  uint32_t carry = 0;
  if constexpr (K == CPU68K_ASL || K == CPU68K_LSL) {
    if (n < w) {
      o.res = uint32_t(uint64_t(v) << n) & m;
      carry = (v >> (w - n)) & 1;
    } else {
      o.res = 0;
      carry = n == w ? v & 1 : 0;
    }
    if constexpr (K == CPU68K_ASL) {
      // V: the sign bit changed at some step of the shift.
      bool changed;
      if (n < w) {
        const uint32_t top = cpu68k_shift_masks<S>.top[n + 1], bits = v & top;
        changed = bits != 0 && bits != top;
      } else {
        changed = v != 0;
      }
      o.v = changed ? 0x80 : 0;
    }
  } else if constexpr (K == CPU68K_ASR) {
    const bool sign = v & msb;
    if (n < w) {
      o.res = (v >> n) | (sign ? cpu68k_shift_masks<S>.top[n] : 0);
      carry = (v >> (n - 1)) & 1;
    } else {
      o.res = sign ? m : 0;
      carry = sign;
    }
  } else if constexpr (K == CPU68K_LSR) {
    if (n < w) {
      o.res = v >> n;
      carry = (v >> (n - 1)) & 1;
    } else {
      o.res = 0;
      carry = n == w ? v >> (w - 1) : 0;
    }
  } else if constexpr (K == CPU68K_ROL || K == CPU68K_ROR) {
    const uint32_t r = n & (w - 1);
    if constexpr (K == CPU68K_ROL) {
      if (r) o.res = (uint32_t(uint64_t(v) << r) | (v >> (w - r))) & m;
      carry = o.res & 1;
    } else {
      if (r) o.res = ((v >> r) | uint32_t(uint64_t(v) << (w - r))) & m;
      carry = o.res >> (w - 1);
    }
  } else {
    // X above the operand as one (w+1)-bit value, rotated in one step.
    const uint32_t r = n % (w + 1);
    uint64_t full = uint64_t(cpu68k_x_bit<T>()) << w | v;
    constexpr uint64_t fm = (uint64_t(1) << (w + 1)) - 1;
    if (r) {
      if constexpr (K == CPU68K_ROXL) full = ((full << r) | (full >> (w + 1 - r))) & fm;
      else full = ((full >> r) | (full << (w + 1 - r))) & fm;
    }
    o.res = uint32_t(full) & m;
    carry = uint32_t(full >> w);
  }
  o.n = o.res >> sh;
  o.nz = o.res;
  o.c = carry << 8;
  return o;
}

constexpr bool cpu68k_shift_sets_x(int k) { return k != CPU68K_ROL && k != CPU68K_ROR; }

template <class T, int K, int S, bool REG_COUNT> void cpu68k_op_shift_reg() {
  cpu68k_state& c = T::cpu;
  uint32_t n;
  if constexpr (REG_COUNT) n = c.d[(c.ir >> 9) & 7] & 63;
  else n = (((c.ir >> 9) - 1) & 7) + 1;
  uint32_t& d = c.d[c.ir & 7];
  const cpu68k_shift_out o = cpu68k_shift<T, K, S>(d & cpu68k_mask<S>, n);
  cpu68k_set_dreg<S>(d, o.res);
  c.ccr_n = o.n;
  c.ccr_nz = o.nz;
  c.ccr_v = o.v;
  c.ccr_c = o.c;
  if constexpr (cpu68k_shift_sets_x(K)) {
    if (n) c.ccr_x = o.c;
  }
  c.clock += 2 * T::cycle * n;
}

// X and C of ROXL and ROXR are stored before the write, the other fields after.
template <class T, int K, int M> void cpu68k_op_shift_mem() {
  cpu68k_state& c = T::cpu;
  const uint32_t a = cpu68k_ea_addr<T, M, 2>();
  const cpu68k_shift_out o = cpu68k_shift<T, K, 2>(cpu68k_ea_get<T, M, 2>(a), 1);
  constexpr bool through_x = K == CPU68K_ROXL || K == CPU68K_ROXR;
  if constexpr (through_x) c.ccr_x = c.ccr_c = o.c;
  cpu68k_ea_put<T, M, 2>(a, o.res);
  c.ccr_n = o.n;
  c.ccr_nz = o.nz;
  c.ccr_v = o.v;
  if constexpr (!through_x) {
    c.ccr_c = o.c;
    if constexpr (cpu68k_shift_sets_x(K)) c.ccr_x = o.c;
  }
}

// tt: 00 arithmetic, 01 logical, 10 through X, 11 rotate; the even kinds of
// the enum above shift left.
template <class T, int K> void cpu68k_register_shift_kind(cpu68k_builder& b) {
  constexpr uint32_t tt = K / 2 == 0 ? 0 : K / 2 == 1 ? 1 : K / 2 == 3 ? 2 : 3;
  constexpr uint32_t left = K % 2 == 0 ? 0x100 : 0;
  auto regs = [&](auto sc) {
    constexpr int S = decltype(sc)::value;
    for (uint32_t x = 0; x < 8; ++x)
      for (uint32_t y = 0; y < 8; ++y) {
        const uint32_t op = 0xE000 | x << 9 | left | cpu68k_size_bits(S) | tt << 3 | y;
        b.set(op, cpu68k_op_shift_reg<T, K, S, false>, S == 4 ? 8 : 6);
        b.set(op | 0x20, cpu68k_op_shift_reg<T, K, S, true>, S == 4 ? 8 : 6);
      }
  };
  regs(std::integral_constant<int, 1>{});
  regs(std::integral_constant<int, 2>{});
  regs(std::integral_constant<int, 4>{});
  cpu68k_register_modes<T, 2, CPU68K_MODES_ALTERABLE_MEM>(
      b, 0xE0C0 | tt << 9 | left, 1,
      [](auto mc) -> cpu68k_handler { return cpu68k_op_shift_mem<T, K, decltype(mc)::value>; },
      [](int m) { return 8 + cpu68k_ea_cycles(m, 2); });
}

template <class T> void cpu68k_family_shift(cpu68k_builder& b) {
  cpu68k_register_shift_kind<T, CPU68K_ASL>(b);
  cpu68k_register_shift_kind<T, CPU68K_ASR>(b);
  cpu68k_register_shift_kind<T, CPU68K_LSL>(b);
  cpu68k_register_shift_kind<T, CPU68K_LSR>(b);
  cpu68k_register_shift_kind<T, CPU68K_ROL>(b);
  cpu68k_register_shift_kind<T, CPU68K_ROR>(b);
  cpu68k_register_shift_kind<T, CPU68K_ROXL>(b);
  cpu68k_register_shift_kind<T, CPU68K_ROXR>(b);
}
