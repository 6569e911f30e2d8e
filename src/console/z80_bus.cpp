#include "console/z80_bus.h"

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/settings.h"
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

// --- Control lines -----------------------------------------------------------

void z80_bus_request_store(uint32_t time, uint32_t bit) {
  if (bit & 1) {
    if (z80_bus_state == Z80_BUS_RESET_RELEASED) {
      z80_advance_to(time);
      z80_area_open();
    }
    z80_bus_state |= Z80_BUS_REQUESTED;
  } else {
    if (z80_bus_state == Z80_BUS_GRANTED) {
      z80_unit.clock = time;
      z80_area_close();
    }
    z80_bus_state &= Z80_BUS_RESET_RELEASED;
  }
}

void z80_reset_line_store(uint32_t time, uint32_t bit) {
  if (bit & 1) {
    if (z80_bus_state & Z80_BUS_RESET_RELEASED) return;
    if (z80_bus_state == 0) {
      z80_unit.clock = time;
    } else {
      z80_area_open();
    }
    z80_unit.pc = 0;
    z80_unit.im = 0;
    z80_unit.i = 0;
    z80_unit.r = 0;
    z80_unit.r_bit7 = 0;
    z80_unit.iff1 = 0;
    z80_unit.iff2 = 0;
    z80_unit.in_halt = 0;
    z80_unit.ei_shadow = 0;
    z80_unit.addr_latch = 0;
    synth_fm_reset_at(time);
    z80_bus_state |= Z80_BUS_RESET_RELEASED;
  } else {
    if (z80_bus_state == Z80_BUS_RESET_RELEASED) {
      z80_advance_to(time);
    } else if (z80_bus_state == Z80_BUS_GRANTED) {
      z80_area_close();
    }
    synth_fm_reset_at(time);
    z80_bus_state &= Z80_BUS_REQUESTED;
  }
}

// --- Lockup --------------------------------------------------------------------
// The run ends after the current instruction; the Z80 then counts as held in
// reset until the 68000 releases its reset line again.

namespace {

inline void z80_lock_up() {
  if (user_settings.never_lockup) return;
  z80_unit.clock = 0xFFFFFFFFu;
  z80_bus_state = 0;
}

inline uint32_t window_read(uint32_t m) {
  const z80_window_slot& w = z80_window_map[(m >> 16) & 0xFF];
  if (w.on_read8) return w.on_read8(m) & 0xFF;
  return cpu68k_main.map[(m >> 16) & 0xFF].host_mem[(m ^ 1) & 0xFFFF];
}

inline void window_write(uint32_t m, uint32_t value) {
  const z80_window_slot& w = z80_window_map[(m >> 16) & 0xFF];
  if (w.on_write8) {
    w.on_write8(m, value);
    return;
  }
  cpu68k_main.map[(m >> 16) & 0xFF].host_mem[(m ^ 1) & 0xFFFF] = uint8_t(value);
}

}  // namespace

uint32_t z80win_halting_read(uint32_t) {
  z80_lock_up();
  return 0xFF;
}

void z80win_halting_write(uint32_t, uint32_t) { z80_lock_up(); }

// --- Z80 memory in Mega Drive mode ---------------------------------------------

uint32_t z80md_mem_read(uint32_t address) {
  const uint32_t a = address & 0xFFFF;
  if (a < 0x4000) return z80_ram[a & 0x1FFF];
  if (a < 0x6000) return synth_fm_status_at(z80_unit.clock);
  if (a < 0x7F00) return 0xFF;
  if (a < 0x8000) {
    const z80win_read_fn vdp = z80_window_map[0xC0].on_read8;
    return vdp ? uint8_t(vdp(a)) : 0xFF;
  }
  return uint8_t(window_read(z80_bank_reg | (a & 0x7FFF)));
}

void z80md_mem_write(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0xFFFF;
  value &= 0xFF;
  if (a < 0x4000) {
    z80_ram[a & 0x1FFF] = uint8_t(value);
  } else if (a < 0x6000) {
    const unsigned port = a & 3;
    if (port & 1) synth_fm_catch_up(z80_unit.clock);
    synth_fm_write_hook(port, uint8_t(value));
  } else if (a < 0x6100) {
    z80_bank_reg = ((value << 23) | (z80_bank_reg >> 1)) & 0xFF8000;
  } else if (a < 0x7F00) {
    // nothing decoded
  } else if (a < 0x8000) {
    const z80win_write_fn vdp = z80_window_map[0xC0].on_write8;
    if (vdp) vdp(a, value);
  } else {
    window_write(z80_bank_reg | (a & 0x7FFF), value);
  }
}

// --- I/O area through the window (slot 0xA1) -------------------------------------

namespace {

// A Z80 that takes its own bus away or holds itself in reset stops with that
// write, as it does when the 68000 writes the line: its current run ends after
// the instruction. Every way back to running sets its clock again.
inline void z80_stop_if_held() {
  if (z80_bus_state != Z80_BUS_RESET_RELEASED) z80_unit.clock = Z80_CLOCK_LOCKUP;
}

}  // namespace

uint32_t z80win_io_read(uint32_t address) {
  switch ((address >> 8) & 0xFF) {
    case 0x00:
      if ((address & 0xFF) < 0x20) return io_md_reg_fetch((address >> 1) & 0xF);
      return 0xFF;
    case 0x30:
      if (cart16.board.a130_read) {
        const uint32_t v = cart16.board.a130_read(address);
        return (address & 1) ? (v & 0xFF) : ((v >> 8) & 0xFF);
      }
      return 0xFF;
    case 0x41: return (address & 1) ? (bootrom_status_read() | 0xFE) : 0xFF;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50: return 0xFF;
    default: return z80win_halting_read(address);
  }
}

void z80win_io_write(uint32_t address, uint32_t value) {
  value &= 0xFF;
  switch ((address >> 8) & 0xFF) {
    case 0x00:
      if ((address & 1) && (address & 0xFF) < 0x20) io_md_reg_store((address >> 1) & 0xF, uint8_t(value));
      return;
    case 0x11:
      if (!(address & 1)) {
        z80_bus_request_store(z80_unit.clock, value & 1);
        z80_stop_if_held();
      }
      return;
    case 0x12:
      if (!(address & 1)) {
        z80_reset_line_store(z80_unit.clock, value & 1);
        z80_stop_if_held();
      }
      return;
    case 0x30:
      if (cart16.board.a130_write) cart16.board.a130_write(address, value);
      return;
    case 0x41:
      if ((user_settings.boot_rom_mode & 1) && (address & 1)) bootrom_switch_write(value & 1);
      return;
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50: return;
    default: z80win_halting_write(address, value);
  }
}

// --- VDP through the window ------------------------------------------------------

uint32_t z80win_vdp_read(uint32_t address) {
  const uint32_t low = address & 0xFF;
  if (low < 0x04) {
    const uint32_t w = vdp_data_read16_hook();
    return (address & 1) ? (w & 0xFF) : ((w >> 8) & 0xFF);
  }
  if (low < 0x08) {
    const uint32_t s = vdp_status_read_main(z80_unit.clock);
    return (address & 1) ? (s & 0xFF) : (((s >> 8) & 3) | 0xFC);
  }
  if (low < 0x10) {
    const uint32_t h = vdp_beam_counter_read(z80_unit.clock);
    return (address & 1) ? (h & 0xFF) : ((h >> 8) & 0xFF);
  }
  if (low >= 0x18 && low < 0x20) return 0xFF;
  return z80win_halting_read(address);
}

void z80win_vdp_write(uint32_t address, uint32_t value) {
  const uint32_t low = address & 0xFF;
  value &= 0xFF;
  if (low < 0x04) {
    vdp_data_write16_hook(value * 0x101);
  } else if (low < 0x08) {
    vdp_cmdport_write_main(value * 0x101);
  } else if (low < 0x10) {
    z80win_halting_write(address, value);
  } else if (low < 0x18) {
    if (address & 1) sn_port_byte(uint8_t(value), z80_unit.clock);
  } else if (low >= 0x20) {
    z80win_halting_write(address, value);
  }
}
