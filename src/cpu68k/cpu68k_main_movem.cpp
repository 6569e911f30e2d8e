/*
 * Instantiates the MOVEM opcode family with the main 68000's traits.
 */
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_ops_movem.h"

template void cpu68k_family_movem<cpu68k_main_traits>(cpu68k_builder&);
