#include "console/z80_bus.h"

constinit z80_window_slot z80_window_map[256]{};
constinit uint8_t z80_bus_state = 0;
constinit uint32_t z80_bank_reg = 0;
constinit uint8_t z80_ram[0x2000]{};

uint32_t z80_irq_ack_default() { return 0xFFFFFFFF; }
