// The console's bus areas that both the 68000 and the Z80 reach, each decoded
// once: the Z80 area with the FM ports (68000 A00000-A07FFF while it holds the
// Z80's bus; the Z80's own 0x0000-0x7FFF), the I/O area (slot 0xA1, for the
// Z80 through its bank window) and the VDP and PSG ports (slots 0xC0, 0xC8,
// 0xD0, 0xD8; for the Z80 also 0x7F00-0x7FFF).
//
// A side's traits say what differs between the two: the clock that stamps an
// access, what an open read gives, how an undecoded access halts, the bus
// bits a status byte is filled with, and the rows only one side decodes. The
// I/O area and the VDP ports are tables of rows built once per side.
//
// Adding a row: write its handlers as templates on the side S (byte read,
// word read, byte write, word write; the Z80 makes byte accesses only) and
// set it for its block in io_area_build (or vdp_ports_build). Where the two
// sides differ, test S::MAIN_CPU there or give the traits a member.
#include <array>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "cartridge/svp/svp.h"
#include "console/bus68k.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace {

// --- The two sides ------------------------------------------------------------

struct side_68000 {
  static constexpr bool MAIN_CPU = true;
  static constexpr uint32_t Z80_RAM_WRITE_MCLK = 8;  // only the 68000's writes into Z80 RAM wait
  static constexpr bool DECODES_BLOCK_13 = true;     // open bus and ignored; the Z80 locks up there
  static uint32_t clock() { return cpu68k_main.clock; }
  static uint32_t open8(uint32_t a) { return bus68k_openbus_read8(a); }
  static uint32_t open16(uint32_t a) { return bus68k_openbus_read16(a); }
  static uint32_t halt_read8(uint32_t a) { return bus68k_halting_read8(a); }
  static uint32_t halt_read16(uint32_t a) { return bus68k_halting_read16(a); }
  static void halt_write(uint32_t a, uint32_t v) { bus68k_halting_write(a, v); }
  // The bits of a status byte the chip leaves to the bus: the next opcode word's.
  static uint32_t bus_fill() { return bus68k_pc_word() >> 8; }
  static void after_line_write() {}
  // A07F00-A07FFF: the Z80's VDP window cannot be reached from this side.
  static uint32_t page_7f_read(uint32_t a) { return bus68k_halting_read8(a); }
  static void page_7f_write(uint32_t a, uint32_t v) { bus68k_halting_write(a, v); }
};

struct side_z80_window {
  static constexpr bool MAIN_CPU = false;
  static constexpr uint32_t Z80_RAM_WRITE_MCLK = 0;
  static constexpr bool DECODES_BLOCK_13 = false;
  static uint32_t clock() { return z80_unit.clock; }
  static uint32_t open8(uint32_t) { return 0xFF; }
  static uint32_t open16(uint32_t) { return 0xFFFF; }
  static uint32_t halt_read8(uint32_t a) { return z80win_halting_read(a); }
  static uint32_t halt_read16(uint32_t a) { return z80win_halting_read(a) * 0x101; }
  static void halt_write(uint32_t a, uint32_t v) { z80win_halting_write(a, v); }
  static uint32_t bus_fill() { return 0xFF; }
  // A Z80 that takes its own bus away or holds itself in reset stops with that
  // write, as it does when the 68000 writes the line: its current run ends
  // after the instruction. Every way back to running sets its clock again.
  static void after_line_write() {
    if (z80_bus_state != Z80_BUS_RESET_RELEASED) z80_unit.clock = Z80_CLOCK_LOCKUP;
  }
  // 0x7F00-0x7FFF: the VDP, through whatever the VDP slot's window entry holds.
  static uint32_t page_7f_read(uint32_t a) {
    const z80win_read_fn vdp = z80_window_map[0xC0].on_read8;
    return vdp ? uint8_t(vdp(a)) : 0xFF;
  }
  static void page_7f_write(uint32_t a, uint32_t v) {
    const z80win_write_fn vdp = z80_window_map[0xC0].on_write8;
    if (vdp) vdp(a, v);
  }
};

struct bus_area_row {
  uint32_t (*read8)(uint32_t address);
  uint32_t (*read16)(uint32_t address);
  void (*write8)(uint32_t address, uint32_t data);
  void (*write16)(uint32_t address, uint32_t data);
};

void ignore_write(uint32_t, uint32_t) {}

template <class S> constexpr bus_area_row halting_row{S::halt_read8, S::halt_read16, S::halt_write, S::halt_write};
template <class S> constexpr bus_area_row quiet_row{S::open8, S::open16, ignore_write, ignore_write};

inline uint32_t byte_of(uint32_t word, uint32_t address) {
  return (address & 1) ? (word & 0xFF) : ((word >> 8) & 0xFF);
}

// --- Z80 area and FM ports ------------------------------------------------------
// Decoded by address bits 14-13 (bit 15 is ignored on the 68000 side; the
// Z80's window above 0x8000 is not part of the area).

template <class S> uint32_t z80_area_read8(uint32_t address) {
  const uint32_t a = address & 0x7FFF;
  if (a < 0x4000) return z80_ram[a & 0x1FFF];
  if (a < 0x6000) return synth_fm_status_at(S::clock());
  // reads decode bit 15 here: A0FF00-A0FFFF reads 0xFF, though a write there halts
  if (((address >> 8) & 0xFF) == 0x7F) return S::page_7f_read(address);
  return 0xFF;
}

template <class S> void z80_area_write8(uint32_t address, uint32_t data) {
  const uint32_t a = address & 0x7FFF;
  data &= 0xFF;
  if (a < 0x4000) {
    z80_ram[a & 0x1FFF] = uint8_t(data);
    if constexpr (S::Z80_RAM_WRITE_MCLK != 0) cpu68k_main.clock += S::Z80_RAM_WRITE_MCLK;
  } else if (a < 0x6000) {
    const unsigned port = a & 3;
    if (port & 1) synth_fm_catch_up(S::clock());
    synth_fm_write_hook(port, uint8_t(data));
  } else if ((a >> 8) == 0x60) {
    // Nine writes place bits 15-23 of the window, the first landing in bit 15.
    z80_bank_reg = ((data << 23) | (z80_bank_reg >> 1)) & 0xFF8000;
  } else if ((a >> 8) == 0x7F) {
    S::page_7f_write(address, data);
  }
}

// --- I/O area --------------------------------------------------------------------
// Decoded by address bits 15-8; a block without a row halts.

enum : uint32_t {
  IO_CHIP = 0x00,
  IO_MEMORY_MODE = 0x10,
  IO_Z80_BUSREQ = 0x11,
  IO_Z80_RESET = 0x12,
  IO_NOTHING_13 = 0x13,
  IO_MEGA_CD = 0x20,
  IO_CART_REGS = 0x30,
  IO_STARTUP_LOCK = 0x40,
  IO_BOOTROM_SWITCH = 0x41,
  IO_NOTHING_44 = 0x44,
  IO_SVP_STATUS = 0x50,
};

inline uint32_t io_block(uint32_t address) { return (address >> 8) & 0xFF; }
inline bool io_chip_reg(uint32_t address) { return (address & 0xFF) < 0x20; }
inline unsigned io_chip_index(uint32_t address) { return (address >> 1) & 0xF; }
inline bool boot_rom_configured() { return user_settings.boot_rom_mode & 1; }

template <class S> uint32_t io_chip_read8(uint32_t a) {
  return io_chip_reg(a) ? io_md_reg_fetch(io_chip_index(a)) : S::open8(a);
}
template <class S> uint32_t io_chip_read16(uint32_t a) {
  return io_chip_reg(a) ? io_md_reg_fetch(io_chip_index(a)) * 0x101u : S::open16(a);
}
void io_chip_write8(uint32_t a, uint32_t data) {
  if ((a & 1) && io_chip_reg(a)) io_md_reg_store(io_chip_index(a), uint8_t(data));
}
void io_chip_write16(uint32_t a, uint32_t data) {
  if (io_chip_reg(a)) io_md_reg_store(io_chip_index(a), uint8_t(data));
}

inline uint32_t z80_bus_bit() { return z80_bus_state == Z80_BUS_GRANTED ? 0 : 1; }

// The Z80 reads 0xFF at A11100.
template <class S> uint32_t busreq_read8(uint32_t a) {
  if (!S::MAIN_CPU || (a & 1)) return S::open8(a);
  return (S::bus_fill() & 0xFE) | z80_bus_bit();
}
uint32_t busreq_read16(uint32_t) { return (bus68k_pc_word() & ~0x100u) | (z80_bus_bit() << 8); }
template <class S> void busreq_write8(uint32_t a, uint32_t data) {
  if (a & 1) return;
  z80_bus_request_store(S::clock(), data & 1);
  S::after_line_write();
}
void busreq_write16(uint32_t, uint32_t data) { z80_bus_request_store(cpu68k_main.clock, (data >> 8) & 1); }

template <class S> void reset_write8(uint32_t a, uint32_t data) {
  if (a & 1) return;
  z80_reset_line_store(S::clock(), data & 1);
  S::after_line_write();
}
void reset_write16(uint32_t, uint32_t data) { z80_reset_line_store(cpu68k_main.clock, (data >> 8) & 1); }

template <class S> uint32_t cart_regs_read8(uint32_t a) {
  return cart16.board.a130_read ? byte_of(cart16.board.a130_read(a), a) : S::open8(a);
}
template <class S> uint32_t cart_regs_read16(uint32_t a) {
  return cart16.board.a130_read ? cart16.board.a130_read(a) & 0xFFFF : S::open16(a);
}
void cart_regs_write8(uint32_t a, uint32_t data) {
  if (cart16.board.a130_write) cart16.board.a130_write(a, data & 0xFF);
}
void cart_regs_write16(uint32_t a, uint32_t data) {
  if (cart16.board.a130_write) cart16.board.a130_write(a, data & 0xFFFF);
}

void startup_lock_write16(uint32_t a, uint32_t data) {
  if (boot_rom_configured()) startup_lock_write(data & 0xFFFF, a & 3);
}

// With no boot ROM the status bit reads 1, so both sides then read their open bus.
template <class S> uint32_t bootrom_read8(uint32_t a) {
  if (boot_rom_configured() && (a & 1)) return (S::bus_fill() & 0xFE) | (bootrom_status_read() & 1);
  return S::open8(a);
}
void bootrom_write8(uint32_t a, uint32_t data) {
  if (boot_rom_configured() && (a & 1)) bootrom_switch_write(data & 1);
}

// The Mega CD's registers (block 0x20), for the 68000 only and only on the
// Mega CD; elsewhere they answer as absent hardware: open bus, writes dropped.
// The SVP's status registers (block 0x50) take the 68000's word accesses only.
template <class S> uint32_t mega_cd_read8(uint32_t a) {
  return machine_model == MODEL_MCD ? mcd_main_reg_read8(a) : S::open8(a);
}
template <class S> uint32_t mega_cd_read16(uint32_t a) {
  return machine_model == MODEL_MCD ? mcd_main_reg_read16(a) : S::open16(a);
}
void mega_cd_write8(uint32_t a, uint32_t data) {
  if (machine_model == MODEL_MCD) mcd_main_reg_write8(a, data);
}
void mega_cd_write16(uint32_t a, uint32_t data) {
  if (machine_model == MODEL_MCD) mcd_main_reg_write16(a, data);
}

template <class S> constexpr std::array<bus_area_row, 256> io_area_build() {
  std::array<bus_area_row, 256> rows{};
  for (bus_area_row& r : rows) r = halting_row<S>;
  rows[IO_CHIP] = {io_chip_read8<S>, io_chip_read16<S>, io_chip_write8, io_chip_write16};
  rows[IO_MEMORY_MODE] = quiet_row<S>;
  rows[IO_Z80_BUSREQ] = {busreq_read8<S>, busreq_read16, busreq_write8<S>, busreq_write16};
  rows[IO_Z80_RESET] = {S::open8, S::open16, reset_write8<S>, reset_write16};
  if (S::DECODES_BLOCK_13) rows[IO_NOTHING_13] = quiet_row<S>;
  if constexpr (S::MAIN_CPU) rows[IO_MEGA_CD] = {mega_cd_read8<S>, mega_cd_read16<S>, mega_cd_write8, mega_cd_write16};
  else rows[IO_MEGA_CD] = quiet_row<S>;
  rows[IO_CART_REGS] = {cart_regs_read8<S>, cart_regs_read16<S>, cart_regs_write8, cart_regs_write16};
  rows[IO_STARTUP_LOCK] = {S::open8, S::open16, ignore_write, startup_lock_write16};
  rows[IO_BOOTROM_SWITCH] = {bootrom_read8<S>, S::open16, bootrom_write8, ignore_write};
  rows[IO_NOTHING_44] = quiet_row<S>;
  rows[IO_SVP_STATUS] = {S::open8, svp_status_read16, ignore_write, svp_status_write16};
  return rows;
}

template <class S> constexpr std::array<bus_area_row, 256> io_area = io_area_build<S>();

// --- VDP and PSG ports -------------------------------------------------------------
// Only the low address byte is decoded (the 32-byte block repeats every 256),
// in rows of four bytes.

template <class S> uint32_t vdp_data_read8(uint32_t a) { return byte_of(vdp_data_read16_hook(), a); }
uint32_t vdp_data_read16(uint32_t) { return vdp_data_read16_hook() & 0xFFFF; }
void vdp_data_write8(uint32_t, uint32_t data) { vdp_data_write16_hook((data & 0xFF) * 0x101); }
void vdp_data_write16(uint32_t, uint32_t data) { vdp_data_write16_hook(data & 0xFFFF); }

template <class S> uint32_t vdp_ctrl_read8(uint32_t a) {
  const uint32_t s = vdp_status_read_main(S::clock());
  return (a & 1) ? (s & 0xFF) : ((S::bus_fill() & 0xFC) | ((s >> 8) & 3));
}
uint32_t vdp_ctrl_read16(uint32_t) {
  const uint32_t s = vdp_status_read_main(cpu68k_main.clock);
  return (bus68k_pc_word() & 0xFC00) | (s & 0x3FF);
}
void vdp_ctrl_write8(uint32_t, uint32_t data) { vdp_cmdport_write_main((data & 0xFF) * 0x101); }
void vdp_ctrl_write16(uint32_t, uint32_t data) { vdp_cmdport_write_main(data & 0xFFFF); }

template <class S> uint32_t vdp_hv_read8(uint32_t a) { return byte_of(vdp_beam_counter_read(S::clock()), a); }
uint32_t vdp_hv_read16(uint32_t) { return vdp_beam_counter_read(cpu68k_main.clock) & 0xFFFF; }

template <class S> void psg_write8(uint32_t a, uint32_t data) {
  if (a & 1) sn_port_byte(uint8_t(data), S::clock());
}
void psg_write16(uint32_t, uint32_t data) { sn_port_byte(uint8_t(data), cpu68k_main.clock); }

template <class S> constexpr std::array<bus_area_row, 64> vdp_ports_build() {
  std::array<bus_area_row, 64> rows{};
  for (bus_area_row& r : rows) r = halting_row<S>;
  rows[0x00 >> 2] = {vdp_data_read8<S>, vdp_data_read16, vdp_data_write8, vdp_data_write16};
  rows[0x04 >> 2] = {vdp_ctrl_read8<S>, vdp_ctrl_read16, vdp_ctrl_write8, vdp_ctrl_write16};
  for (uint32_t low : {0x08u, 0x0Cu}) rows[low >> 2] = {vdp_hv_read8<S>, vdp_hv_read16, S::halt_write, S::halt_write};
  for (uint32_t low : {0x10u, 0x14u}) rows[low >> 2] = {S::halt_read8, S::halt_read16, psg_write8<S>, psg_write16};
  for (uint32_t low : {0x18u, 0x1Cu}) rows[low >> 2] = quiet_row<S>;
  return rows;
}

template <class S> constexpr std::array<bus_area_row, 64> vdp_ports = vdp_ports_build<S>();

inline uint32_t vdp_port_row(uint32_t address) { return (address & 0xFF) >> 2; }

// --- The Z80's bank window ------------------------------------------------------------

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

// --- The handlers the maps hold ----------------------------------------------------------

uint32_t bus68k_z80area_read8(uint32_t address) { return z80_area_read8<side_68000>(address); }

uint32_t bus68k_z80area_read16(uint32_t address) {
  const uint32_t a = address & 0x7FFF;
  if (a >= 0x6000 && ((address >> 8) & 0xFF) != 0x7F) return 0xFFFF;
  return z80_area_read8<side_68000>(address) * 0x101;
}

void bus68k_z80area_write8(uint32_t address, uint32_t data) { z80_area_write8<side_68000>(address, data); }
void bus68k_z80area_write16(uint32_t address, uint32_t data) {
  z80_area_write8<side_68000>(address, (data >> 8) & 0xFF);
}

uint32_t z80md_mem_read(uint32_t address) {
  const uint32_t a = address & 0xFFFF;
  if (a < 0x8000) return z80_area_read8<side_z80_window>(a);
  return uint8_t(window_read(z80_bank_reg | (a & 0x7FFF)));
}

bool z80md_read_plain(uint32_t address) {
  const uint32_t a = address & 0xFFFF;
  if (a < 0x4000) return true;
  if (a < 0x8000) return false;
  return z80_window_map[(z80_bank_reg >> 16) & 0xFF].on_read8 == nullptr;
}

void z80md_mem_write(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0xFFFF;
  if (a < 0x8000) z80_area_write8<side_z80_window>(a, value);
  else window_write(z80_bank_reg | (a & 0x7FFF), value & 0xFF);
}

uint32_t bus68k_io_read8(uint32_t address) { return io_area<side_68000>[io_block(address)].read8(address); }
uint32_t bus68k_io_read16(uint32_t address) { return io_area<side_68000>[io_block(address)].read16(address); }
void bus68k_io_write8(uint32_t address, uint32_t data) {
  io_area<side_68000>[io_block(address)].write8(address, data & 0xFF);
}
void bus68k_io_write16(uint32_t address, uint32_t data) {
  io_area<side_68000>[io_block(address)].write16(address, data & 0xFFFF);
}
uint32_t z80win_io_read(uint32_t address) { return io_area<side_z80_window>[io_block(address)].read8(address); }
void z80win_io_write(uint32_t address, uint32_t value) {
  io_area<side_z80_window>[io_block(address)].write8(address, value & 0xFF);
}

uint32_t bus68k_vdp_read8(uint32_t address) { return vdp_ports<side_68000>[vdp_port_row(address)].read8(address); }
uint32_t bus68k_vdp_read16(uint32_t address) { return vdp_ports<side_68000>[vdp_port_row(address)].read16(address); }
void bus68k_vdp_write8(uint32_t address, uint32_t data) {
  vdp_ports<side_68000>[vdp_port_row(address)].write8(address, data & 0xFF);
}
void bus68k_vdp_write16(uint32_t address, uint32_t data) {
  vdp_ports<side_68000>[vdp_port_row(address)].write16(address, data & 0xFFFF);
}
uint32_t bus68k_read_steady_until(uint32_t address, uint32_t time) {
  const cpu68k_map_slot& s = cpu68k_main.map[(address >> 16) & 0xFF];
  const bool vdp_ports_mapped = s.on_read8 == bus68k_vdp_read8 && s.on_read16 == bus68k_vdp_read16;
  if (vdp_ports_mapped && vdp_port_row(address) == (0x04 >> 2)) return vdp_status_steady_until(time);
  return time;
}
uint32_t z80win_vdp_read(uint32_t address) { return vdp_ports<side_z80_window>[vdp_port_row(address)].read8(address); }
void z80win_vdp_write(uint32_t address, uint32_t value) {
  vdp_ports<side_z80_window>[vdp_port_row(address)].write8(address, value & 0xFF);
}
