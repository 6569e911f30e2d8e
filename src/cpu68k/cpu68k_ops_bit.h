// BTST, BCHG, BCLR, BSET with the bit number in a data register or in an
// extension word: a data register is a long operand, memory a byte.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"

// Tests, flips, clears or sets a single bit, with one handler template covering the operations,
// both sources of the bit number and the addressing modes. The enum order is fixed by the
// encoding, because each value is shifted into opcode bits 7-6. The handler gets the bit number,
// leaves the selected bit in ccr_nz so that Z means the bit was 0, and writes the changed operand
// back unless the operation is a test. N, V, C and X are not stored.
enum : int { CPU68K_BTST, CPU68K_BCHG, CPU68K_BCLR, CPU68K_BSET };

// BTST would fall into the set case, so the handler must not call this for it.
template <int OP> constexpr uint32_t cpu68k_bit_apply(uint32_t v, uint32_t mask) {
  return OP == CPU68K_BCHG ? v ^ mask : OP == CPU68K_BCLR ? v & ~mask : v | mask;
}

// Z is stored before the write.
template <class T, int OP, bool STATIC, int M> void cpu68k_op_bit() {
  cpu68k_state& c = T::cpu;
  // The bit-number word precedes the operand's own extension words, so it has to be fetched before
  // the address is worked out.
  const uint32_t n = STATIC ? cpu68k_fetch16<T>() : c.d[(c.ir >> 9) & 7];
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    // The number wraps at the operand width: 12 picks bit 12 of a register, but bit 4 of a memory
    // byte.
    const uint32_t mask = 1u << (n & 31);
    c.ccr_nz = d & mask;
    if constexpr (OP != CPU68K_BTST) d = cpu68k_bit_apply<OP>(d, mask);
  } else if constexpr (OP == CPU68K_BTST) {
    c.ccr_nz = cpu68k_ea_read<T, M, 1>() & (1u << (n & 7));
  } else {
    const uint32_t mask = 1u << (n & 7);
    const uint32_t a = cpu68k_ea_addr<T, M, 1>();
    const uint32_t v = cpu68k_ea_get<T, M, 1>(a);
    c.ccr_nz = v & mask;
    cpu68k_ea_put<T, M, 1>(a, cpu68k_bit_apply<OP>(v, mask));
  }
}

// Dynamic form; the static form's bit-number word costs 4 more.
template <int OP> constexpr uint32_t cpu68k_bit_cycles(int m) {
  if (m == CPU68K_DN) return OP == CPU68K_BTST ? 6 : OP == CPU68K_BCLR ? 10 : 8;
  return (OP == CPU68K_BTST ? 4 : 8) + cpu68k_ea_cycles(m, 1);
}

template <class T, int OP> void cpu68k_register_bit(cpu68k_builder& b) {
  auto dyn = [](auto mc) -> cpu68k_handler { return cpu68k_op_bit<T, OP, false, decltype(mc)::value>; };
  auto stat = [](auto mc) -> cpu68k_handler { return cpu68k_op_bit<T, OP, true, decltype(mc)::value>; };
  auto dyn_cycles = cpu68k_bit_cycles<OP>;
  auto static_cycles = [](int m) { return 4 + cpu68k_bit_cycles<OP>(m); };
  // For BCLR these are 0x0180 and 0x0880. Bits 11-9 name the data register in the dynamic form and
  // are fixed in the static one.
  const uint32_t dyn_base = 0x0100 | OP << 6, static_base = 0x0800 | OP << 6;
  if constexpr (OP == CPU68K_BTST) {
    cpu68k_register_modes<T, 1, CPU68K_MODES_DATA_B>(b, dyn_base, 8, dyn, dyn_cycles);
    cpu68k_register_modes<T, 1, CPU68K_MODES_DATA_ALT_B, CPU68K_PCDI, CPU68K_PCIX>(b, static_base, 1, stat,
                                                                                   static_cycles);
  } else {
    cpu68k_register_modes<T, 1, CPU68K_MODES_DATA_ALT_B>(b, dyn_base, 8, dyn, dyn_cycles);
    cpu68k_register_modes<T, 1, CPU68K_MODES_DATA_ALT_B>(b, static_base, 1, stat, static_cycles);
  }
}

template <class T> void cpu68k_family_bit(cpu68k_builder& b) {
  cpu68k_register_bit<T, CPU68K_BTST>(b);
  cpu68k_register_bit<T, CPU68K_BCHG>(b);
  cpu68k_register_bit<T, CPU68K_BCLR>(b);
  cpu68k_register_bit<T, CPU68K_BSET>(b);
}
