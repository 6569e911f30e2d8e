#include "z80/z80.h"

#include "console/z80_bus.h"

constinit z80_cpu z80_unit{};
constinit uint8_t* z80_fetch_pages[64]{};
constinit uint8_t* z80_store_pages[64]{};
constinit z80_read_fn z80_load_byte = nullptr;
constinit z80_write_fn z80_store_byte = nullptr;
constinit z80_read_fn z80_port_in = nullptr;
constinit z80_write_fn z80_port_out = nullptr;

void z80_setup() {
  z80_unit = z80_cpu{};
  z80_unit.af = 0x40;
  z80_unit.irq_ack = z80_irq_ack_default;
}

void z80_advance_to(uint32_t target) {
  if (z80_unit.clock < target) z80_unit.clock = target;
}

void z80_drive_irq(uint32_t level) { z80_unit.irq_level = static_cast<uint8_t>(level); }

void z80_drive_nmi(uint32_t level) { z80_unit.nmi_level = static_cast<uint8_t>(level); }

size_t z80_snapshot_write(uint8_t*) { return Z80_SNAPSHOT_SIZE; }
size_t z80_snapshot_read(const uint8_t*) { return Z80_SNAPSHOT_SIZE; }
