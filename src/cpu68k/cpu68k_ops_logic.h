// AND, OR, EOR, NOT, ANDI, ORI, EORI, and their CCR and SR forms.
#pragma once

#include "cpu68k/cpu68k_ops_addsub.h"

// Bitwise AND, OR, exclusive OR and NOT on operands, plus immediate forms that act on CCR and SR.
// NOT and the status forms have handlers here, while the two-operand forms are registered through
// the shared cpu68k_register_* helpers with an operation constant. A memory NOT works out its
// address once and uses it for both the read and the write, so a stepping mode moves its register
// a single time.
template <class T, int M, int S> void cpu68k_op_not() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    const uint32_t r = ~d & cpu68k_mask<S>;
    cpu68k_set_dreg<S>(d, r);
    cpu68k_flags_move<T, S>(r);
  } else {
    const uint32_t a = cpu68k_ea_addr<T, M, S>();
    const uint32_t r = ~cpu68k_ea_get<T, M, S>(a) & cpu68k_mask<S>;
    cpu68k_ea_put<T, M, S>(a, r);
    cpu68k_flags_move<T, S>(r);
  }
}

// Anything other than AND and OR is treated as exclusive OR.
template <int OP> constexpr uint32_t cpu68k_logic(uint32_t a, uint32_t b) {
  return OP == CPU68K_OP_AND ? a & b : OP == CPU68K_OP_OR ? a | b : a ^ b;
}

template <class T, int OP> void cpu68k_op_logic_ccr() {
  const uint32_t imm = cpu68k_fetch16<T>();
  cpu68k_set_ccr<T>(cpu68k_logic<OP>(cpu68k_ccr_image<T>(), imm));
}

template <class T, int OP> void cpu68k_op_logic_sr() {
  // Privilege is checked before the fetch, so a refused instruction has changed neither SR nor pc
  // by the time the fault is taken.
  if (!T::cpu.sr_s) return cpu68k_privilege_fault<T>();
  const uint32_t imm = cpu68k_fetch16<T>();
  cpu68k_write_sr<T>(cpu68k_logic<OP>(cpu68k_sr_image<T>(), imm) & 0xFFFF);
}

template <class T, int S> void cpu68k_register_not(cpu68k_builder& b) {
  auto h = [](auto mc) -> cpu68k_handler { return cpu68k_op_not<T, decltype(mc)::value, S>; };
  const uint32_t base = 0x4600 | cpu68k_size_bits(S);
  if constexpr (S == 1) cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, base, 1, h, cpu68k_unary_cycles<S>);
  else cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, base, 1, h, cpu68k_unary_cycles<S>);
}

template <class T, int OP, int S> void cpu68k_register_logic(cpu68k_builder& b) {
  constexpr uint32_t line = OP == CPU68K_OP_AND ? 0xC000 : OP == CPU68K_OP_OR ? 0x8000 : 0xB000;
  constexpr uint32_t imm = OP == CPU68K_OP_AND ? 0x0200 : OP == CPU68K_OP_OR ? 0x0000 : 0x0A00;
  // EOR has no form with a data register destination; those opcodes of the 0xB000 line are CMP.
  if constexpr (OP != CPU68K_OP_EOR) cpu68k_register_to_dn<T, OP, S>(b, line);
  cpu68k_register_dn_to_ea<T, OP, S>(b, line);
  cpu68k_register_immediate<T, OP, S>(b, imm);
}

template <class T, int OP> void cpu68k_register_logic_all(cpu68k_builder& b) {
  constexpr uint32_t imm = OP == CPU68K_OP_AND ? 0x0200 : OP == CPU68K_OP_OR ? 0x0000 : 0x0A00;
  cpu68k_register_logic<T, OP, 1>(b);
  cpu68k_register_logic<T, OP, 2>(b);
  cpu68k_register_logic<T, OP, 4>(b);
  // These are the immediate-mode slots of the byte and word forms, which have no operand to write:
  // for AND, 0x023C acts on CCR and 0x027C on SR.
  b.set(imm | 0x3C, cpu68k_op_logic_ccr<T, OP>, 20);
  b.set(imm | 0x7C, cpu68k_op_logic_sr<T, OP>, 20);
}

template <class T> void cpu68k_family_logic(cpu68k_builder& b) {
  cpu68k_register_logic_all<T, CPU68K_OP_AND>(b);
  cpu68k_register_logic_all<T, CPU68K_OP_OR>(b);
  cpu68k_register_logic_all<T, CPU68K_OP_EOR>(b);
  cpu68k_register_not<T, 1>(b);
  cpu68k_register_not<T, 2>(b);
  cpu68k_register_not<T, 4>(b);
}
