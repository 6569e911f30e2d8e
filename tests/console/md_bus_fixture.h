#pragma once
// A Mega Drive with a small cartridge image, its maps built, and accessors that
// go through the 68000 map and the Z80's bus exactly as the CPUs do.
#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/cart16.h"
#include "cartridge/cartram.h"
#include "console/bus68k.h"
#include "console/game_load.h"
#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "z80/z80.h"

namespace md_bus {

inline uint32_t rd8(uint32_t a) {
  a &= 0xFFFFFF;
  const cpu68k_map_slot& s = cpu68k_main.map[a >> 16];
  return s.on_read8 ? s.on_read8(a) : s.host_mem[(a & 0xFFFF) ^ 1];
}

inline uint32_t rd16(uint32_t a) {
  a &= 0xFFFFFF;
  const cpu68k_map_slot& s = cpu68k_main.map[a >> 16];
  if (s.on_read16) return s.on_read16(a);
  uint16_t w;
  std::memcpy(&w, s.host_mem + (a & 0xFFFE), 2);
  return w;
}

inline void wr8(uint32_t a, uint32_t v) {
  a &= 0xFFFFFF;
  cpu68k_map_slot& s = cpu68k_main.map[a >> 16];
  if (s.on_write8) {
    s.on_write8(a, v & 0xFF);
  } else {
    s.host_mem[(a & 0xFFFF) ^ 1] = uint8_t(v);
  }
}

inline void wr16(uint32_t a, uint32_t v) {
  a &= 0xFFFFFF;
  cpu68k_map_slot& s = cpu68k_main.map[a >> 16];
  if (s.on_write16) {
    s.on_write16(a, v & 0xFFFF);
  } else {
    const uint16_t w = uint16_t(v);
    std::memcpy(s.host_mem + (a & 0xFFFE), &w, 2);
  }
}

// Image byte at 68000 address a, in the storage's host order.
inline void poke_image(uint32_t a, uint8_t v) { cart16.rom_image[a ^ 1] = v; }

inline void put_long(uint32_t a, uint32_t v) {
  for (int i = 0; i < 4; ++i) poke_image(a + i, uint8_t(v >> (24 - 8 * i)));
}

// The pattern every test image carries: distinct per 64 KB page and per byte.
inline uint8_t pattern(uint32_t a) { return uint8_t((a >> 16) * 0x1D + (a & 0xFF) * 3 + (a >> 8)); }

inline void fill_image(uint32_t size) {
  for (uint32_t a = 0; a < size; ++a) poke_image(a, pattern(a));
}

class Fixture : public ::testing::Test {
 protected:
  core_test::kept_settings kept_;

  // The word the open-bus values come from: 0x4E71 at 0x000200.
  static constexpr uint32_t PC = 0x000200;
  static constexpr uint16_t PC_WORD = 0x4E71;

  void SetUp() override {
    machine_model = MODEL_MD;
    console_region = REGION_USA;
    user_settings.never_lockup = 0;
    user_settings.lockon_mode = 0;
    user_settings.boot_rom_mode = 0;
    std::memset(&game_header, 0, sizeof game_header);
    std::memset(&controller_inputs, 0, sizeof controller_inputs);
    controller_inputs.port_device[0] = controller_inputs.port_device[1] = PORT_GAMEPAD;
    saved_port_device[0] = saved_port_device[1] = -1;
    std::memset(system_ram, 0, sizeof system_ram);
    std::memset(z80_ram, 0, sizeof z80_ram);
  }

  // Loads an image of size bytes (pattern-filled, unless keep is set) and
  // builds the maps; the console reset's share for the bus follows.
  void load(uint32_t size, bool keep = false) {
    if (!keep) fill_image(size);
    cart16.image_size = size;
    if (size >= PC + 2) {
      poke_image(PC, uint8_t(PC_WORD >> 8));
      poke_image(PC + 1, uint8_t(PC_WORD));
    }
    console_build_maps();
    z80_bus_state = 0;
    z80_bank_reg = 0;
    z80_area_close();
    cpu68k_main.pc = PC;
    cpu68k_main.clock = 1000;
    cpu68k_main.slice_end = 9000;
    cpu68k_main.wait_state = 0;
    z80_unit.clock = 500;
  }

  bool halted() const { return cpu68k_main.wait_state & 2; }
};

}  // namespace md_bus
