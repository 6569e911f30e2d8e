#pragma once
// A machine with chosen port types, its players assigned and the I/O chip
// reset, for tests that drive the chip and the devices through their own
// operations. Everything the tests touch is put back afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/cart16.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "input/input_devices.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace input_test {

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_inputs = controller_inputs;
    saved_settings = user_settings;
    saved_surface = frame_surface;
    saved_header = game_header;
    std::memcpy(saved_ports, io_port, sizeof saved_ports);
    std::memcpy(saved_regs, io_chip_regs, sizeof saved_regs);
    std::memcpy(saved_vdp_regs, vdp_regs, sizeof saved_vdp_regs);
    saved_model = machine_model;
    saved_detected = detected_model;
    saved_region = console_region;
    saved_features = cart16.features;
    saved_hv_latch = vdp_hv_latch;
    saved_hcount = vdp_hcount_table;
    saved_irq = cpu68k_main.irq_level;
    saved_beam_line = vdp_beam_line;
    saved_z80_clock = z80_unit.clock;

    std::memset(&controller_inputs, 0, sizeof controller_inputs);
    std::memset(&game_header, 0, sizeof game_header);
    std::memset(vdp_regs, 0, sizeof vdp_regs);
    for (uint8_t& k : user_settings.pad_kind) k = PAD_KIND_AUTO;
    user_settings.boot_rom_mode = 0;
    frame_surface.view_w = 320;
    frame_surface.view_h = 224;
    cart16.features = 0;
    vdp_hv_latch = 0;
    vdp_hcount_table = vdp_hcount_h32.data();
    cpu68k_main.irq_level = 0;
  }

  void TearDown() override {
    controller_inputs = saved_inputs;
    user_settings = saved_settings;
    frame_surface = saved_surface;
    game_header = saved_header;
    std::memcpy(io_port, saved_ports, sizeof saved_ports);
    std::memcpy(io_chip_regs, saved_regs, sizeof saved_regs);
    std::memcpy(vdp_regs, saved_vdp_regs, sizeof saved_vdp_regs);
    machine_model = saved_model;
    detected_model = saved_detected;
    console_region = saved_region;
    cart16.features = saved_features;
    vdp_hv_latch = saved_hv_latch;
    vdp_hcount_table = saved_hcount;
    cpu68k_main.irq_level = saved_irq;
    vdp_beam_line = saved_beam_line;
    z80_unit.clock = saved_z80_clock;
  }

  // The machine, its port types, then the devices as machine_setup and the
  // reset sequence leave them.
  void machine(uint8_t model, uint8_t port_a, uint8_t port_b, uint8_t region = REGION_USA) {
    machine_model = model;
    detected_model = model == MODEL_MD_SMS ? MODEL_SMS : model;
    console_region = region;
    controller_inputs.port_device[0] = port_a;
    controller_inputs.port_device[1] = port_b;
    io_attach_devices();
    io_restart();
  }
  void md(uint8_t port_a, uint8_t port_b) { machine(MODEL_MD, port_a, port_b); }

  // Mega Drive data and control registers of port p (0 A, 1 B).
  static void ctrl(unsigned p, uint8_t v) { io_md_reg_store(4 + p, v); }
  static void data(unsigned p, uint8_t v) { io_md_reg_store(1 + p, v); }
  static uint8_t read(unsigned p) { return io_md_reg_fetch(1 + p); }
  // TH driven as an output at the given level, read back with the levels.
  static uint8_t th_read(unsigned p, bool th) {
    data(p, th ? LINE_TH : 0);
    return read(p);
  }

  static void lines(int n) {
    for (int i = 0; i < n; ++i) input_update_line();
  }

 private:
  controller_inputs_record saved_inputs;
  user_settings_record saved_settings;
  frame_surface_record saved_surface;
  game_header_record saved_header;
  io_port_pair saved_ports[3];
  uint8_t saved_regs[16];
  uint8_t saved_vdp_regs[32];
  uint8_t saved_model, saved_detected, saved_region, saved_features;
  uint32_t saved_hv_latch, saved_irq, saved_z80_clock;
  const uint8_t* saved_hcount;
  uint16_t saved_beam_line;
};

}  // namespace input_test
