#pragma once
// The console's share of the main 68000's memory map: the shared open-bus,
// halting, 0xFF and do-nothing handlers, the 68000's view of the Z80 area, the
// I/O area (A10000-A1FFFF), the VDP and PSG ports and the Pico's I/O block.
// The areas the Z80 reaches too are decoded once, in bus_areas.cpp.
//
// Every handler receives the 24-bit address and decodes only the bits its area
// needs, so a decoded block repeats through its slot. Accesses to chips are
// stamped with cpu68k_main.clock.

#include <cstdint>
#include <cstring>

#include "cpu68k/cpu68k.h"

// The word the 68000 will fetch next (at pc): what an open bus shows.
inline uint32_t bus68k_pc_word() {
  const uint32_t pc = cpu68k_main.pc;
  const uint8_t* mem = cpu68k_main.map[(pc >> 16) & 0xFF].host_mem;
  uint16_t w;
  std::memcpy(&w, mem + (pc & 0xFFFE), 2);
  return w;
}

// Open bus: the word the 68000 will fetch next (at pc); a byte read takes the
// half with the address's parity.
uint32_t bus68k_openbus_read8(uint32_t address);
uint32_t bus68k_openbus_read16(uint32_t address);
// Halting: unless user_settings.never_lockup, the 68000 halts (wait_state
// bit 1, run ended) until the next console reset; reads then give open bus.
uint32_t bus68k_halting_read8(uint32_t address);
uint32_t bus68k_halting_read16(uint32_t address);
void bus68k_halting_write(uint32_t address, uint32_t data);
uint32_t bus_read_ff(uint32_t address);
// Ignored writes everywhere in the system.
void empty_handler(uint32_t address, uint32_t data);

// Slot 0xA0 while the 68000 holds the Z80's bus.
uint32_t bus68k_z80area_read8(uint32_t address);
uint32_t bus68k_z80area_read16(uint32_t address);
void bus68k_z80area_write8(uint32_t address, uint32_t data);
void bus68k_z80area_write16(uint32_t address, uint32_t data);

// Slot 0xA1 on the Mega Drive and Mega CD.
uint32_t bus68k_io_read8(uint32_t address);
uint32_t bus68k_io_read16(uint32_t address);
void bus68k_io_write8(uint32_t address, uint32_t data);
void bus68k_io_write16(uint32_t address, uint32_t data);

// Slots 0xC0, 0xC8, 0xD0, 0xD8.
uint32_t bus68k_vdp_read8(uint32_t address);
uint32_t bus68k_vdp_read16(uint32_t address);
void bus68k_vdp_write8(uint32_t address, uint32_t data);
void bus68k_vdp_write16(uint32_t address, uint32_t data);

// Until when reads of address stay steady for the main CPU's idle loops (see
// read_steady_until in cpu68k_kernel.h): the VDP status; time for anything else.
uint32_t bus68k_read_steady_until(uint32_t address, uint32_t time);

// Slot 0x80 on the Pico.
uint32_t pico_io_read8(uint32_t address);
uint32_t pico_io_read16(uint32_t address);
extern uint8_t pico_page;  // storybook page, 0-7

// Start-up lock (A14000-A14003) and boot-ROM switch (A14101). Both stay
// inactive unless user_settings.boot_rom_mode bit 0 is set, which nothing does.
extern uint8_t startup_lock[4];
void startup_lock_write(uint32_t word, uint32_t index);
void bootrom_switch_write(uint32_t bit);
uint8_t bootrom_status_read();

// The VDP port handlers in the four VDP slots, with their window entries.
void bus68k_map_vdp_ports();

// Fills the memory maps of machine_model (first the Z80 set-up, then the
// console's slots, then the cartridge area).
void console_build_maps();
