// Stand-in for the Mega CD unit until it lands: nothing runs.
#include "megacd/megacd.h"

const uint8_t mcd_priority_table[64] = {};

void mcd_power_on() {}
void mcd_restart(int) {}
void mcd_run_line(uint32_t) {}
void mcd_irq_update() {}
void cpu68k_spin_watch(uint32_t) {}
void sub68k_spin_watch(uint32_t) {}
void cpu68k_wake_on_write(uint32_t) {}
void sub68k_wake_on_write(uint32_t) {}
uint32_t mcd_main_reg_read8(uint32_t) { return 0xFF; }
uint32_t mcd_main_reg_read16(uint32_t) { return 0xFFFF; }
void mcd_main_reg_write8(uint32_t, uint32_t) {}
void mcd_main_reg_write16(uint32_t, uint32_t) {}
