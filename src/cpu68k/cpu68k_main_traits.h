// The main 68000: master clocks, address errors, the VDP's interrupt acknowledge.
#pragma once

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
};
