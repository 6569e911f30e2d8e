/*
 * Instantiates the BCD opcode family for the main 68000's traits.
 */
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_ops_bcd.h"

template void cpu68k_family_bcd<cpu68k_main_traits>(cpu68k_builder&);
