// The main 68000: master clocks, address errors, the VDP's interrupt acknowledge.
#pragma once

#include "console/bus68k.h"
#include "cpu68k/cpu68k_kernel.h"
#include "vdp/vdp.h"

struct cpu68k_main_traits {
  static constexpr cpu68k_state& cpu = cpu68k_main;
  static constexpr cpu68k_handler* dispatch = cpu68k_dispatch;
  static constexpr uint8_t* base_clocks = cpu68k_base_clocks;
  static constexpr uint16_t* exception_clocks = cpu68k_exception_clocks;
  static constexpr uint32_t cycle = 7;
  static constexpr bool address_errors = true;
  static constexpr bool tas_writes_back = false;
  static void irq_acknowledge(uint32_t level) { vdp_irq_acknowledge(level); }
  // the extra instruction of a late-raised interrupt
  static bool instruction_in_handler() { return cpu68k_irq_delay_flag != 0; }
  static uint32_t read_steady_until(uint32_t address, uint32_t time) { return bus68k_read_steady_until(address, time); }
};
