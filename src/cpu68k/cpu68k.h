// Motorola 68000 interpreter: the record shared by both 68000 instances and the
// interface of the main CPU (cpu68k_main).
//
// Time: `clock` counts master clocks (7 per 68000 cycle for the main CPU) from
// the start of the current frame. A run call cpu68k_advance_to(t) executes whole
// instructions until `clock` >= t; the last instruction may pass t and the
// excess stays in `clock`. Outside a run call `clock` is the time the CPU has
// caught up to; bus handlers read it as the time stamp of the access and may
// move it forward (wait states). A handler that must end the slice sets
// `clock` := `slice_end`.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One 64 KB slot of the 24-bit bus. A missing handler means direct access to
// host_mem: 16-bit words in host order, so the byte at 68000 address x is
// host_mem[(x & 0xFFFF) ^ 1]. Handlers receive the address & 0xFFFFFF.
struct cpu68k_map_slot {
  uint8_t* host_mem;
  uint32_t (*on_read8)(uint32_t address);                // 0-0xFF
  uint32_t (*on_read16)(uint32_t address);               // 0-0xFFFF
  void (*on_write8)(uint32_t address, uint32_t value);   // value & 0xFF
  void (*on_write16)(uint32_t address, uint32_t value);  // value & 0xFFFF
};

// Condition codes are kept unevaluated: X = bit 8 of ccr_x, N = bit 7 of
// ccr_n, Z = (ccr_nz == 0), V = bit 7 of ccr_v, C = bit 8 of ccr_c.
struct cpu68k_state {
  cpu68k_map_slot map[256];  // slot = address bits 23-16
  uint32_t spin_pc;          // PC of the last read under poll watch
  uint32_t spin_until;       // clock deadline of that watch
  uint32_t spin_regs;        // watched register mask, bit 0 = second hit seen
  uint32_t clock;            // mclk since frame start
  uint32_t slice_end;        // target of the current run call
  uint32_t d[8];             // D0-D7; with a[] one 16-entry file (cpu68k_reg)
  uint32_t a[8];             // A0-A7, a[7] = the active stack pointer
  uint32_t pc;               // next word to fetch
  uint32_t stack_save[5];    // inactive SP: [0] USP while supervisor, [4] SSP while user
  uint32_t ir;               // current opcode word
  uint32_t sr_t;             // 0 or 0x8000
  uint32_t sr_s;             // 4 supervisor, 0 user
  uint32_t ccr_x, ccr_n, ccr_nz, ccr_v, ccr_c;
  uint32_t sr_mask;        // interrupt mask << 8
  uint32_t irq_level;      // pending level << 8, taken when > sr_mask
  uint32_t wait_state;     // 0 run, bit 0 STOP, bit 1 halted, other bits poll parking
  uint32_t fault_in_bit;   // I/N bit of the address-error status word (0 or 8)
  uint32_t fault_active;   // 1 while an address error (or reset) is processed
  uint32_t fault_enabled;  // address errors on odd word/long data accesses
  jmp_buf fault_jmp;       // address-error return point of the innermost run call
  uint32_t fault_addr;
  uint32_t fault_rw;  // 0x10 read, 0 write
  uint32_t fault_fc;  // function code of the faulting access
};
static_assert(std::is_trivially_copyable_v<cpu68k_state>);
static_assert(offsetof(cpu68k_state, a) == offsetof(cpu68k_state, d) + 8 * sizeof(uint32_t));

// Register file index 0-7 = D0-D7, 8-15 = A0-A7 (index-word decoding).
inline uint32_t& cpu68k_reg(cpu68k_state& s, uint32_t index) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(&s) + offsetof(cpu68k_state, d) +
                                      (index & 15) * sizeof(uint32_t));
}

using cpu68k_handler = void (*)();

extern cpu68k_state cpu68k_main;
extern uint32_t cpu68k_irq_delay_flag;  // set while cpu68k_raise_irq_late runs its extra instruction
extern cpu68k_handler cpu68k_dispatch[65536];
extern uint8_t cpu68k_base_clocks[65536];      // mclk, charged after the handler
extern uint16_t cpu68k_exception_clocks[256];  // mclk per exception vector

// Run loop: executes until clock >= target (absolute mclk within the frame).
void cpu68k_advance_to(uint32_t target);
// Interrupt inputs (level 0-7).
void cpu68k_store_irq_level(uint32_t level);
void cpu68k_raise_irq_late(uint32_t level);
void cpu68k_interrupt_enter(uint32_t level);
// The only way a whole SR is written; may swap stacks and take an interrupt.
void cpu68k_write_sr(uint32_t value);

// Registers by index: 0-7 D, 8-15 A, 16 PC, 17 SR, 18 SP, 19 USP, 20 SSP, 21 IR.
uint32_t cpu68k_peek_reg(uint32_t index);
void cpu68k_poke_reg(uint32_t index, uint32_t value);

// The reset exception (40 cycles; vectors from slot 0) and its extra-instruction flag cleared.
void cpu68k_restart();

// The register file in a save state: D0-D7, A0-A7 (A7 active), PC (u32),
// SR (u16), USP, SSP (u32 each), little-endian.
inline constexpr size_t CPU68K_REGISTERS_SNAPSHOT_SIZE = 16 * 4 + 4 + 2 + 4 + 4;
// Save-state block: the register file, then clock (mclk), irq_level, wait_state (u32 each).
inline constexpr size_t CPU68K_SNAPSHOT_SIZE = CPU68K_REGISTERS_SNAPSHOT_SIZE + 3 * 4;
size_t cpu68k_snapshot_write(uint8_t* dest);
// A clock at or past clock_limit reads as 0; parking: poll-parking bits of
// wait_state may stand (the Mega CD), else only STOP and halt.
size_t cpu68k_snapshot_read(const uint8_t* src, uint32_t clock_limit, bool parking);

// Data accesses with the odd-address check (fc = function code: sr_s | 1).
uint32_t cpu68k_read16_checked(uint32_t address, uint32_t fc);
uint32_t cpu68k_read32_checked(uint32_t address, uint32_t fc);
void cpu68k_write16_checked(uint32_t address, uint32_t value, uint32_t fc);
void cpu68k_write32_checked(uint32_t address, uint32_t value, uint32_t fc);
