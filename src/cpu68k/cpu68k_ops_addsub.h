// ADD, ADDA, ADDI, ADDQ, SUB, SUBA, SUBI, SUBQ, and the two-operand handler
// shapes that the compare and logic families share with them.
#pragma once

#include "cpu68k/cpu68k_generator.h"

enum : int { CPU68K_OP_ADD, CPU68K_OP_SUB, CPU68K_OP_CMP, CPU68K_OP_AND, CPU68K_OP_OR, CPU68K_OP_EOR };
// Where the first operand of a Dn/immediate/quick-to-<ea> form comes from.
enum : int { CPU68K_SRC_DX, CPU68K_SRC_IMM, CPU68K_SRC_QUICK };

template <class T, int S> inline void cpu68k_flags_cmp(uint32_t src, uint32_t dst) {
  const uint32_t x = T::cpu.ccr_x;
  cpu68k_flags_sub<T, S>(src, dst);
  T::cpu.ccr_x = x;
}

// OR and EOR store their flags after the memory write, so an instruction run
// from inside that write sees the flags from before; the others store first.
constexpr bool cpu68k_op_flags_late(int op) { return op == CPU68K_OP_OR || op == CPU68K_OP_EOR; }

template <class T, int OP, int S> inline uint32_t cpu68k_binop(uint32_t src, uint32_t dst) {
  if constexpr (OP == CPU68K_OP_ADD) {
    return cpu68k_flags_add<T, S>(src, dst);
  } else if constexpr (OP == CPU68K_OP_SUB) {
    return cpu68k_flags_sub<T, S>(src, dst);
  } else if constexpr (OP == CPU68K_OP_CMP) {
    cpu68k_flags_cmp<T, S>(src, dst);
    return dst;
  } else {
    const uint32_t r = (OP == CPU68K_OP_AND ? src & dst : OP == CPU68K_OP_OR ? src | dst : src ^ dst) & cpu68k_mask<S>;
    if constexpr (!cpu68k_op_flags_late(OP)) cpu68k_flags_move<T, S>(r);
    return r;
  }
}
template <class T, int OP, int S> inline void cpu68k_binop_late(uint32_t r) {
  if constexpr (cpu68k_op_flags_late(OP)) cpu68k_flags_move<T, S>(r);
}

template <class T, int K, int S> inline uint32_t cpu68k_first_operand() {
  const cpu68k_state& c = T::cpu;
  if constexpr (K == CPU68K_SRC_DX) return c.d[(c.ir >> 9) & 7] & cpu68k_mask<S>;
  else if constexpr (K == CPU68K_SRC_IMM) return cpu68k_ea_read<T, CPU68K_IMM, S>();
  else return (((c.ir >> 9) - 1) & 7) + 1;  // quick data, 0 meaning 8
}

// <ea>,Dn
template <class T, int OP, int M, int S> void cpu68k_op_binop_to_dn() {
  cpu68k_state& c = T::cpu;
  const uint32_t src = cpu68k_ea_read<T, M, S>();
  uint32_t& d = c.d[(c.ir >> 9) & 7];
  const uint32_t r = cpu68k_binop<T, OP, S>(src, d & cpu68k_mask<S>);
  if constexpr (OP != CPU68K_OP_CMP) cpu68k_set_dreg<S>(d, r);
  cpu68k_binop_late<T, OP, S>(r);
}

// Dn, #<data> or quick data onto <ea>: the first operand's extension words come
// before the address's; memory is read once and written once at one address.
template <class T, int OP, int K, int M, int S> void cpu68k_op_binop_to_ea() {
  cpu68k_state& c = T::cpu;
  const uint32_t src = cpu68k_first_operand<T, K, S>();
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    const uint32_t r = cpu68k_binop<T, OP, S>(src, d & cpu68k_mask<S>);
    if constexpr (OP != CPU68K_OP_CMP) cpu68k_set_dreg<S>(d, r);
    cpu68k_binop_late<T, OP, S>(r);
  } else if constexpr (OP == CPU68K_OP_CMP) {
    cpu68k_binop<T, OP, S>(src, cpu68k_ea_read<T, M, S>());
  } else {
    const uint32_t a = cpu68k_ea_addr<T, M, S>();
    const uint32_t r = cpu68k_binop<T, OP, S>(src, cpu68k_ea_get<T, M, S>(a));
    cpu68k_ea_put<T, M, S>(a, r);
    cpu68k_binop_late<T, OP, S>(r);
  }
}

// ADDA, SUBA, CMPA: a word source is sign-extended; all of An takes part.
template <class T, int OP, int M, int S> void cpu68k_op_binop_an() {
  cpu68k_state& c = T::cpu;
  uint32_t src = cpu68k_ea_read<T, M, S>();
  if constexpr (S == 2) src = uint32_t(int32_t(int16_t(src)));
  uint32_t& an = c.a[(c.ir >> 9) & 7];
  if constexpr (OP == CPU68K_OP_ADD) an += src;
  else if constexpr (OP == CPU68K_OP_SUB) an -= src;
  else cpu68k_flags_cmp<T, 4>(src, an);
}

// ADDQ and SUBQ to An, either size.
template <class T, int OP> void cpu68k_op_quick_an() {
  cpu68k_state& c = T::cpu;
  const uint32_t q = cpu68k_first_operand<T, CPU68K_SRC_QUICK, 4>();
  uint32_t& an = c.a[c.ir & 7];
  if constexpr (OP == CPU68K_OP_ADD) an += q;
  else an -= q;
}

// Sets, for each mode Ms of the list at size S, the handler handler(mode) with
// cost cycles(mode) in every slot base | x << 9 | field (x below x_count, field
// one of the mode's mode/register fields).
template <class T, int S, int... Ms, class H, class C>
inline void cpu68k_register_modes(cpu68k_builder& b, uint32_t base, uint32_t x_count, H&& handler, C&& cycles) {
  cpu68k_each_mode<Ms...>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    const cpu68k_handler h = handler(mc);
    const uint32_t cy = cycles(M);
    cpu68k_builder::each_field(M, S, [&](uint32_t f) {
      for (uint32_t x = 0; x < x_count; ++x) b.set(base | x << 9 | f, h, cy);
    });
  });
}

constexpr uint32_t cpu68k_size_bits(int s) { return s == 1 ? 0 : s == 2 ? 0x40 : 0x80; }
// Time of the single-operand read-modify-write forms (NEG, NEGX, NOT, CLR).
template <int S> constexpr uint32_t cpu68k_unary_cycles(int m) {
  if (m == CPU68K_DN) return S == 4 ? 6 : 4;
  return (S == 4 ? 12 : 8) + cpu68k_ea_cycles(m, S);
}

constexpr bool cpu68k_is_reg_or_imm(int m) { return m == CPU68K_DN || m == CPU68K_AN || m == CPU68K_IMM; }

// <ea>,Dn of ADD, SUB, AND, OR, CMP.
template <class T, int OP, int S> void cpu68k_register_to_dn(cpu68k_builder& b, uint32_t line) {
  auto h = [](auto mc) -> cpu68k_handler { return cpu68k_op_binop_to_dn<T, OP, decltype(mc)::value, S>; };
  auto cy = [](int m) {
    if (S != 4) return 4 + cpu68k_ea_cycles(m, S);
    return (OP != CPU68K_OP_CMP && cpu68k_is_reg_or_imm(m) ? 8 : 6) + cpu68k_ea_cycles(m, S);
  };
  const uint32_t base = line | cpu68k_size_bits(S);
  if constexpr (S == 1) cpu68k_register_modes<T, S, CPU68K_MODES_DATA_B>(b, base, 8, h, cy);
  else if constexpr (OP == CPU68K_OP_AND || OP == CPU68K_OP_OR)
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA>(b, base, 8, h, cy);
  else cpu68k_register_modes<T, S, CPU68K_MODES_ALL>(b, base, 8, h, cy);
}

// Dn,<ea> of ADD, SUB, AND, OR (memory alterable) and EOR (data alterable).
template <class T, int OP, int S> void cpu68k_register_dn_to_ea(cpu68k_builder& b, uint32_t line) {
  auto h = [](auto mc) -> cpu68k_handler {
    return cpu68k_op_binop_to_ea<T, OP, CPU68K_SRC_DX, decltype(mc)::value, S>;
  };
  auto cy = [](int m) {
    if (m == CPU68K_DN) return S == 4 ? 8u : 4u;
    return (S == 4 ? 12 : 8) + cpu68k_ea_cycles(m, S);
  };
  const uint32_t base = line | 0x100 | cpu68k_size_bits(S);
  if constexpr (OP == CPU68K_OP_EOR) {
    if constexpr (S == 1) cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, base, 8, h, cy);
    else cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, base, 8, h, cy);
  } else {
    if constexpr (S == 1)
      cpu68k_register_modes<T, S, CPU68K_MODES_ALTERABLE_MEM, CPU68K_PI7, CPU68K_PD7>(b, base, 8, h, cy);
    else cpu68k_register_modes<T, S, CPU68K_MODES_ALTERABLE_MEM>(b, base, 8, h, cy);
  }
}

// ORI, ANDI, SUBI, ADDI, EORI, CMPI #,<ea> (data alterable).
template <class T, int OP, int S> void cpu68k_register_immediate(cpu68k_builder& b, uint32_t base) {
  auto h = [](auto mc) -> cpu68k_handler {
    return cpu68k_op_binop_to_ea<T, OP, CPU68K_SRC_IMM, decltype(mc)::value, S>;
  };
  auto cy = [](int m) -> uint32_t {
    if (OP == CPU68K_OP_CMP) {
      if (m == CPU68K_DN) return S == 4 ? 14 : 8;
      return (S == 4 ? 12 : 8) + cpu68k_ea_cycles(m, S);
    }
    if (m == CPU68K_DN) return S != 4 ? 8 : OP == CPU68K_OP_AND ? 14 : 16;
    return (S == 4 ? 20 : 12) + cpu68k_ea_cycles(m, S);
  };
  if constexpr (S == 1) cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, base | cpu68k_size_bits(S), 1, h, cy);
  else cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, base | cpu68k_size_bits(S), 1, h, cy);
}

// ADDA, SUBA, CMPA <ea>,An.
template <class T, int OP, int S> void cpu68k_register_an(cpu68k_builder& b, uint32_t line) {
  auto h = [](auto mc) -> cpu68k_handler { return cpu68k_op_binop_an<T, OP, decltype(mc)::value, S>; };
  auto cy = [](int m) {
    if (OP == CPU68K_OP_CMP) return 6 + cpu68k_ea_cycles(m, S);
    if (S == 2) return 8 + cpu68k_ea_cycles(m, S);
    return (cpu68k_is_reg_or_imm(m) ? 8 : 6) + cpu68k_ea_cycles(m, S);
  };
  cpu68k_register_modes<T, S, CPU68K_MODES_ALL>(b, line | (S == 4 ? 0x1C0 : 0xC0), 8, h, cy);
}

template <class T, int OP, int S> void cpu68k_register_quick(cpu68k_builder& b) {
  auto h = [](auto mc) -> cpu68k_handler {
    return cpu68k_op_binop_to_ea<T, OP, CPU68K_SRC_QUICK, decltype(mc)::value, S>;
  };
  auto cy = [](int m) {
    if (m == CPU68K_DN) return S == 4 ? 8u : 4u;
    return (S == 4 ? 12 : 8) + cpu68k_ea_cycles(m, S);
  };
  const uint32_t base = 0x5000 | (OP == CPU68K_OP_SUB ? 0x100 : 0) | cpu68k_size_bits(S);
  if constexpr (S == 1) {
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT_B>(b, base, 8, h, cy);
  } else {
    cpu68k_register_modes<T, S, CPU68K_MODES_DATA_ALT>(b, base, 8, h, cy);
    for (uint32_t q = 0; q < 8; ++q)
      for (uint32_t r = 0; r < 8; ++r) b.set(base | q << 9 | 1 << 3 | r, cpu68k_op_quick_an<T, OP>, 8);
  }
}

template <class T, int OP, int S> void cpu68k_register_addsub(cpu68k_builder& b) {
  const uint32_t line = OP == CPU68K_OP_ADD ? 0xD000 : 0x9000;
  cpu68k_register_to_dn<T, OP, S>(b, line);
  cpu68k_register_dn_to_ea<T, OP, S>(b, line);
  cpu68k_register_immediate<T, OP, S>(b, OP == CPU68K_OP_ADD ? 0x0600 : 0x0400);
  cpu68k_register_quick<T, OP, S>(b);
  if constexpr (S != 1) cpu68k_register_an<T, OP, S>(b, line);
}

template <class T> void cpu68k_family_addsub(cpu68k_builder& b) {
  cpu68k_register_addsub<T, CPU68K_OP_ADD, 1>(b);
  cpu68k_register_addsub<T, CPU68K_OP_ADD, 2>(b);
  cpu68k_register_addsub<T, CPU68K_OP_ADD, 4>(b);
  cpu68k_register_addsub<T, CPU68K_OP_SUB, 1>(b);
  cpu68k_register_addsub<T, CPU68K_OP_SUB, 2>(b);
  cpu68k_register_addsub<T, CPU68K_OP_SUB, 4>(b);
}
