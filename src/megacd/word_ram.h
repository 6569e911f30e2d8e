#pragma once
// Word RAM: 256 KB shared by the two 68000s, one block in the 2M layout, two
// 128 KB banks in the 1M layout, where the sub CPU also sees its bank as a dot
// image (one 4-bit pixel per address, writes through the priority mode) and
// the main CPU as a cell image (the bitmap rearranged into 8-pixel columns).
// The memory-mode write of the gate array installs the views.
#include <cstdint>

// Fills stamp.wram_cell_map and stamp.wram_prio_lut (once, at power-on).
void wram_build_tables();

// flags bit 2: 1 splits the 2M image into the banks (even words to bank 0, odd
// words to bank 1) and maps nothing; 0 merges them back and maps the 2M views.
void wram_set_layout(uint32_t flags);
// The 2M views alone, over the 2M image as it stands.
void wram_map_2m();
// The 1M views for the RET bit: RET 1 gives the main CPU bank 1 and the sub
// CPU bank 0, RET 0 the reverse.
void wram_map_1m(uint32_t ret);

// CD controller DMA workers (count 16-bit words from its buffer RAM).
void wram_dma_bank0(uint32_t count);
void wram_dma_bank1(uint32_t count);
void wram_dma_whole(uint32_t count);

uint32_t wram_dot_rd8_b0(uint32_t address);
uint32_t wram_dot_rd8_b1(uint32_t address);
uint32_t wram_dot_rd16_b0(uint32_t address);
uint32_t wram_dot_rd16_b1(uint32_t address);
void wram_dot_wr8_b0(uint32_t address, uint32_t value);
void wram_dot_wr8_b1(uint32_t address, uint32_t value);
void wram_dot_wr16_b0(uint32_t address, uint32_t value);
void wram_dot_wr16_b1(uint32_t address, uint32_t value);
uint32_t wram_cell_rd8_b0(uint32_t address);
uint32_t wram_cell_rd8_b1(uint32_t address);
uint32_t wram_cell_rd16_b0(uint32_t address);
uint32_t wram_cell_rd16_b1(uint32_t address);
void wram_cell_wr8_b0(uint32_t address, uint32_t value);
void wram_cell_wr8_b1(uint32_t address, uint32_t value);
void wram_cell_wr16_b0(uint32_t address, uint32_t value);
void wram_cell_wr16_b1(uint32_t address, uint32_t value);
