// A bare Z80 over 64 KB of flat RAM, for the interpreter's tests, the CP/M
// harness and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "z80/z80.h"

namespace z80_flat {

inline uint8_t ram[0x10000];
inline uint8_t port_value = 0xFF;  // what every IN reads
inline uint32_t last_out_port = 0, last_out_value = 0, outs = 0;

inline uint32_t load(uint32_t a) { return ram[a & 0xFFFF]; }
inline void store(uint32_t a, uint32_t v) { ram[a & 0xFFFF] = static_cast<uint8_t>(v); }
inline uint32_t port_in(uint32_t) { return port_value; }
inline void port_out(uint32_t port, uint32_t v) {
  last_out_port = port;
  last_out_value = v;
  ++outs;
}

// z80_setup, then flat RAM behind every page and hook.
inline void install() {
  std::memset(ram, 0, sizeof ram);
  port_value = 0xFF;
  outs = last_out_port = last_out_value = 0;
  z80_setup();
  for (int k = 0; k < 64; ++k) {
    z80_fetch_pages[k] = ram + k * 0x400;
    z80_store_pages[k] = ram + k * 0x400;
  }
  z80_load_byte = load;
  z80_store_byte = store;
  z80_port_in = port_in;
  z80_port_out = port_out;
}

inline void poke(uint32_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) ram[at++ & 0xFFFF] = b;
}

// Runs exactly one instruction (or one interrupt acceptance) from clock 0
// and returns its cost in T-states.
inline uint32_t step() {
  z80_unit.clock = 0;
  z80_advance_to(1);
  return z80_unit.clock / Z80_MCLK_PER_TSTATE;
}

}  // namespace z80_flat
