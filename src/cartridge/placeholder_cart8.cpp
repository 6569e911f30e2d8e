// Stand-in for the 8-bit cartridge set-up until it lands: no game table, overseas NTSC.
#include "cartridge/cart8.h"

void cart8_setup() {}
uint8_t cart8_region_lookup() { return 0x80; }
void cart8_restart() {}
