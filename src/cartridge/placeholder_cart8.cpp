// Stand-in for the 8-bit cartridge set-up until it lands: no game table, overseas NTSC.
#include "cartridge/cart8.h"
#include "cartridge/cartram.h"

// Every 8-bit game has the backup buffer, fresh, for the host.
void cart8_setup() {
  cartram_setup();
  cartram.enabled = 1;
}
uint8_t cart8_region_lookup() { return 0x80; }
static uint8_t cart8_no_bank_regs[4];
cart8_active_slot cart8_current = {cart8_no_bank_regs};

void cart8_restart() {}
void cart8_slot_select(uint8_t) {}
