// Runs a CP/M program (a .COM image loaded at 0x0100) on the bare Z80, with
// just enough of the system for instruction exercisers: the BDOS entry at
// 0x0005 prints a character (C = 2, E) or a '$'-terminated string (C = 9,
// DE), and a jump to 0x0000 or BDOS call 0 ends the run.
//
// The entry at 0x0005 jumps to a stub at CPM_BDOS whose OUT is the trap, so
// the program runs at full speed between calls; 0x0006 holds the top of the
// program's memory as CP/M programs expect.
#pragma once

#include <cstdint>
#include <string>

#include "z80/z80_flat.h"

namespace cpm {

constexpr uint32_t CPM_LOAD = 0x0100;
constexpr uint32_t CPM_BDOS = 0xFE00;
constexpr uint32_t CPM_TRAP_PORT = 0xFF;
constexpr uint32_t CPM_FRAME_MCLK = 3420 * 262;

struct run_result {
  std::string output;
  uint64_t tstates = 0;
  // Reached warm boot; false when the budget ran out or the CPU halted with
  // interrupts off.
  bool finished = false;
};

inline run_result* current = nullptr;
inline void (*echo)(char) = nullptr;  // optional live copy of the output

inline void put(char c) {
  current->output += c;
  if (echo) echo(c);
}

inline void bdos_trap(uint32_t port, uint32_t value) {
  // Only the stub's own OUT is a BDOS call; pc is past its operand here.
  if ((port & 0xFF) != CPM_TRAP_PORT || z80_unit.pc != CPM_BDOS + 2) {
    z80_flat::port_out(port, value);
    return;
  }
  const uint32_t fn = z80_unit.bc & 0xFF;
  if (fn == 2) {
    put(static_cast<char>(z80_unit.de & 0xFF));
  } else if (fn == 9) {
    for (uint32_t a = z80_unit.de, n = 0; n < 0x10000; a = (a + 1) & 0xFFFF, ++n) {
      if (z80_flat::ram[a] == '$') break;
      put(static_cast<char>(z80_flat::ram[a]));
    }
  } else if (fn == 0) {
    current->finished = true;
    current->tstates += z80_unit.clock / Z80_MCLK_PER_TSTATE;
    z80_unit.clock = Z80_CLOCK_LOCKUP;  // ends the run call after this OUT
  }
}

// Runs the image until warm boot or until about max_tstates have passed.
inline run_result run(const uint8_t* image, size_t size, uint64_t max_tstates) {
  run_result res;
  current = &res;
  z80_flat::install();
  z80_port_out = bdos_trap;
  const size_t room = CPM_BDOS - 2 - CPM_LOAD;
  for (size_t k = 0; k < size && k < room; ++k) z80_flat::ram[CPM_LOAD + k] = image[k];
  // 0x0000: warm boot as BDOS call 0 (LD C,0; JP CPM_BDOS); 0x0005: JP
  // CPM_BDOS; CPM_BDOS: OUT (n),A; RET. The stack starts below the stub with
  // 0x0000 on it, so a RET warm boots too.
  z80_flat::poke(0x0000, {0x0E, 0x00, 0xC3, CPM_BDOS & 0xFF, CPM_BDOS >> 8});
  z80_flat::poke(0x0005, {0xC3, CPM_BDOS & 0xFF, CPM_BDOS >> 8});
  z80_flat::poke(CPM_BDOS, {0xD3, CPM_TRAP_PORT, 0xC9});
  z80_unit.pc = CPM_LOAD;
  z80_unit.sp = CPM_BDOS - 2;

  while (res.tstates < max_tstates) {
    z80_advance_to(CPM_FRAME_MCLK);
    if (res.finished) break;
    if (z80_unit.in_halt && !z80_unit.iff1) {
      res.tstates += z80_unit.clock / Z80_MCLK_PER_TSTATE;
      break;
    }
    res.tstates += CPM_FRAME_MCLK / Z80_MCLK_PER_TSTATE;
    z80_unit.clock -= CPM_FRAME_MCLK;
  }
  current = nullptr;
  return res;
}

}  // namespace cpm
