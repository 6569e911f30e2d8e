/*
 * Instantiates the CLR and TST opcode family for cpu68k_main_traits.
 */
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_ops_clrtst.h"

template void cpu68k_family_clrtst<cpu68k_main_traits>(cpu68k_builder&);
