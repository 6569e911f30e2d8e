#pragma once
// The gate array seen from the sub CPU (slot 0xFF: PCM window below FF8000,
// the 512 registers from FF8000, mirrored every 512 bytes), the other handlers
// of the sub map, and the slot helpers the unit's set-up, the memory-mode
// handshake and the state reader share.
#include <cstdint>

#include "console/z80_bus.h"

using mcd_read_fn = uint32_t (*)(uint32_t address);
using mcd_write_fn = void (*)(uint32_t address, uint32_t value);

// Host memory of slots that have none: fetches and stack traffic of a CPU
// whose PC or SP strays there read 0xFF bytes and write into this sink.
extern uint8_t mcd_open_page[0x10000];

inline uint8_t* mcd_bytes(uint16_t* words) { return reinterpret_cast<uint8_t*>(words); }

// Main slot b + i (b = mcd_boot_slot) and its Z80-window entry.
void mcd_main_slot(uint32_t slot, uint8_t* mem, mcd_read_fn r8, mcd_read_fn r16, mcd_write_fn w8, mcd_write_fn w16,
                   z80win_read_fn zr, z80win_write_fn zw);
void mcd_sub_slot(uint32_t slot, uint8_t* mem, mcd_read_fn r8, mcd_read_fn r16, mcd_write_fn w8, mcd_write_fn w16);
// Main slots b + 2 and b + 3: PRG-RAM bank n (0-3).
void mcd_prg_window(uint32_t bank);

uint32_t subio_rd8(uint32_t address);
uint32_t subio_rd16(uint32_t address);
void subio_wr8(uint32_t address, uint32_t value);
void subio_wr16(uint32_t address, uint32_t value);
uint32_t bram_rd8(uint32_t address);
uint32_t bram_rd16(uint32_t address);
void bram_wr8(uint32_t address, uint32_t value);
void bram_wr16(uint32_t address, uint32_t value);
uint32_t subbus_openbus_rd8(uint32_t address);
uint32_t subbus_openbus_rd16(uint32_t address);
void prgram_guard_wr8(uint32_t address, uint32_t value);
void prgram_guard_wr16(uint32_t address, uint32_t value);
// The sub CPU brought up to the main CPU's time, unless it waits or is the one
// running.
void mcd_sub_catch_up();

// CD controller DMA worker for the PRG-RAM destination.
void prgram_dma_words(uint32_t count);
