/*
 * Instantiates the SR move opcode family for the main 68000.
 */
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_ops_srmove.h"

template void cpu68k_family_srmove<cpu68k_main_traits>(cpu68k_builder&);
