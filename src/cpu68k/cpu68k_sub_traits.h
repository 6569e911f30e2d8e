// The Mega CD's 68000: Mega CD clocks (4 per cycle), no address errors, TAS
// writing back, interrupts from the Mega CD's pending bits.
#pragma once

#include "cpu68k/cpu68k_kernel.h"

extern cpu68k_state cpu68k_sub;
extern cpu68k_handler sub68k_dispatch[65536];
extern uint8_t sub68k_base_clocks[65536];      // sclk, charged after the handler
extern uint16_t sub68k_exception_clocks[256];  // sclk per exception vector

// Interrupt entry of level L, after the new mask is set: the pending bit
// dropped, IFL2 cleared for level 2, the next level derived (Mega CD side).
void sub68k_irq_acknowledge(uint32_t level);

struct cpu68k_sub_traits {
  static constexpr cpu68k_state& cpu = cpu68k_sub;
  static constexpr cpu68k_handler* dispatch = sub68k_dispatch;
  static constexpr uint8_t* base_clocks = sub68k_base_clocks;
  static constexpr uint16_t* exception_clocks = sub68k_exception_clocks;
  static constexpr uint32_t cycle = 4;
  static constexpr bool address_errors = false;
  static constexpr bool tas_writes_back = true;
  static void irq_acknowledge(uint32_t level) { sub68k_irq_acknowledge(level); }
  static bool instruction_in_handler() { return false; }
  static uint32_t read_steady_until(uint32_t, uint32_t time) { return time; }
};
