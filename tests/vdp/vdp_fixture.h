#pragma once
// A VDP reset for one model, driven through its ports with the CPU clocks set
// by hand, and interrupt hooks that record what the VDP asks of the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cartridge/cart16.h"
#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace vdp_test {

struct irq_call {
  char kind;  // 'L' level hook, 'R' raise hook
  uint32_t level;
  bool operator==(const irq_call&) const = default;
};
inline std::vector<irq_call> irq_calls;
inline void record_level(uint32_t level) { irq_calls.push_back({'L', level}); }
inline void record_raise(uint32_t level) { irq_calls.push_back({'R', level}); }

class Vdp : public ::testing::Test {
 protected:
  core_test::kept_settings kept_;

  static void SetUpTestSuite() { raster_build_tables(); }
  void SetUp() override { boot(MODEL_MD); }
  void TearDown() override {
    std::memset(cpu68k_main.map, 0, sizeof cpu68k_main.map);
    vdp_irq_level_hook = cpu68k_store_irq_level;
    vdp_irq_raise_hook = cpu68k_raise_irq_late;
  }

  void boot(uint8_t model, uint8_t pal = 0, uint8_t borders = 0) {
    machine_model = model;
    pal_timing = pal;
    vdp_frame_lines = pal ? 313 : 262;
    user_settings.border_mode = borders;
    user_settings.gg_full_screen = 0;
    user_settings.boot_rom_mode = 0;
    cart16_detach();  // no cartridge hardware (an SVP an earlier game left) behind the DMA's bus
    frame_surface.change_flags = 0;
    vdp_irq_level_hook = record_level;
    vdp_irq_raise_hook = record_raise;
    irq_calls.clear();
    cpu68k_main.clock = 0;
    cpu68k_main.irq_level = 0;
    z80_unit.clock = 0;
    z80_unit.irq_level = 0;
    line_start_clock = 0;
    raster_clear();
    vdp_restart();
  }

  // Puts the beam at mclk pos of line n (n = -1: the frame's first run line,
  // which is the previous frame's last line).
  void at(int n, uint32_t pos = 0) {
    line_start_clock = uint32_t(n + 1) * 3420;
    vdp_beam_line = uint16_t(n < 0 ? vdp_frame_lines - 1 : n);
    cpu68k_main.clock = line_start_clock + pos;
    z80_unit.clock = line_start_clock + pos;
  }
  // The first blanking line of a 224-line picture, as the frame loop leaves it.
  void vblank(uint32_t pos = 0) {
    at(224, pos);
    vdp_status |= VDP_STATUS_VBLANK;
  }

  static void reg(uint32_t r, uint32_t v) { vdp_cmdport_write_main(0x8000 | (r << 8) | (v & 0xFF)); }
  // Mode 5 with the display on (and DMA enabled when asked), auto-increment 2.
  static void mode5(bool h40 = false, bool dma = true) {
    reg(1, 0x44 | (dma ? 0x10 : 0));
    reg(12, h40 ? 0x81 : 0x00);
    reg(15, 2);
  }
  // Two-word Mode 5 command: code bits 0-1 in the first word, 2-5 in the second.
  static void cmd(uint32_t code, uint32_t addr) {
    vdp_cmdport_write_main(((code & 3) << 14) | (addr & 0x3FFF));
    vdp_cmdport_write_main(((code & 0x3C) << 2) | ((addr >> 14) & 3));
  }
  static void wr(uint32_t w) { vdp_data_write16_hook(w); }
  static uint32_t rd() { return vdp_data_read16_hook(); }

  // VRAM as the 68000 sees it in Mode 5.
  static uint32_t vram8(uint32_t a) { return vdp_vram[(a ^ 1) & 0xFFFF]; }
  static uint32_t vram16(uint32_t a) { return (vram8(a) << 8) | vram8(a + 1); }

  // CRAM entry in the 68000's word form.
  static uint32_t cram_word(uint32_t i) {
    const uint32_t k = vdp_cram[i & 0x3F];
    return ((k & 0x1C0) << 3) | ((k & 0x38) << 2) | ((k & 7) << 1);
  }
};

}  // namespace vdp_test
