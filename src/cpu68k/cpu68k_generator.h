// Opcode-table generator: builds the 65,536 handler slots and their base
// clocks from the encoding rules of each instruction family.
//
// How a family adds its handlers: its header cpu68k_ops_<name>.h defines
//   template <class T> void cpu68k_family_<name>(cpu68k_builder& b)
// which calls b.set(opcode, &handler<T, ...>, cycles) for every opcode word it
// serves, cycles being the 68000 cycle count the run loop charges after the
// handler (the builder scales it to the instance's clock; cpu68k_ea_cycles and
// cpu68k_builder::each_field help). The family is listed in CPU68K_FAMILIES
// and each instance instantiates it in a file of its own
// (cpu68k_main_<name>.cpp for the main CPU). Slots no family claims raise the
// illegal-instruction exception.
#pragma once

#include "cpu68k/cpu68k_builder.h"

// clang-format off
#define CPU68K_FAMILIES(X) \
  X(control) \
  X(system) \
  X(move) \
  X(srmove) \
  X(address) \
  X(muldiv) \
  X(addsub) \
  X(compare) \
  X(addx) \
  X(logic) \
  X(bcd) \
  X(negate) \
  X(shift) \
  X(bit) \
  X(clrtst) \
  X(movem)
// clang-format on

#define CPU68K_DECLARE_FAMILY(name) template <class T> void cpu68k_family_##name(cpu68k_builder& b);
CPU68K_FAMILIES(CPU68K_DECLARE_FAMILY)
#undef CPU68K_DECLARE_FAMILY

// Family numbers as stored in cpu68k_builder::owner (1 = first listed).
enum : uint32_t {
  CPU68K_FAMILY_NONE,
#define CPU68K_FAMILY_ID(name) CPU68K_FAMILY_##name,
  CPU68K_FAMILIES(CPU68K_FAMILY_ID)
#undef CPU68K_FAMILY_ID
      CPU68K_FAMILY_COUNT
};

// Exception cost in 68000 cycles per vector.
constexpr uint32_t cpu68k_exception_cycles(uint32_t v) {
  if (v == 0) return 40;
  if (v == 1) return 4;
  if (v <= 3) return 50;
  if (v == 4) return 34;
  if (v == 5) return 38;
  if (v == 6) return 40;
  if (v <= 9) return 34;
  if (v <= 14) return 4;
  if (v == 15) return 44;
  if (v <= 23) return 4;
  if (v <= 31) return 44;
  if (v <= 47) return 34;
  return 4;
}

template <class T> void cpu68k_build_tables(cpu68k_builder& b) {
  for (uint32_t op = 0; op < 65536; ++op) {
    b.dispatch[op] = cpu68k_illegal<T>;
    b.base_clocks[op] = 0;
    b.owner[op] = 0;
  }
  for (uint32_t v = 0; v < 256; ++v) T::exception_clocks[v] = uint16_t(cpu68k_exception_cycles(v) * T::cycle);
#define CPU68K_RUN_FAMILY(name)    \
  b.family = CPU68K_FAMILY_##name; \
  cpu68k_family_##name<T>(b);
  CPU68K_FAMILIES(CPU68K_RUN_FAMILY)
#undef CPU68K_RUN_FAMILY
  b.family = CPU68K_FAMILY_NONE;
}
