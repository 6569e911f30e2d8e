#pragma once
// The SVP of the one cartridge that carries it: an SSP1601 DSP with 1 KB of
// internal RAM, its program copied from the cartridge ROM, and 128 KB of DRAM
// that the 68000 reads back directly or through two cell views.
//
// The 68000 side: A15000/A15002 (XST, the communication register) and A15004
// (PM0, the status register) as word accesses; DRAM at 300000-31FFFF (word
// writes release the DSP's PM4 waits); cell views at 390000 and 3A0000.
//
// A slice runs at most 800 budget units, one per instruction and one more per
// taken call, taken branch and write to PC; it ends early once the DSP waits
// on one of the game's three idle loops (ssp_status bits 12-15).

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The SVP area of the cartridge storage. Words are 16-bit in host order.
inline constexpr uint32_t SVP_PROGRAM_WORDS = 0x10000;  // 0x000-0x3FF internal RAM, the rest ROM
inline constexpr uint32_t SVP_IRAM_WORDS = 0x400;
inline constexpr uint32_t SVP_DRAM_WORDS = 0x10000;
inline constexpr uint32_t SVP_STATE_BYTES = 0x500;
struct svp_block {
  uint8_t program[SVP_PROGRAM_WORDS * 2];
  uint8_t dram[SVP_DRAM_WORDS * 2];
  uint8_t state_area[SVP_STATE_BYTES];  // where the state lies in the save-state block
};
static_assert(sizeof(svp_block) == 0x40500);

// The cartridge's SVP block, or none.
extern svp_block* svp_attached;

// ssp_status bits.
inline constexpr uint32_t SSP_PMC_HALF = 0x0001;      // PMC: address phase done
inline constexpr uint32_t SSP_PMC_COMPLETE = 0x0002;  // PMC: address and mode written
inline constexpr uint32_t SSP_WAIT_PM0 = 0x2000;      // idle on PM0 until the 68000 writes XST
inline constexpr uint32_t SSP_WAIT_PM4_A = 0x4000;    // idle on PM4 until DRAM 30FE06 is written
inline constexpr uint32_t SSP_WAIT_PM4_B = 0x8000;    // idle on PM4 until DRAM 30FE08 is written
inline constexpr uint32_t SSP_WAITS = 0xF000;

// The DSP's registers and memories besides program memory and DRAM. 16-bit
// registers hold their value as such here; the save state keeps them in the
// upper half of its 32-bit slots.
struct ssp_record {
  uint16_t ram[512];  // RAM0 (words 0-255) and RAM1 (256-511)
  uint32_t r0;        // register 0; reads give the upper half (0xFFFF after reset)
  uint16_t x, y;
  uint32_t a;  // accumulator, AH:AL
  uint16_t st;
  uint16_t stack_ptr;  // 0-6
  uint16_t pc;
  uint32_t p;      // X x Y x 2
  uint16_t pm[5];  // PM0, PM1, PM2, XST, PM4 as plain registers
  uint32_t pmc;    // address in the lower half, mode in the upper
  uint8_t ptr[8];  // r0-r7
  uint16_t stack[6];
  uint32_t pm_read[6];  // programmable-memory slots {address, mode << 16}; 0-4 used
  uint32_t pm_write[6];
  uint32_t status;  // ssp_status
};
static_assert(std::is_trivially_copyable_v<ssp_record>);
extern ssp_record ssp_state;

// ST bits.
inline constexpr uint16_t SSP_ST_MODULO = 0x0007;
inline constexpr uint16_t SSP_ST_PM_ENABLE = 0x0060;
inline constexpr uint16_t SSP_ST_Z = 0x2000;
inline constexpr uint16_t SSP_ST_N = 0x8000;

// Runs the DSP for one slice of its instruction budget.
void ssp_exec_slice();
// The same slice through the portable dispatch, which the threaded one of
// GNU compilers is tested against.
void ssp_exec_slice_switched();
// The SVP's part of the console reset: program ROM refreshed from the
// cartridge (internal RAM kept), PC 0x0400, ST, stack pointer and status 0.
void ssp_restart();

// 68000 views (map-slot signatures).
void svp_dram_store16(uint32_t address, uint32_t data);
uint32_t svp_cell_view1_fetch16(uint32_t address);
uint32_t svp_cell_view2_fetch16(uint32_t address);
// The status block A150xx (word accesses); open bus / ignored without an SVP
// or at other offsets.
uint32_t svp_status_read16(uint32_t address);
void svp_status_write16(uint32_t address, uint32_t data);

// The SVP areas of the cartridge's save-state block: internal RAM (2048
// bytes), DRAM (131,072) and the DSP state (1280), words little-endian.
inline constexpr size_t SVP_SNAPSHOT_SIZE = SVP_IRAM_WORDS * 2 + SVP_DRAM_WORDS * 2 + SVP_STATE_BYTES;
size_t svp_snapshot_write(uint8_t* dst);
size_t svp_snapshot_read(const uint8_t* src);
