// Stand-in for the Mega CD sub-CPU until it lands: it never runs.
#include "megacd/sub68k.h"

cpu68k_state cpu68k_sub;

void sub68k_advance_to(uint32_t) {}
void sub68k_restart() {}
