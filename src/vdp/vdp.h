// Video display processor: memories, registers, port state, FIFO timing, DMA,
// status, HV counter and interrupt latches.
//
// Time: the VDP has no clock of its own. Every entry point takes the time of
// the CPU that caused it, in mclk counted from the start of the current frame
// (68000-side paths cpu68k_main.clock, Z80-side paths z80_unit.clock). The line
// of a time t is t / 3420 - 1 (the first 3420 mclk of a frame belong to the
// previous frame's last line) and its position in the line is t % 3420.
#pragma once

#include <array>
#include <cstdint>

// Registers and the bits the control side acts on.
enum : uint32_t {
  VDP_REG_MODE1 = 0,
  VDP_REG_MODE2 = 1,
  VDP_REG_PLANE_A = 2,
  VDP_REG_WINDOW = 3,
  VDP_REG_PLANE_B = 4,
  VDP_REG_SAT = 5,
  VDP_REG_BACKDROP = 7,
  VDP_REG_HSCROLL_M4 = 8,
  VDP_REG_VSCROLL_M4 = 9,
  VDP_REG_LINE_COUNTER = 10,
  VDP_REG_MODE3 = 11,
  VDP_REG_MODE4 = 12,
  VDP_REG_HSCROLL = 13,
  VDP_REG_AUTO_INC = 15,
  VDP_REG_PLANE_SIZE = 16,
  VDP_REG_WINDOW_H = 17,
  VDP_REG_DMA_LEN_LO = 19,
  VDP_REG_DMA_LEN_HI = 20,
  VDP_REG_DMA_SRC_LO = 21,
  VDP_REG_DMA_SRC_MID = 22,
  VDP_REG_DMA_SRC_HI = 23,
};

enum : uint32_t {
  VDP_MODE1_HINT_ON = 0x10,
  VDP_MODE1_M4 = 0x04,  // Mode 5: full colour; 8-bit VDPs: M4
  VDP_MODE1_HV_LATCH = 0x02,
  VDP_MODE2_SMS_16K = 0x80,
  VDP_MODE2_DISPLAY_ON = 0x40,
  VDP_MODE2_VINT_ON = 0x20,
  VDP_MODE2_DMA_ON = 0x10,  // 8-bit VDPs: M1
  VDP_MODE2_V30 = 0x08,     // 8-bit VDPs: M3
  VDP_MODE2_MODE5 = 0x04,
  VDP_MODE3_COLUMN_VSCROLL = 0x04,
  VDP_MODE4_SHADOW = 0x08,
  VDP_MODE4_H40 = 0x01,
};

enum : uint16_t {
  VDP_STATUS_FIFO_EMPTY = 0x200,
  VDP_STATUS_FIFO_FULL = 0x100,
  VDP_STATUS_VINT = 0x80,
  VDP_STATUS_OVERFLOW = 0x40,
  VDP_STATUS_COLLISION = 0x20,
  VDP_STATUS_ODD_FIELD = 0x10,
  VDP_STATUS_VBLANK = 0x08,
  VDP_STATUS_HBLANK = 0x04,
  VDP_STATUS_DMA_BUSY = 0x02,
  VDP_STATUS_PAL = 0x01,
};

constexpr uint32_t VDP_LINE_MCLK = 3420;
constexpr uint32_t VDP_EARLY_LINE_MCLK = 860;  // writes up to here still reach the line being shown
constexpr uint32_t VDP_HBLANK_END_MCLK = 588;  // the status reads H-blank before this point of a line

// Memories. VRAM is held as 32,768 host-order 16-bit words: the byte the 68000
// sees at Mode 5 address a lives at host offset a ^ 1.
extern uint8_t vdp_vram[65536];
extern uint16_t vdp_cram[64];
extern uint16_t vdp_vsram[64];
extern uint8_t vdp_sat_cache[1024];  // same host-order word layout as VRAM
// Counts the writes of vdp_sat_cache: every writer adds one, so that the
// sprite walk made from it is made again only after a change.
extern uint32_t vdp_sat_serial;
extern uint8_t vdp_regs[32];

extern uint16_t vdp_status;

// Control and data port state, shared by every mode.
extern uint16_t vdp_addr;
extern uint16_t vdp_addr_latch;
extern uint8_t vdp_code;
extern uint8_t vdp_ctrl_pending;
extern uint16_t vdp_fifo[4];  // entry 0 is also the 8-bit read buffer
extern uint32_t vdp_fifo_index;

// FIFO timing.
extern int32_t vdp_fifo_count;        // entries outstanding, 0-4
extern uint32_t vdp_fifo_slots_used;  // access slots consumed since the frame start
extern uint32_t vdp_fifo_next_slot;   // mclk of the next slot that frees an entry
extern uint32_t vdp_fifo_shift;       // 1: an entry takes two slots (VRAM)

// DMA.
extern uint32_t vdp_dma_remaining;  // units still to move; 0 = none
extern uint16_t vdp_dma_source;     // source word address bits 1-16, or VRAM byte address of a copy
extern uint8_t vdp_dma_kind;        // 0 bus->CRAM/VSRAM, 1 bus->VRAM, 2 fill, 3 copy
extern uint32_t vdp_dma_end_clock;  // mclk at which a fill/copy portion ends
extern uint32_t vdp_fill_armed;
extern int32_t vdp_queued_ctrl;  // held control word, -1 = none; Game Gear CRAM low-byte latch

// Interrupt latches: equal to the enable bits of registers 0 and 1.
extern uint8_t vdp_hint_latched;  // 0x10 or 0
extern uint8_t vdp_vint_latched;  // 0x20 or 0

// Beam state.
extern uint32_t vdp_hv_latch;  // 0 = not latched; else (V << 8) | H with bit 16 or 17
extern const uint8_t* vdp_hcount_table;
extern const std::array<uint8_t, 3420> vdp_hcount_h32;
extern const std::array<uint8_t, 3420> vdp_hcount_h40;
extern uint16_t vdp_vjump;
extern const uint16_t vdp_vjump_table[8];
extern uint8_t vdp_odd_field;
extern uint8_t vdp_interlace;
extern uint8_t vdp_im2;
extern uint16_t vdp_mode4_vscroll;

// Values derived from the registers for the renderer.
extern uint16_t vdp_plane_a_base;
extern uint16_t vdp_plane_b_base;
extern uint16_t vdp_window_base;
extern uint16_t vdp_sat_base;
extern uint16_t vdp_hscroll_base;
extern uint16_t vdp_sat_addr_mask;
extern uint16_t vdp_sat_index_mask;
extern uint8_t vdp_hscroll_mask;
extern uint8_t vdp_plane_width_shift;
extern uint8_t vdp_plane_col_mask;
extern uint16_t vdp_plane_row_mask;
extern uint8_t vdp_border_index;

extern const uint16_t vdp_fifo_slots_h32[18];
extern const uint16_t vdp_fifo_slots_h40[20];
extern const uint8_t vdp_dma_rates[4];

// Hooks. The two interrupt outputs are installed by machine set-up; the data
// port hooks follow the VDP mode.
using vdp_irq_fn = void (*)(uint32_t level);
extern vdp_irq_fn vdp_irq_level_hook;
extern vdp_irq_fn vdp_irq_raise_hook;
extern void (*vdp_data_write16_hook)(uint32_t word);
extern uint32_t (*vdp_data_read16_hook)();
extern void (*vdp_data_write8_hook)(uint32_t byte);
extern uint8_t (*vdp_data_read8_hook)();

// Mode 5 renderers for the registers and the interlace state. shadow_allowed
// false: the Master System cartridge on the Mega Drive keeps the sprite
// renderer without shadow/highlight.
void vdp_select_mode5_bg();
void vdp_select_mode5_sprites(bool shadow_allowed = true);

// The 8-bit picture-mode bits: M1 and M3 (register 1 bits 4 and 3), M2 and M4
// (register 0 bits 1 and 2).
uint32_t vdp_sms_mode_bits();
// Active lines of a picture mode: Mode 4 by its mode bits (224 and 240 exist
// only on the later VDPs), Mode 5 by register 1's V30 bit.
int32_t vdp_mode4_height(uint32_t mode);
int32_t vdp_mode5_height(uint32_t reg1);

// Reset for the current machine_model.
void vdp_restart();

// Control port.
void vdp_cmdport_write_main(uint32_t word);
void vdp_cmdport_write_8bit_mode5(uint32_t byte);
void vdp_cmdport_write_sms(uint32_t byte);
void vdp_cmdport_write_tms(uint32_t byte);

// Register file.
void vdp_register_store(uint32_t value, uint32_t reg, uint32_t time);

// Data ports.
void vdp_fifo_drain(uint32_t time);
void vdp_fifo_push_word(uint32_t word);
void vdp_dataport_write16_mode4(uint32_t word);
void vdp_dataport_write16_mode5(uint32_t word);
uint32_t vdp_dataport_read16_mode4();
uint32_t vdp_dataport_read16_mode5();
void vdp_dataport_write8_mode4(uint32_t byte);
void vdp_dataport_write8_mode5(uint32_t byte);
void vdp_dataport_write8_sms(uint32_t byte);
void vdp_dataport_write8_gg(uint32_t byte);
void vdp_dataport_write8_tms(uint32_t byte);
uint8_t vdp_dataport_read8_mode4();
uint8_t vdp_dataport_read8_mode5();

// DMA: runs a pending DMA from time to the end of the line (or frame in
// vertical blanking).
void vdp_dma_step(uint32_t time);

// Status, HV counter, interrupt acknowledge.
uint16_t vdp_status_read_main(uint32_t time);
// Main-CPU status reads at any time in [time, result) return what one at time
// returns, and after the first of them the others change nothing; result <=
// time when no such span starts at time (FIFO entries still to retire,
// collision or overflow bits still to clear).
uint32_t vdp_status_steady_until(uint32_t time);
uint8_t vdp_status_read_8bit(uint32_t time);
uint16_t vdp_beam_counter_read(uint32_t time);
int vdp_irq_acknowledge(uint32_t level);

// Save-state block: the memories and registers; the port (address, latch,
// code, pending flag, status); the fill flag, FIFO index and FIFO (one 16-bit
// field in the older layout, version digit '4' or lower); the interrupt
// latches, DMA state and queued control word. 66,885 bytes, 66,871 older.
constexpr uint32_t VDP_SNAPSHOT_PORT_END =
    sizeof vdp_sat_cache + sizeof vdp_vram + sizeof vdp_cram + sizeof vdp_vsram + sizeof vdp_regs + 2 + 2 + 1 + 1 + 2;
constexpr uint32_t VDP_SNAPSHOT_TAIL = 1 + 1 + 4 + 1 + 2 + 4;
constexpr uint32_t VDP_SNAPSHOT_SIZE = VDP_SNAPSHOT_PORT_END + 4 + 4 + sizeof vdp_fifo + VDP_SNAPSHOT_TAIL;
constexpr uint32_t VDP_SNAPSHOT_SIZE_OLD = VDP_SNAPSHOT_PORT_END + 2 + VDP_SNAPSHOT_TAIL;
uint32_t vdp_snapshot_write(uint8_t* dst);
uint32_t vdp_snapshot_read(const uint8_t* src, uint8_t version_digit);
