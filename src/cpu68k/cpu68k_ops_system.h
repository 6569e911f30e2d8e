// TRAP, TRAPV, CHK, STOP, RESET, TAS, NOP, ILLEGAL, line A and line F.
#pragma once

#include "cpu68k/cpu68k_generator.h"

// The low four opcode bits pick vectors 32 to 47: 0x4E43 takes vector 35.
template <class T> void cpu68k_op_trap() { cpu68k_take_trap<T>(32 + (T::cpu.ir & 15)); }

template <class T> void cpu68k_op_trapv() {
  if (T::cpu.ccr_v & 0x80) cpu68k_take_trap<T>(7);
}

template <class T, int M> void cpu68k_op_chk() {
  cpu68k_state& c = T::cpu;
  // Sign extension makes both tests signed: a register word of 0xFFFF is -1 and traps, and a
  // negative bound traps for every value.
  const int32_t bound = int16_t(cpu68k_ea_read<T, M, 2>());
  const int32_t value = int16_t(c.d[(c.ir >> 9) & 7]);
  c.ccr_nz = uint32_t(value) & 0xFFFF;
  c.ccr_v = 0;
  c.ccr_c = 0;
  if (value < 0 || value > bound) {
    // N is written only when the trap is taken, and before it, because exception entry stacks the
    // status register.
    c.ccr_n = value < 0 ? 0x80 : 0;
    cpu68k_take_trap<T>(6);
  }
}

template <class T> void cpu68k_op_stop() {
  cpu68k_state& c = T::cpu;
  if (!c.sr_s) return cpu68k_privilege_fault<T>();
  // The new status word follows the opcode, so it is fetched before the write that may change the
  // mode.
  const uint32_t sr = cpu68k_fetch16<T>();
  c.wait_state |= 1;
  cpu68k_write_sr<T>(sr);
  // Skips the rest of the slice. The 4 cycles held back are STOP's own base cost, charged after
  // the handler.
  c.clock = c.slice_end - 4 * T::cycle;
}

template <class T> void cpu68k_op_reset() {
  if (!T::cpu.sr_s) return cpu68k_privilege_fault<T>();
  // Charged here with a table cost of 0, so a privilege fault doesn't pay the 132 cycles.
  T::cpu.clock += 132 * T::cycle;
}

template <class T, int M> void cpu68k_op_tas() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) {
    uint32_t& d = c.d[c.ir & 7];
    // The flags describe the byte as it was before bit 7 is set.
    cpu68k_flags_move<T, 1>(d & 0xFF);
    d |= 0x80;
  } else {
    const uint32_t a = cpu68k_ea_addr<T, M, 1>();
    const uint32_t v = cpu68k_read8<T>(a);
    cpu68k_flags_move<T, 1>(v);
    // Without write-back the flags still change but memory keeps its old byte.
    if constexpr (T::tas_writes_back) cpu68k_write8<T>(a, v | 0x80);
  }
}

template <class T> void cpu68k_op_nop() {}

template <class T> void cpu68k_family_system(cpu68k_builder& b) {
  for (uint32_t n = 0; n < 16; ++n) b.set(0x4E40 | n, cpu68k_op_trap<T>, 4);
  b.set(0x4E76, cpu68k_op_trapv<T>, 4);
  cpu68k_each_mode<CPU68K_MODES_DATA>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    cpu68k_builder::each_field(M, 2, [&](uint32_t f) {
      for (uint32_t r = 0; r < 8; ++r) b.set(0x4180 | r << 9 | f, cpu68k_op_chk<T, M>, 10 + cpu68k_ea_cycles(M, 2));
    });
  });
  b.set(0x4E72, cpu68k_op_stop<T>, 4);
  b.set(0x4E70, cpu68k_op_reset<T>, 0);
  cpu68k_each_mode<CPU68K_MODES_DATA_ALT_B>([&](auto mc) {
    constexpr int M = decltype(mc)::value;
    const uint32_t cycles = M == CPU68K_DN ? 4 : 14 + cpu68k_ea_cycles(M, 1);
    cpu68k_builder::each_field(M, 1, [&](uint32_t f) { b.set(0x4AC0 | f, cpu68k_op_tas<T, M>, cycles); });
  });
  b.set(0x4E71, cpu68k_op_nop<T>, 4);
  // ILLEGAL keeps the illegal-instruction handler; its base cost differs.
  b.set(0x4AFC, cpu68k_illegal<T>, 4);
  for (uint32_t op = 0xA000; op <= 0xAFFF; ++op) b.set(op, cpu68k_line_a<T>, 4);
  for (uint32_t op = 0xF000; op <= 0xFFFF; ++op) b.set(op, cpu68k_line_f<T>, 4);
}
