#pragma once
// CD data controller (a Sanyo LC8951 as the Mega CD uses it): sector buffer,
// host data port and DMA into PCM wave RAM, PRG-RAM and word RAM. Its record
// lives in mcd_unit; lc8951 names it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr uint32_t LC8951_RING_SIZE = 0x4000;   // buffer RAM ring, 16 KB
inline constexpr uint32_t LC8951_SECTOR_SPILL = 2352;  // catches a sector stored across the ring's end

// A DMA worker copies count 16-bit words from buffer RAM at dac and advances
// dac and the gate array's DMA address by its own unit.
using lc8951_dma_fn = void (*)(uint32_t count);

struct lc8951_record {
  uint8_t ifstat;  // active-low: bit 1 DTEN, bit 3 DTBSY, bit 5 DECI, bit 6 DTEI
  uint8_t ifctrl;  // bit 1 DOUTEN, bit 5 DECIEN, bit 6 DTEIEN
  uint16_t dbc;    // bytes still to transfer minus 1
  uint16_t dac;    // buffer address of the next transfer
  uint16_t pt;     // header of the last stored sector
  uint16_t wa;     // write address
  uint8_t ctrl0;
  uint8_t ctrl1;
  uint8_t head[2][4];  // row 0 header of the last decoded sector, row 1 subheader
  uint8_t stat[4];
  uint32_t reserved;
  lc8951_dma_fn dma_worker;                                    // bound by DTTRG, or none
  uint8_t buffer_ram[LC8951_RING_SIZE + LC8951_SECTOR_SPILL];  // the disc's byte order
};
static_assert(std::is_trivially_copyable_v<lc8951_record>);

extern lc8951_record& lc8951;

// Save-state block: the registers (12 bytes), the header, subheader and status
// rows (12), two spare words (8), the buffer RAM and the DMA target byte.
inline constexpr size_t LC8951_SNAPSHOT_SIZE = 12 + 12 + 8 + sizeof(lc8951_record::buffer_ram) + 1;

void lc8951_clear();
void lc8951_reg_store(uint8_t value);
uint8_t lc8951_reg_fetch();
uint16_t lc8951_host_word();  // 0xFFFF while no host transfer is active
void lc8951_dma_chunk();      // once per line while a worker is bound
int lc8951_sector_in(const uint8_t* header);
size_t lc8951_snapshot_write(uint8_t* dest);
size_t lc8951_snapshot_read(const uint8_t* src);

// Byte register 0x04 (CDC mode): bits 0-2 destination, bit 6 DSR, bit 7 EDT.
inline constexpr uint32_t MCD_REG_CDC_MODE = 0x04;
inline constexpr uint32_t MCD_REG_CDC_INDEX = 0x05;

// DMA workers of the destinations: PCM wave RAM (rf5c164.h), PRG-RAM and word RAM.
void prgram_dma_words(uint32_t count);
void wram_dma_bank0(uint32_t count);
void wram_dma_bank1(uint32_t count);
void wram_dma_whole(uint32_t count);
