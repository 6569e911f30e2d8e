// Opcode-table building blocks: the builder that families fill, the
// effective-address fields each mode handler serves, and the 68000's
// effective-address calculation times.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "cpu68k/cpu68k_kernel.h"

struct cpu68k_builder {
  cpu68k_handler* dispatch;
  uint8_t* base_clocks;
  uint8_t* owner;       // family that claimed each slot, 0 = none
  uint32_t cycle;       // clock units per 68000 cycle
  uint32_t family;      // family now registering
  uint32_t collisions;  // slots claimed twice

  // cycles: the opcode's base cost in 68000 cycles.
  void set(uint32_t op, cpu68k_handler h, uint32_t cycles) {
    op &= 0xFFFF;
    if (owner[op]) ++collisions;
    owner[op] = uint8_t(family);
    dispatch[op] = h;
    base_clocks[op] = uint8_t(cycles * cycle);
  }

  // Calls f(field) for each 6-bit mode/register field (mode << 3 | reg) that a
  // handler of mode m serves; for byte operands (A7)+ and -(A7) are apart.
  template <class F> static void each_field(int m, int size, F&& f) {
    auto regs = [&](uint32_t mode, uint32_t first, uint32_t last) {
      for (uint32_t r = first; r <= last; ++r) f(mode << 3 | r);
    };
    switch (m) {
      case CPU68K_DN: regs(0, 0, 7); break;
      case CPU68K_AN: regs(1, 0, 7); break;
      case CPU68K_AI: regs(2, 0, 7); break;
      case CPU68K_PI: regs(3, 0, size == 1 ? 6 : 7); break;
      case CPU68K_PD: regs(4, 0, size == 1 ? 6 : 7); break;
      case CPU68K_PI7:
        if (size == 1) f(3 << 3 | 7);
        break;
      case CPU68K_PD7:
        if (size == 1) f(4 << 3 | 7);
        break;
      case CPU68K_DI: regs(5, 0, 7); break;
      case CPU68K_IX: regs(6, 0, 7); break;
      case CPU68K_AW: f(7 << 3 | 0); break;
      case CPU68K_AL: f(7 << 3 | 1); break;
      case CPU68K_PCDI: f(7 << 3 | 2); break;
      case CPU68K_PCIX: f(7 << 3 | 3); break;
      case CPU68K_IMM: f(7 << 3 | 4); break;
    }
  }
};

// Effective-address calculation time in cycles (size 1, 2 or 4 bytes).
constexpr uint32_t cpu68k_ea_cycles(int m, int size) {
  const uint32_t l = size == 4 ? 4 : 0;
  switch (m) {
    case CPU68K_AI:
    case CPU68K_PI:
    case CPU68K_PI7: return 4 + l;
    case CPU68K_PD:
    case CPU68K_PD7: return 6 + l;
    case CPU68K_DI:
    case CPU68K_AW:
    case CPU68K_PCDI: return 8 + l;
    case CPU68K_IX:
    case CPU68K_PCIX: return 10 + l;
    case CPU68K_AL: return 12 + l;
    case CPU68K_IMM: return 4 + l;
    default: return 0;
  }
}

// f(std::integral_constant<int, M>{}) for each mode M of the list.
template <int... Ms, class F> inline void cpu68k_each_mode(F&& f) { (f(std::integral_constant<int, Ms>{}), ...); }

// Mode lists (byte lists keep (A7)+ and -(A7) apart).
#define CPU68K_MODES_ALTERABLE_MEM CPU68K_AI, CPU68K_PI, CPU68K_PD, CPU68K_DI, CPU68K_IX, CPU68K_AW, CPU68K_AL
#define CPU68K_MODES_DATA_ALT CPU68K_DN, CPU68K_MODES_ALTERABLE_MEM
#define CPU68K_MODES_DATA_ALT_B CPU68K_MODES_DATA_ALT, CPU68K_PI7, CPU68K_PD7
#define CPU68K_MODES_DATA CPU68K_MODES_DATA_ALT, CPU68K_PCDI, CPU68K_PCIX, CPU68K_IMM
#define CPU68K_MODES_DATA_B CPU68K_MODES_DATA, CPU68K_PI7, CPU68K_PD7
#define CPU68K_MODES_ALL CPU68K_MODES_DATA, CPU68K_AN
#define CPU68K_MODES_CONTROL CPU68K_AI, CPU68K_DI, CPU68K_IX, CPU68K_AW, CPU68K_AL, CPU68K_PCDI, CPU68K_PCIX
