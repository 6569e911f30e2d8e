// CLR, TST, EXT.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"

// A memory operand is written once and never read.
template <class T, int M, int S> void cpu68k_op_clr() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) cpu68k_set_dreg<S>(c.d[c.ir & 7], 0);
  else cpu68k_ea_put<T, M, S>(cpu68k_ea_addr<T, M, S>(), 0);
  cpu68k_flags_move<T, S>(0);
}

template <class T, int M, int S> void cpu68k_op_tst() { cpu68k_flags_move<T, S>(cpu68k_ea_read<T, M, S>()); }

// S is the size of the result: 2 widens the low byte to a word, 4 widens the low word to a long.
// Applied in turn, 0x00000080 becomes 0x0000FF80 and then 0xFFFFFF80.
template <class T, int S> void cpu68k_op_ext() {
  uint32_t& d = T::cpu.d[T::cpu.ir & 7];
  if constexpr (S == 2) cpu68k_set_dreg<2>(d, uint32_t(int32_t(int8_t(d))));
  else d = uint32_t(int32_t(int16_t(d)));
  // In the word form the upper half of d is not part of the result, so it is masked off before N
  // and Z are derived.
  cpu68k_flags_move<T, S>(d & cpu68k_mask<S>);
}

template <class T, int S> void cpu68k_register_clrtst(cpu68k_builder& b) {
  auto clr = [](auto mc) -> cpu68k_handler { return cpu68k_op_clr<T, decltype(mc)::value, S>; };
  auto tst = [](auto mc) -> cpu68k_handler { return cpu68k_op_tst<T, decltype(mc)::value, S>; };
  auto tst_cycles = [](int m) { return 4 + cpu68k_ea_cycles(m, S); };
  if constexpr (S == 1) {
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, 0x4200, 1, clr, cpu68k_unary_cycles<S>);
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, 0x4A00, 1, tst, tst_cycles);
  } else {
    const uint32_t sz = cpu68k_size_bits(S);
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, 0x4200 | sz, 1, clr, cpu68k_unary_cycles<S>);
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, 0x4A00 | sz, 1, tst, tst_cycles);
  }
}

template <class T> void cpu68k_family_clrtst(cpu68k_builder& b) {
  cpu68k_register_clrtst<T, 1>(b);
  cpu68k_register_clrtst<T, 2>(b);
  cpu68k_register_clrtst<T, 4>(b);
  for (uint32_t r = 0; r < 8; ++r) {
    // MOVEM to memory uses the same two base opcodes but registers no data-register mode, so EXT
    // can take the mode 0 slots without a clash.
    b.set(0x4880 | r, cpu68k_op_ext<T, 2>, 4);
    b.set(0x48C0 | r, cpu68k_op_ext<T, 4>, 4);
  }
}
