// Stand-in until the 8-bit port maps land: every OUT ignored, every IN open bus.
#include "console/machine.h"
#include "console/z80_ports.h"
#include "z80/z80.h"

// Only MODEL_SMS gives the byte just before the program counter; the others read 0xFF. Pages are 1
// KB, so address 0xC123 is page 0x30, offset 0x123, and a program counter of 0 wraps to 0xFFFF.
uint32_t z80ports_openbus_in(uint32_t) {
  if (machine_model != MODEL_SMS) return 0xFF;
  const uint32_t a = (z80_unit.pc - 1) & 0xFFFF;
  return z80_fetch_pages[a >> 10][a & 0x3FF];
}

void z80ports_sg_out(uint32_t, uint32_t) {}
uint32_t z80ports_sg_in(uint32_t port) { return z80ports_openbus_in(port); }
void z80ports_mark3_out(uint32_t, uint32_t) {}
uint32_t z80ports_mark3_in(uint32_t port) { return z80ports_openbus_in(port); }
void z80ports_sms_out(uint32_t, uint32_t) {}
uint32_t z80ports_sms_in(uint32_t port) { return z80ports_openbus_in(port); }
void z80ports_gg_out(uint32_t, uint32_t) {}
uint32_t z80ports_gg_in(uint32_t port) { return z80ports_openbus_in(port); }
void z80ports_pbc_out(uint32_t, uint32_t) {}
uint32_t z80ports_pbc_in(uint32_t port) { return z80ports_openbus_in(port); }
