// MOVE, MOVEA, MOVEQ.
#pragma once

#include "cpu68k/cpu68k_generator.h"

// Copies a value between operands, with separate handlers for address register destinations and
// for the short immediate. The source is read completely, including any register step, before the
// destination address is formed, which matters when both use the same register. In the memory
// forms the flags are stored ahead of the write. Registration crosses the source modes with the
// destination modes at compile time.
template <class T, int SM, int DM, int S> void cpu68k_op_move() {
  cpu68k_state& c = T::cpu;
  const uint32_t v = cpu68k_ea_read<T, SM, S>();
  if constexpr (DM == CPU68K_DN) {
    cpu68k_flags_move<T, S>(v);
    cpu68k_set_dreg<S>(c.d[(c.ir >> 9) & 7], v);
  } else if constexpr (S == 4 && DM == CPU68K_PD) {
    // Low word first, so that an odd address faults at address + 2.
    const uint32_t a = c.a[(c.ir >> 9) & 7] -= 4;
    cpu68k_flags_move<T, S>(v);
    cpu68k_write16_checked<T>(a + 2, v & 0xFFFF, cpu68k_fc<T>());
    cpu68k_write16_checked<T>(a, v >> 16, cpu68k_fc<T>());
  } else {
    const uint32_t a = cpu68k_ea_addr<T, DM, S, 9>();
    cpu68k_flags_move<T, S>(v);
    cpu68k_ea_put<T, DM, S>(a, v);
  }
}

template <class T, int SM, int S> void cpu68k_op_movea() {
  uint32_t v = cpu68k_ea_read<T, SM, S>();
  // A word fills the whole address register: 0x8000 loads 0xFFFF8000. No flags change.
  if constexpr (S == 2) v = uint32_t(int32_t(int16_t(v)));
  // The register is written after the source has stepped, so in MOVEA (A0)+,A0 the loaded value
  // wins.
  T::cpu.a[(T::cpu.ir >> 9) & 7] = v;
}

template <class T> void cpu68k_op_moveq() {
  cpu68k_state& c = T::cpu;
  const uint32_t v = uint32_t(int32_t(int8_t(c.ir)));
  cpu68k_flags_move<T, 4>(v);
  c.d[(c.ir >> 9) & 7] = v;
}

// Destination time of a move: -(An) costs no more than (An).
constexpr uint32_t cpu68k_move_dst_cycles(int m, int size) {
  return cpu68k_ea_cycles(m == CPU68K_PD || m == CPU68K_PD7 ? CPU68K_AI : m, size);
}

template <class T, int S> void cpu68k_register_moves(cpu68k_builder& b) {
  constexpr uint32_t line = S == 1 ? 0x1000 : S == 2 ? 0x3000 : 0x2000;
  auto dests = [&](auto sm) {
    constexpr int SM = decltype(sm)::value;
    auto one = [&](auto dm) {
      constexpr int DM = decltype(dm)::value;
      const uint32_t cycles = 4 + cpu68k_ea_cycles(SM, S) + cpu68k_move_dst_cycles(DM, S);
      cpu68k_builder::each_field(SM, S, [&](uint32_t sf) {
        cpu68k_builder::each_field(DM, S, [&](uint32_t df) {
          // The destination field is stored with its halves swapped, register above mode: (A2)+ is
          // 0x1A as a source field but contributes 0x04C0 here.
          b.set(line | (df & 7) << 9 | (df >> 3) << 6 | sf, cpu68k_op_move<T, SM, DM, S>, cycles);
        });
      });
    };
    if constexpr (S == 1) cpu68k_each_mode<CPU68K_MODES_DATA_ALT_B>(one);
    else cpu68k_each_mode<CPU68K_MODES_DATA_ALT>(one);
    // Destination mode 1 is MOVEA, which has no byte size.
    if constexpr (S != 1) {
      cpu68k_builder::each_field(SM, S, [&](uint32_t sf) {
        for (uint32_t r = 0; r < 8; ++r)
          b.set(line | r << 9 | 1 << 6 | sf, cpu68k_op_movea<T, SM, S>, 4 + cpu68k_ea_cycles(SM, S));
      });
    }
  };
  if constexpr (S == 1) cpu68k_each_mode<CPU68K_MODES_DATA_B>(dests);
  else cpu68k_each_mode<CPU68K_MODES_ALL>(dests);
}

template <class T> void cpu68k_family_move(cpu68k_builder& b) {
  cpu68k_register_moves<T, 1>(b);
  cpu68k_register_moves<T, 2>(b);
  cpu68k_register_moves<T, 4>(b);
  // The data byte is part of the opcode, so all 256 values share one handler that takes it from
  // ir.
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t d = 0; d < 256; ++d) b.set(0x7000 | r << 9 | d, cpu68k_op_moveq<T>, 4);
}
