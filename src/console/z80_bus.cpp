/*
 * Tracks who owns the Z80's bus and keeps three things in step: the state bits, the Z80's clock
 * and the handlers in 68000 slot 0xA0. Writes to the two control lines move the state; a stop
 * first runs the Z80 up to the write, and a start sets its clock to the write so that the stopped
 * time is skipped. Reset and state loading set the state directly, without going through the line
 * functions.
 */
#include "console/z80_bus.h"

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/settings.h"
#include "console/snapshot_bytes.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

constinit z80_window_slot z80_window_map[256]{};
constinit uint8_t z80_bus_state = 0;
constinit uint32_t z80_bank_reg = 0;
constinit uint8_t z80_ram[0x2000]{};

uint32_t z80_irq_ack_default() { return 0xFFFFFFFF; }

void z80_area_open() {
  cpu68k_map_slot& s = cpu68k_main.map[0xA0];
  s.on_read8 = bus68k_z80area_read8;
  s.on_read16 = bus68k_z80area_read16;
  s.on_write8 = bus68k_z80area_write8;
  s.on_write16 = bus68k_z80area_write16;
}

void z80_area_close() {
  cpu68k_map_slot& s = cpu68k_main.map[0xA0];
  s.on_read8 = bus68k_openbus_read8;
  s.on_read16 = bus68k_openbus_read16;
  s.on_write8 = empty_handler;
  s.on_write16 = empty_handler;
}

// The Z80's clock is left alone, which preserves the start phase console_reset_all has just
// chosen.
void z80_bus_restart() {
  z80_area_close();
  z80_bus_state = 0;
  z80_bank_reg = 0;
}

size_t z80_bus_snapshot_write(uint8_t* dest) {
  snapshot_writer w{dest};
  w.bytes(z80_ram, sizeof z80_ram);
  w.put8(z80_bus_state);
  w.put32(z80_bank_reg);
  return Z80_BUS_SNAPSHOT_SIZE;
}

size_t z80_bus_snapshot_read(const uint8_t* src) {
  snapshot_reader r{src};
  r.bytes(z80_ram, sizeof z80_ram);
  z80_bus_state = static_cast<uint8_t>(r.get8() & 3);
  // Only bits 23-15 survive: a stored 0x12345678 becomes 0x340000.
  z80_bank_reg = r.get32() & 0xFF8000;
  if (z80_bus_state == Z80_BUS_GRANTED) z80_area_open();
  else z80_area_close();
  return Z80_BUS_SNAPSHOT_SIZE;
}

// --- Control lines -----------------------------------------------------------

void z80_bus_request_store(uint32_t time, uint32_t bit) {
  if (bit & 1) {
    if (z80_bus_state == Z80_BUS_RESET_RELEASED) {
      // The Z80 must catch up before the state changes, while it still counts as running. A
      // repeated request finds state 3 and skips this.
      z80_advance_to(time);
      z80_area_open();
    }
    z80_bus_state |= Z80_BUS_REQUESTED;
  } else {
    if (z80_bus_state == Z80_BUS_GRANTED) {
      z80_unit.clock = time;
      z80_area_close();
    }
    // Keeps only the reset bit, so state 3 becomes 1 and the Z80 runs, while 2 becomes 0 and it
    // stays stopped.
    z80_bus_state &= Z80_BUS_RESET_RELEASED;
  }
}

void z80_reset_line_store(uint32_t time, uint32_t bit) {
  if (bit & 1) {
    if (z80_bus_state & Z80_BUS_RESET_RELEASED) return;
    // From state 0 the Z80 starts now, so its clock jumps to the write. From state 2 the 68000
    // already wants the bus, so the area opens instead and the Z80 stays stopped.
    if (z80_bus_state == 0) {
      z80_unit.clock = time;
    } else {
      z80_area_open();
    }
    z80_restart();
    synth_fm_reset_at(time);
    z80_bus_state |= Z80_BUS_RESET_RELEASED;
  } else {
    if (z80_bus_state == Z80_BUS_RESET_RELEASED) {
      z80_advance_to(time);
    } else if (z80_bus_state == Z80_BUS_GRANTED) {
      z80_area_close();
    }
    synth_fm_reset_at(time);
    // Keeps only the request bit: state 1 becomes 0 and state 3 becomes 2, so a pending request
    // outlasts the reset.
    z80_bus_state &= Z80_BUS_REQUESTED;
  }
}

// --- Lockup --------------------------------------------------------------------
// The run ends after the current instruction; the Z80 then counts as held in
// reset until the 68000 releases its reset line again.

namespace {

inline void z80_lock_up() {
  if (user_settings.never_lockup) return;
  z80_unit.clock = Z80_CLOCK_LOCKUP;
  // State 0 also makes a later reset release replace the lockup clock with the time of that write.
  z80_bus_state = 0;
}

}  // namespace

uint32_t z80win_halting_read(uint32_t) {
  z80_lock_up();
  return 0xFF;
}

void z80win_halting_write(uint32_t, uint32_t) { z80_lock_up(); }
