#pragma once
// The Mega CD's own 68000: the second instance of the cpu68k interpreter, run
// in sclk (4 per cycle) from the frame start, without address errors, taking
// its interrupts from the Mega CD's pending bits at the start of a run call and
// on status-register writes only.
//
// wait_state: 0 running; bit 0 STOP; bit 1 held (reset or bus request from the
// main CPU); other bits: parked on those poll-watch mask bits.
#include <cstdint>

#include "cpu68k/cpu68k.h"

extern cpu68k_state cpu68k_sub;

void sub68k_advance_to(uint32_t target);  // absolute target in sclk
// The reset exception: supervisor, mask 7, SSP and PC from PRG-RAM bytes 0-7.
void sub68k_restart();
void sub68k_interrupt_enter(uint32_t level);
void sub68k_write_sr(uint32_t value);
// 0-7 D, 8-15 A (A7 active), 16 PC, 17 SR, 18 SP, 19 USP, 20 SSP, 21 IR; others A7.
uint32_t sub68k_peek_reg(uint32_t index);
