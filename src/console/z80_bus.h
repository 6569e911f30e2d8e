#pragma once
// The Mega Drive's sound Z80 as seen from the bus: its two control lines driven
// by the 68000 (bus request at A11100, reset at A11200), its own memory map, the
// bank register placing its 32 KB window onto the 68000 bus, and the window table.
//
// z80_bus_state: bit 0 = reset line released, bit 1 = 68000 requests the bus.
//   0 held in reset, bus free        Z80 stopped   slot 0xA0 open bus
//   1 running                        Z80 runs      slot 0xA0 open bus
//   2 held in reset, bus requested   Z80 stopped   slot 0xA0 open bus
//   3 bus granted to the 68000       Z80 stopped   slot 0xA0 Z80-area handlers
// The Z80 is stopped at the time of the write that stops it (it is run up to
// that time first) and starts at the time of the write that lets it run.

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t Z80_BUS_RESET_RELEASED = 0x01;
inline constexpr uint8_t Z80_BUS_REQUESTED = 0x02;
inline constexpr uint8_t Z80_BUS_GRANTED = 0x03;

using z80win_read_fn = uint32_t (*)(uint32_t address);
using z80win_write_fn = void (*)(uint32_t address, uint32_t value);

// One entry per 68000 slot (address bits 23-16), parallel to cpu68k_main.map.
// A missing on_read8 reads the byte at host offset (address ^ 1) & 0xFFFF of
// that 68000 slot's host_mem; a missing on_write8 stores there. Every code that
// changes the byte handlers of a 68000 slot sets the matching entry in the
// same step.
struct z80_window_slot {
  z80win_read_fn on_read8;
  z80win_write_fn on_write8;
};

extern z80_window_slot z80_window_map[256];
extern uint8_t z80_bus_state;
extern uint32_t z80_bank_reg;  // 68000 address of the window: bits 23-15, rest 0
extern uint8_t z80_ram[0x2000];

// Console reset: the Z80 held in reset with its bus free, the window at 0,
// slot 0xA0 closed.
void z80_bus_restart();

// Z80 RAM (8 KB), z80_bus_state (u8), z80_bank_reg (u32); the reader masks
// both and opens or closes slot 0xA0 by the state. Both return the size.
inline constexpr size_t Z80_BUS_SNAPSHOT_SIZE = 0x2000 + 1 + 4;
size_t z80_bus_snapshot_write(uint8_t* dest);
size_t z80_bus_snapshot_read(const uint8_t* src);

// Control lines; time is the writer's clock (mclk), bit the line's new level.
void z80_bus_request_store(uint32_t time, uint32_t bit);
void z80_reset_line_store(uint32_t time, uint32_t bit);

// Slot 0xA0 of the 68000 map: the Z80-area handlers while the bus is granted,
// open bus reads and ignored writes otherwise.
void z80_area_open();
void z80_area_close();

// Default interrupt acknowledge: the data bus reads 0xFF in modes 0 and 2.
uint32_t z80_irq_ack_default();

// Z80 data accesses in Mega Drive mode.
uint32_t z80md_mem_read(uint32_t address);
void z80md_mem_write(uint32_t address, uint32_t value);
// Plain reads for z80_read_plain: Z80 RAM, and the window onto 68000 memory
// without a handler.
bool z80md_read_plain(uint32_t address);

// Window handlers.
uint32_t z80win_halting_read(uint32_t address);
void z80win_halting_write(uint32_t address, uint32_t value);
uint32_t z80win_io_read(uint32_t address);
void z80win_io_write(uint32_t address, uint32_t value);
uint32_t z80win_vdp_read(uint32_t address);
void z80win_vdp_write(uint32_t address, uint32_t value);
