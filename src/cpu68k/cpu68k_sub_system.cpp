/*
 * Instantiates the system instruction family for the Mega CD's 68000.
 */
#include "cpu68k/cpu68k_ops_system.h"
#include "cpu68k/cpu68k_sub_traits.h"

template void cpu68k_family_system<cpu68k_sub_traits>(cpu68k_builder&);
