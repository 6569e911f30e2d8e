#pragma once
// The Mega CD's own 68000 (the cpu68k interpreter run in sclk). Its record, cpu68k_sub,
// is declared with the 68000 state type.
#include <cstdint>

#include "cpu68k/cpu68k.h"

extern cpu68k_state cpu68k_sub;  // clock in sclk

void sub68k_advance_to(uint32_t target);  // absolute target in sclk
void sub68k_restart();
