// A bare main 68000 over flat RAM, for the interpreter's tests: the memory
// repeated through the 256 map slots, words in the map's host order (the byte
// at 68000 address x at offset x ^ 1), and the record put in a known state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cpu68k/cpu68k.h"

namespace cpu68k_flat {

// Flat memory of size bytes (a multiple of 64 KB): slot s shows the 64 KB at
// (s << 16) modulo size, without handlers.
struct memory {
  uint8_t* bytes;
  uint32_t size;

  uint32_t at(uint32_t a) const { return a % size; }
  void put16(uint32_t a, uint32_t v) const {
    bytes[at(a)] = uint8_t(v);
    bytes[at(a + 1)] = uint8_t(v >> 8);
  }
  void put32(uint32_t a, uint32_t v) const {
    put16(a, v >> 16);
    put16(a + 2, v);
  }
  uint32_t get16(uint32_t a) const { return bytes[at(a)] | bytes[at(a + 1)] << 8; }
  uint32_t get32(uint32_t a) const { return get16(a) << 16 | get16(a + 2); }
  void program(std::initializer_list<uint16_t> words, uint32_t a) const {
    for (uint16_t w : words) {
      put16(a, w);
      a += 2;
    }
  }
  void map() const {
    for (uint32_t s = 0; s < 256; ++s)
      cpu68k_main.map[s] = cpu68k_map_slot{bytes + ((s << 16) % size), nullptr, nullptr, nullptr, nullptr};
  }
};

// A program image as the file holds it (big-endian words) into host-order
// memory of size bytes, the rest cleared; the bytes read, 0 when it does not open.
inline size_t load_image(const char* path, uint8_t* mem, size_t size) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  std::memset(mem, 0, size);
  size_t n = 0;
  for (int c; n < size && (c = std::fgetc(f)) != EOF; ++n) mem[n ^ 1] = uint8_t(c);
  std::fclose(f);
  return n;
}

// The long at an even offset of host-order memory.
inline uint32_t image_long(const uint8_t* mem, uint32_t a) {
  return uint32_t(mem[a ^ 1]) << 24 | mem[(a + 1) ^ 1] << 16 | mem[(a + 2) ^ 1] << 8 | mem[(a + 3) ^ 1];
}

// The record as a test starts it: supervisor with the SR given, SSP and PC,
// registers cleared, nothing pending, waiting or faulting, address errors on.
inline void reset(uint32_t sr, uint32_t ssp, uint32_t pc) {
  cpu68k_state& c = cpu68k_main;
  std::memset(c.d, 0, sizeof c.d);
  std::memset(c.a, 0, sizeof c.a);
  c.irq_level = 0;
  c.sr_s = 4;
  cpu68k_write_sr(sr);
  c.a[7] = ssp;
  c.pc = pc;
  c.ir = 0;
  c.clock = 0;
  c.wait_state = 0;
  c.fault_active = 0;
  c.fault_in_bit = 0;
  c.fault_enabled = 1;
  c.spin_regs = 0;
  cpu68k_irq_delay_flag = 0;
}

}  // namespace cpu68k_flat
