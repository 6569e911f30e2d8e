// What the owner of a 68000 instance calls, written once for both instances
// as templates on the instance traits (see cpu68k_kernel.h): the reset
// exception, register access by index and the register file's save-state
// fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/snapshot_bytes.h"
#include "cpu68k/cpu68k_kernel.h"

inline constexpr uint32_t CPU68K_RESET_CYCLES = 40;

// The reset exception: supervisor mode, mask 7, nothing pending or waiting,
// SSP and PC from the longs at 0 and 4 of slot 0's memory (read directly);
// D0-D7, A0-A6 and the condition codes stay.
template <class T> void cpu68k_restart() {
  cpu68k_state& c = T::cpu;
  c.wait_state = 0;
  c.sr_t = 0;
  c.sr_mask = 0x700;
  c.irq_level = 0;
  c.stack_save[c.sr_s & 4] = c.a[7];
  c.sr_s = 4;
  const uint8_t* mem = c.map[0].host_mem;
  auto boot_long = [mem](uint32_t at) {
    return mem ? (cpu68k_host_read16(mem, at) << 16) | cpu68k_host_read16(mem, at + 2) : 0;
  };
  c.a[7] = boot_long(0);
  c.pc = boot_long(4);
  c.clock += CPU68K_RESET_CYCLES * T::cycle;
  c.fault_active = 0;
}

// Registers by index: 0-7 D, 8-15 A, 16 PC, 17 SR, 18 SP, 19 USP, 20 SSP, 21 IR.
template <class T> uint32_t cpu68k_peek_reg(uint32_t index) {
  const cpu68k_state& c = T::cpu;
  if (index < 16) return cpu68k_reg(T::cpu, index);
  switch (index) {
    case 16: return c.pc;
    case 17: return cpu68k_sr_image<T>();
    case 18: return c.a[7];
    case 19: return c.sr_s ? c.stack_save[0] : c.a[7];
    case 20: return c.sr_s ? c.a[7] : c.stack_save[4];
    case 21: return c.ir;
    default: return 0;
  }
}

template <class T> void cpu68k_poke_reg(uint32_t index, uint32_t value) {
  cpu68k_state& c = T::cpu;
  if (index < 16) {
    cpu68k_reg(c, index) = value;
    return;
  }
  switch (index) {
    case 16: c.pc = value; break;
    case 17: cpu68k_write_sr<T>(value); break;
    case 18: c.a[7] = value; break;
    case 19: (c.sr_s ? c.stack_save[0] : c.a[7]) = value; break;
    case 20: (c.sr_s ? c.a[7] : c.stack_save[4]) = value; break;
    case 21: c.ir = value & 0xFFFF; break;
    default: break;
  }
}

// The register file in a save state (CPU68K_REGISTERS_SNAPSHOT_SIZE bytes).
template <class T> void cpu68k_registers_snapshot_write(snapshot_writer& w) {
  for (uint32_t i = 0; i <= 16; ++i) w.put32(cpu68k_peek_reg<T>(i));
  w.put16(cpu68k_peek_reg<T>(17));
  w.put32(cpu68k_peek_reg<T>(19));
  w.put32(cpu68k_peek_reg<T>(20));
}

// Accepts no interrupt: a restored level above the restored mask is taken at
// the next run entry. The PC is made an even address of the 24-bit bus.
template <class T> void cpu68k_registers_snapshot_read(snapshot_reader& r) {
  for (uint32_t i = 0; i < 16; ++i) cpu68k_reg(T::cpu, i) = r.get32();
  T::cpu.pc = r.get32() & 0xFFFFFE;
  cpu68k_load_sr<T>(r.get16());
  const uint32_t usp = r.get32();
  const uint32_t ssp = r.get32();
  cpu68k_poke_reg<T>(19, usp);
  cpu68k_poke_reg<T>(20, ssp);
}
