// MOVE to CCR, MOVE from SR, MOVE to SR, MOVE USP.
#pragma once

#include "cpu68k/cpu68k_generator.h"

// The operand is a full word in memory, though the condition codes occupy just its low byte.
template <class T, int M> void cpu68k_op_move_to_ccr() { cpu68k_set_ccr<T>(cpu68k_ea_read<T, M, 2>()); }

// There is no sr_s test here: on the 68000 this instruction is also legal in user mode.
template <class T, int M> void cpu68k_op_move_from_sr() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) {
    cpu68k_set_dreg<2>(c.d[c.ir & 7], cpu68k_sr_image<T>());
  } else {
    const uint32_t a = cpu68k_ea_addr<T, M, 2>();
    cpu68k_write16_checked<T>(a, cpu68k_sr_image<T>(), cpu68k_fc<T>());
  }
}

template <class T, int M> void cpu68k_op_move_to_sr() {
  // The test comes before the operand read, so a user-mode attempt faults without touching the
  // effective address.
  if (!T::cpu.sr_s) return cpu68k_privilege_fault<T>();
  cpu68k_write_sr<T>(cpu68k_ea_read<T, M, 2>());
}

template <class T> void cpu68k_op_move_to_usp() {
  cpu68k_state& c = T::cpu;
  if (!c.sr_s) return cpu68k_privilege_fault<T>();
  // In supervisor state a[7] is the supervisor stack pointer, so the user one is reached through
  // its saved slot.
  c.stack_save[0] = c.a[c.ir & 7];
}

template <class T> void cpu68k_op_move_from_usp() {
  cpu68k_state& c = T::cpu;
  if (!c.sr_s) return cpu68k_privilege_fault<T>();
  c.a[c.ir & 7] = c.stack_save[0];
}

template <class T> void cpu68k_family_srmove(cpu68k_builder& b) {
  cpu68k_each_mode<CPU68K_MODES_DATA>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    const uint32_t cycles = 12 + cpu68k_ea_cycles(M, 2);
    cpu68k_builder::each_field(M, 2, [&](uint32_t f) {
      b.set(0x44C0 | f, cpu68k_op_move_to_ccr<T, M>, cycles);
      b.set(0x46C0 | f, cpu68k_op_move_to_sr<T, M>, cycles);
    });
  });
  cpu68k_each_mode<CPU68K_MODES_DATA_ALT>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    // The data register form has a flat cost of 6 cycles; memory forms add the address cost to 8.
    const uint32_t cycles = M == CPU68K_DN ? 6 : 8 + cpu68k_ea_cycles(M, 2);
    cpu68k_builder::each_field(M, 2, [&](uint32_t f) { b.set(0x40C0 | f, cpu68k_op_move_from_sr<T, M>, cycles); });
  });
  for (uint32_t r = 0; r < 8; ++r) {
    b.set(0x4E60 | r, cpu68k_op_move_to_usp<T>, 4);
    b.set(0x4E68 | r, cpu68k_op_move_from_usp<T>, 4);
  }
}
