// The 68000 interpreter kernel, written once for both 68000 instances: data
// access, effective addresses, condition codes, exceptions and the run loop.
// Everything is a template on an instance's traits T:
//   static constexpr cpu68k_state& cpu          the record (static storage)
//   static constexpr cpu68k_handler* dispatch   65,536 opcode handlers
//   static constexpr uint8_t* base_clocks       base cost per opcode, clock units
//   static constexpr uint16_t* exception_clocks cost per exception vector
//   static constexpr uint32_t cycle             clock units per 68000 cycle
//   static constexpr bool address_errors        odd word/long data accesses fault,
//                                               plus the fault bookkeeping fields
//   static constexpr bool tas_writes_back       TAS stores its operand | 0x80
//   static void irq_acknowledge(uint32_t level) interrupt entry, after the new mask
//   static bool instruction_in_handler()        an instruction runs from inside
//                                               another's handler, not the run loop
//   static uint32_t read_steady_until(uint32_t address, uint32_t time)
//                                               reads of a handler's address at any
//                                               time in [time, result) return what
//                                               one at time returns, and after the
//                                               first change nothing (result <= time:
//                                               no such span)
// Handler frames must hold no objects with destructors: an address error leaves
// a handler by longjmp.
#pragma once

#include <csetjmp>
#include <cstring>
#include <type_traits>

#include "cpu68k/cpu68k.h"

enum : int {
  CPU68K_DN,
  CPU68K_AN,
  CPU68K_AI,
  CPU68K_PI,
  CPU68K_PD,
  CPU68K_DI,
  CPU68K_IX,
  CPU68K_AW,
  CPU68K_AL,
  CPU68K_PCDI,
  CPU68K_PCIX,
  CPU68K_IMM,
  CPU68K_PI7,
  CPU68K_PD7,  // byte (A7)+ and -(A7): A7 steps by 2
};

// Run calls active on this instance; address errors exist only inside one.
template <class T> inline constinit uint32_t cpu68k_run_depth = 0;

// ---- host memory -----------------------------------------------------------
// A word at offset 0xFFFF of a slot wraps to offset 0 of the same slot, so no
// access ever leaves the slot's 64 KB.
inline uint32_t cpu68k_host_read16(const uint8_t* m, uint32_t off) {
  if (off == 0xFFFF) [[unlikely]]
    return m[0xFFFF] | (uint32_t(m[0]) << 8);
  uint16_t w;
  std::memcpy(&w, m + off, 2);
  return w;
}
inline void cpu68k_host_write16(uint8_t* m, uint32_t off, uint32_t v) {
  if (off == 0xFFFF) [[unlikely]] {
    m[0xFFFF] = uint8_t(v);
    m[0] = uint8_t(v >> 8);
    return;
  }
  uint16_t w = uint16_t(v);
  std::memcpy(m + off, &w, 2);
}

template <class T> inline cpu68k_map_slot& cpu68k_slot(uint32_t a) { return T::cpu.map[(a >> 16) & 0xFF]; }

// Straight to memory: fetches, immediates, PC-relative operands, stack frames.
template <class T> inline uint32_t cpu68k_direct_read8(uint32_t a) {
  return cpu68k_slot<T>(a).host_mem[(a & 0xFFFF) ^ 1];
}
template <class T> inline uint32_t cpu68k_direct_read16(uint32_t a) {
  return cpu68k_host_read16(cpu68k_slot<T>(a).host_mem, a & 0xFFFF);
}
template <class T> inline uint32_t cpu68k_direct_read32(uint32_t a) {
  uint32_t hi = cpu68k_direct_read16<T>(a);
  return (hi << 16) | cpu68k_direct_read16<T>(a + 2);
}
template <class T> inline void cpu68k_direct_write16(uint32_t a, uint32_t v) {
  cpu68k_host_write16(cpu68k_slot<T>(a).host_mem, a & 0xFFFF, v);
}
template <class T> inline void cpu68k_direct_write32(uint32_t a, uint32_t v) {
  cpu68k_direct_write16<T>(a, v >> 16);
  cpu68k_direct_write16<T>(a + 2, v);
}
template <class T> inline uint32_t cpu68k_fetch16() {
  uint32_t w = cpu68k_direct_read16<T>(T::cpu.pc);
  T::cpu.pc += 2;
  return w;
}
template <class T> inline uint32_t cpu68k_fetch32() {
  uint32_t hi = cpu68k_fetch16<T>();
  return (hi << 16) | cpu68k_fetch16<T>();
}
template <class T> inline void cpu68k_push32(uint32_t v) {
  T::cpu.a[7] -= 4;
  cpu68k_direct_write32<T>(T::cpu.a[7], v);
}
template <class T> inline void cpu68k_push16(uint32_t v) {
  T::cpu.a[7] -= 2;
  cpu68k_direct_write16<T>(T::cpu.a[7], v);
}
template <class T> inline uint32_t cpu68k_pop16() {
  uint32_t v = cpu68k_direct_read16<T>(T::cpu.a[7]);
  T::cpu.a[7] += 2;
  return v;
}
template <class T> inline uint32_t cpu68k_pop32() {
  uint32_t v = cpu68k_direct_read32<T>(T::cpu.a[7]);
  T::cpu.a[7] += 4;
  return v;
}

// ---- data accesses through the map -----------------------------------------
template <class T> inline uint32_t cpu68k_read8(uint32_t a) {
  cpu68k_map_slot& s = cpu68k_slot<T>(a);
  if (s.on_read8) return s.on_read8(a & 0xFFFFFF);
  return s.host_mem[(a & 0xFFFF) ^ 1];
}
template <class T> inline void cpu68k_write8(uint32_t a, uint32_t v) {
  cpu68k_map_slot& s = cpu68k_slot<T>(a);
  if (s.on_write8) s.on_write8(a & 0xFFFFFF, v & 0xFF);
  else s.host_mem[(a & 0xFFFF) ^ 1] = uint8_t(v);
}

template <class T>
[[noreturn, gnu::noinline, gnu::cold]] void cpu68k_raise_fault(uint32_t a, uint32_t rw, uint32_t fc) {
  T::cpu.fault_addr = a;
  T::cpu.fault_rw = rw;
  T::cpu.fault_fc = fc;
  std::longjmp(T::cpu.fault_jmp, 1);
}
template <class T> inline void cpu68k_check_align(uint32_t a, uint32_t rw, uint32_t fc) {
  if constexpr (T::address_errors) {
    if ((a & 1) && T::cpu.fault_enabled && cpu68k_run_depth<T>) [[unlikely]]
      cpu68k_raise_fault<T>(a, rw, fc);
  }
}
template <class T> inline uint32_t cpu68k_fc() { return T::cpu.sr_s | 1; }

template <class T> inline uint32_t cpu68k_read16_checked(uint32_t a, uint32_t fc) {
  cpu68k_check_align<T>(a, 0x10, fc);
  cpu68k_map_slot& s = cpu68k_slot<T>(a);
  if (s.on_read16) return s.on_read16(a & 0xFFFFFF);
  return cpu68k_host_read16(s.host_mem, a & 0xFFFF);
}
template <class T> inline uint32_t cpu68k_read32_checked(uint32_t a, uint32_t fc) {
  cpu68k_check_align<T>(a, 0x10, fc);
  cpu68k_map_slot& s = cpu68k_slot<T>(a);
  if (s.on_read16) {
    uint32_t hi = s.on_read16(a & 0xFFFFFF);
    return (hi << 16) | s.on_read16((a + 2) & 0xFFFFFF);
  }
  uint32_t hi = cpu68k_host_read16(s.host_mem, a & 0xFFFF);
  return (hi << 16) | cpu68k_direct_read16<T>(a + 2);
}
template <class T> inline void cpu68k_write16_unchecked(uint32_t a, uint32_t v) {
  cpu68k_map_slot& s = cpu68k_slot<T>(a);
  if (s.on_write16) s.on_write16(a & 0xFFFFFF, v & 0xFFFF);
  else cpu68k_host_write16(s.host_mem, a & 0xFFFF, v);
}
template <class T> inline void cpu68k_write16_checked(uint32_t a, uint32_t v, uint32_t fc) {
  cpu68k_check_align<T>(a, 0, fc);
  cpu68k_write16_unchecked<T>(a, v);
}
template <class T> inline void cpu68k_write32_checked(uint32_t a, uint32_t v, uint32_t fc) {
  cpu68k_check_align<T>(a, 0, fc);
  cpu68k_write16_unchecked<T>(a, v >> 16);
  cpu68k_write16_unchecked<T>(a + 2, v & 0xFFFF);
}

// ---- condition codes -------------------------------------------------------
template <int S> constexpr uint32_t cpu68k_mask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;

// N and Z from a result truncated to size S; V and C cleared; X kept.
template <class T, int S> inline void cpu68k_flags_move(uint32_t res) {
  T::cpu.ccr_n = S == 1 ? res : S == 2 ? res >> 8 : res >> 24;
  T::cpu.ccr_nz = res;
  T::cpu.ccr_v = 0;
  T::cpu.ccr_c = 0;
}
// dst + src; returns the truncated result. Sets X as well.
template <class T, int S> inline uint32_t cpu68k_flags_add(uint32_t src, uint32_t dst) {
  cpu68k_state& c = T::cpu;
  if constexpr (S == 4) {
    uint32_t res = dst + src;
    c.ccr_n = res >> 24;
    c.ccr_nz = res;
    c.ccr_v = ((src ^ res) & (dst ^ res)) >> 24;
    c.ccr_c = c.ccr_x = ((src & dst) | ((src | dst) & ~res)) >> 23;
    return res;
  } else {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t raw = dst + src;
    c.ccr_n = raw >> sh;
    c.ccr_nz = raw & cpu68k_mask<S>;
    c.ccr_v = ((src ^ raw) & (dst ^ raw)) >> sh;
    c.ccr_c = c.ccr_x = raw >> sh;
    return raw & cpu68k_mask<S>;
  }
}
// dst - src; returns the truncated result. Sets X as well.
template <class T, int S> inline uint32_t cpu68k_flags_sub(uint32_t src, uint32_t dst) {
  cpu68k_state& c = T::cpu;
  if constexpr (S == 4) {
    uint32_t res = dst - src;
    c.ccr_n = res >> 24;
    c.ccr_nz = res;
    c.ccr_v = ((src ^ dst) & (res ^ dst)) >> 24;
    c.ccr_c = c.ccr_x = ((~dst & (src | res)) | (src & res)) >> 23;
    return res;
  } else {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t raw = dst - src;
    c.ccr_n = raw >> sh;
    c.ccr_nz = raw & cpu68k_mask<S>;
    c.ccr_v = ((src ^ dst) & (raw ^ dst)) >> sh;
    c.ccr_c = c.ccr_x = raw >> sh;
    return raw & cpu68k_mask<S>;
  }
}

template <class T> inline uint32_t cpu68k_ccr_image() {
  const cpu68k_state& c = T::cpu;
  return ((c.ccr_x >> 4) & 0x10) | ((c.ccr_n >> 4) & 8) | (c.ccr_nz ? 0 : 4) | ((c.ccr_v >> 6) & 2) |
         ((c.ccr_c >> 8) & 1);
}
template <class T> inline uint32_t cpu68k_sr_image() {
  const cpu68k_state& c = T::cpu;
  return c.sr_t | (c.sr_s << 11) | c.sr_mask | cpu68k_ccr_image<T>();
}
template <class T> inline void cpu68k_set_ccr(uint32_t v) {
  cpu68k_state& c = T::cpu;
  c.ccr_x = (v & 0x10) << 4;
  c.ccr_n = (v & 8) << 4;
  c.ccr_nz = (v & 4) ? 0 : 1;
  c.ccr_v = (v & 2) << 6;
  c.ccr_c = (v & 1) << 8;
}

// Condition codes 0-15 (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE), the
// code given at run time or fixed by the template.
template <class T> [[gnu::always_inline]] inline bool cpu68k_cond_code(uint32_t cc) {
  const cpu68k_state& c = T::cpu;
  const bool C = c.ccr_c & 0x100, Z = c.ccr_nz == 0, V = c.ccr_v & 0x80, N = c.ccr_n & 0x80;
  const bool NV = (c.ccr_n ^ c.ccr_v) & 0x80;
  switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !C && !Z;
    case 3: return C || Z;
    case 4: return !C;
    case 5: return C;
    case 6: return !Z;
    case 7: return Z;
    case 8: return !V;
    case 9: return V;
    case 10: return !N;
    case 11: return N;
    case 12: return !NV;
    case 13: return NV;
    case 14: return !NV && !Z;
    default: return NV || Z;
  }
}
template <class T, int CC> inline bool cpu68k_cond() { return cpu68k_cond_code<T>(CC); }

// ---- effective addresses ---------------------------------------------------
// M: mode, S: operand size in bytes, SH: position of the register field in ir.
template <class T> inline uint32_t cpu68k_index(uint32_t base, uint32_t ext) {
  uint32_t r = cpu68k_reg(T::cpu, ext >> 12);
  if (!(ext & 0x800)) r = uint32_t(int32_t(int16_t(r)));
  return base + r + uint32_t(int32_t(int8_t(ext)));
}

template <class T, int M, int S, int SH = 0> inline uint32_t cpu68k_ea_addr() {
  cpu68k_state& c = T::cpu;
  const uint32_t r = (c.ir >> SH) & 7;
  if constexpr (M == CPU68K_AI) {
    return c.a[r];
  } else if constexpr (M == CPU68K_PI) {
    uint32_t a = c.a[r];
    c.a[r] = a + S;
    return a;
  } else if constexpr (M == CPU68K_PI7) {
    uint32_t a = c.a[7];
    c.a[7] = a + 2;
    return a;
  } else if constexpr (M == CPU68K_PD) {
    return c.a[r] -= S;
  } else if constexpr (M == CPU68K_PD7) {
    return c.a[7] -= 2;
  } else if constexpr (M == CPU68K_DI) {
    uint32_t base = c.a[r];
    return base + uint32_t(int32_t(int16_t(cpu68k_fetch16<T>())));
  } else if constexpr (M == CPU68K_IX) {
    uint32_t base = c.a[r];
    return cpu68k_index<T>(base, cpu68k_fetch16<T>());
  } else if constexpr (M == CPU68K_AW) {
    return uint32_t(int32_t(int16_t(cpu68k_fetch16<T>())));
  } else if constexpr (M == CPU68K_AL) {
    return cpu68k_fetch32<T>();
  } else if constexpr (M == CPU68K_PCDI) {
    uint32_t base = c.pc;
    return base + uint32_t(int32_t(int16_t(cpu68k_fetch16<T>())));
  } else if constexpr (M == CPU68K_PCIX) {
    uint32_t base = c.pc;
    return cpu68k_index<T>(base, cpu68k_fetch16<T>());
  } else {
    static_assert(M == CPU68K_AI, "mode has no address");
    return 0;
  }
}

// Operand at an address formed by mode M.
template <class T, int M, int S> inline uint32_t cpu68k_ea_get(uint32_t a) {
  if constexpr (M == CPU68K_PCDI || M == CPU68K_PCIX) {
    if constexpr (S == 1) return cpu68k_direct_read8<T>(a);
    else if constexpr (S == 2) return cpu68k_direct_read16<T>(a);
    else return cpu68k_direct_read32<T>(a);
  } else {
    if constexpr (S == 1) return cpu68k_read8<T>(a);
    else if constexpr (S == 2) return cpu68k_read16_checked<T>(a, cpu68k_fc<T>());
    else return cpu68k_read32_checked<T>(a, cpu68k_fc<T>());
  }
}
template <class T, int M, int S> inline void cpu68k_ea_put(uint32_t a, uint32_t v) {
  if constexpr (S == 1) cpu68k_write8<T>(a, v);
  else if constexpr (S == 2) cpu68k_write16_checked<T>(a, v, cpu68k_fc<T>());
  else cpu68k_write32_checked<T>(a, v, cpu68k_fc<T>());
}

// Whole operand read, zero-extended from size S.
template <class T, int M, int S, int SH = 0> inline uint32_t cpu68k_ea_read() {
  cpu68k_state& c = T::cpu;
  if constexpr (M == CPU68K_DN) {
    return c.d[(c.ir >> SH) & 7] & cpu68k_mask<S>;
  } else if constexpr (M == CPU68K_AN) {
    return c.a[(c.ir >> SH) & 7] & cpu68k_mask<S>;
  } else if constexpr (M == CPU68K_IMM) {
    if constexpr (S == 1) return cpu68k_fetch16<T>() & 0xFF;
    else if constexpr (S == 2) return cpu68k_fetch16<T>();
    else return cpu68k_fetch32<T>();
  } else {
    return cpu68k_ea_get<T, M, S>(cpu68k_ea_addr<T, M, S, SH>());
  }
}

// Replace the low S bytes of a data register. The register is read and stored
// whole: left to itself the compiler stores only the low bytes, and the next
// instruction's 32-bit read of that register then waits for the narrow store
// to leave the store buffer instead of taking its value forwarded.
template <int S> inline void cpu68k_set_dreg(uint32_t& d, uint32_t v) {
  uint32_t whole = d;
  if constexpr (S < 4) asm("" : "+r"(whole));
  d = (whole & ~cpu68k_mask<S>) | (v & cpu68k_mask<S>);
}

// ---- exceptions ------------------------------------------------------------
// Builds the SR image, clears T and switches to the supervisor stack.
template <class T> inline uint32_t cpu68k_supervisor_entry() {
  cpu68k_state& c = T::cpu;
  uint32_t sr = cpu68k_sr_image<T>();
  c.sr_t = 0;
  c.stack_save[c.sr_s & 4] = c.a[7];
  c.sr_s = 4;
  c.a[7] = c.stack_save[4];
  return sr;
}
template <class T> inline void cpu68k_push_pc_sr(uint32_t pc, uint32_t sr) {
  cpu68k_push32<T>(pc);
  cpu68k_push16<T>(sr);
}
template <class T> [[gnu::noinline]] void cpu68k_interrupt_enter(uint32_t level) {
  cpu68k_state& c = T::cpu;
  level &= 7;
  c.wait_state &= 2;
  if constexpr (T::address_errors) c.fault_in_bit = 8;
  if (c.wait_state) return;
  uint32_t sr = cpu68k_supervisor_entry<T>();
  c.sr_mask = level << 8;
  T::irq_acknowledge(level);
  uint32_t vector = cpu68k_read32_checked<T>(0x60 + 4 * level, 5);
  if (vector == 0) vector = cpu68k_read32_checked<T>(0x3C, 5);
  cpu68k_push_pc_sr<T>(c.pc, sr);
  c.clock += T::exception_clocks[24 + level];
  c.pc = vector;
}
// The whole SR with its stack swap, accepting nothing (the state reader's form).
template <class T> inline void cpu68k_load_sr(uint32_t v) {
  cpu68k_state& c = T::cpu;
  c.sr_t = v & 0x8000;
  cpu68k_set_ccr<T>(v);
  c.sr_mask = v & 0x700;
  c.stack_save[c.sr_s & 4] = c.a[7];
  c.sr_s = (v >> 11) & 4;
  c.a[7] = c.stack_save[c.sr_s];
}
template <class T> [[gnu::noinline]] void cpu68k_write_sr(uint32_t v) {
  cpu68k_state& c = T::cpu;
  cpu68k_load_sr<T>(v);
  if (c.irq_level > c.sr_mask) cpu68k_interrupt_enter<T>(c.irq_level >> 8);
}
template <class T> [[gnu::noinline]] void cpu68k_take_trap(uint32_t vector) {
  cpu68k_state& c = T::cpu;
  uint32_t sr = cpu68k_supervisor_entry<T>();
  cpu68k_push_pc_sr<T>(c.pc, sr);
  c.pc = cpu68k_read32_checked<T>(vector * 4, 5);
  c.clock += T::exception_clocks[vector & 0xFF];
}
// Exceptions whose frame holds the opcode's address and whose total cost is
// fixed whatever the opcode's base clocks.
template <class T>
[[gnu::noinline]] void cpu68k_opcode_exception(uint32_t vector, uint32_t total_cycles, bool sets_in_bit) {
  cpu68k_state& c = T::cpu;
  uint32_t sr = cpu68k_supervisor_entry<T>();
  if constexpr (T::address_errors) {
    if (sets_in_bit) c.fault_in_bit = 8;
  }
  cpu68k_push_pc_sr<T>(c.pc - 2, sr);
  c.pc = cpu68k_read32_checked<T>(vector * 4, 5);
  c.clock += total_cycles * T::cycle - T::base_clocks[c.ir & 0xFFFF];
}
template <class T> void cpu68k_privilege_fault() { cpu68k_opcode_exception<T>(8, 34, true); }
template <class T> void cpu68k_illegal() { cpu68k_opcode_exception<T>(4, 34, true); }
template <class T> void cpu68k_line_a() { cpu68k_opcode_exception<T>(10, 4, false); }
template <class T> void cpu68k_line_f() { cpu68k_opcode_exception<T>(11, 4, false); }

template <class T> void cpu68k_push_group0_frame(uint32_t sr) {
  cpu68k_state& c = T::cpu;
  cpu68k_push32<T>(c.pc);
  cpu68k_push16<T>(sr);
  cpu68k_push16<T>(c.ir);
  cpu68k_push32<T>(c.fault_addr);
  cpu68k_push16<T>(c.fault_rw | c.fault_in_bit | (c.fault_fc & 7));
}
template <class T> [[gnu::noinline]] void cpu68k_address_fault() {
  cpu68k_state& c = T::cpu;
  uint32_t sr = cpu68k_supervisor_entry<T>();
  if (c.fault_active) {
    c.wait_state = 2;
    c.clock = c.slice_end;
    return;
  }
  c.fault_active = 1;
  cpu68k_push_group0_frame<T>(sr);
  c.pc = cpu68k_read32_checked<T>(12, 5);
  c.clock += T::exception_clocks[3];
}

// ---- run loop --------------------------------------------------------------
template <class T> inline void cpu68k_execute_one() {
  cpu68k_state& c = T::cpu;
  uint32_t op = cpu68k_direct_read16<T>(c.pc);
  c.pc += 2;
  c.ir = op;
  T::dispatch[op]();
}
template <class T> [[gnu::noinline]] void cpu68k_run_slice(uint32_t target) {
  cpu68k_state& c = T::cpu;
  while (c.clock < target) {
    cpu68k_execute_one<T>();
    c.clock += T::base_clocks[c.ir & 0xFFFF];
  }
}

// Called with the fault already recorded, before the exception is processed.
template <class T> inline void cpu68k_no_fault_hook() {}

// on_fault runs first when an access jumps back (the main instance releases its
// delayed-interrupt state there).
template <class T, void (*on_fault)() = cpu68k_no_fault_hook<T>> void cpu68k_advance_to(uint32_t target) {
  cpu68k_state& c = T::cpu;
  if (c.clock >= target) return;
  if (c.irq_level > c.sr_mask) cpu68k_interrupt_enter<T>(c.irq_level >> 8);
  if (c.wait_state) {
    c.clock = target;
    return;
  }
  const uint32_t outer_slice_end = c.slice_end;
  c.slice_end = target;
  if constexpr (T::address_errors) {
    // A run call made from inside a handler must leave the outer return point
    // usable once it returns; outside every run call none is used.
    jmp_buf outer;
    const bool nested = cpu68k_run_depth<T> != 0;
    if (nested) std::memcpy(outer, c.fault_jmp, sizeof(jmp_buf));
    ++cpu68k_run_depth<T>;
    if (setjmp(c.fault_jmp)) {
      on_fault();
      cpu68k_address_fault<T>();
    }
    cpu68k_run_slice<T>(target);
    --cpu68k_run_depth<T>;
    if (nested) std::memcpy(c.fault_jmp, outer, sizeof(jmp_buf));
  } else {
    ++cpu68k_run_depth<T>;
    cpu68k_run_slice<T>(target);
    --cpu68k_run_depth<T>;
  }
  c.slice_end = outer_slice_end;
}
