// The main 68000: its record, tables and entry points.
#include "cpu68k/cpu68k_generator.h"
#include "cpu68k/cpu68k_instance.h"
#include "cpu68k/cpu68k_main_traits.h"

constinit cpu68k_state cpu68k_main{};
constinit uint32_t cpu68k_irq_delay_flag = 0;
constinit cpu68k_handler cpu68k_dispatch[65536]{};
constinit uint8_t cpu68k_base_clocks[65536]{};
constinit uint16_t cpu68k_exception_clocks[256]{};

namespace {

using M = cpu68k_main_traits;

constinit uint8_t table_owner[65536]{};
constinit bool tables_ready = false;
// Level of the cpu68k_raise_irq_late call whose extra instruction is running.
constinit uint32_t late_level = 0;

void ensure_tables() {
  if (tables_ready) [[likely]]
    return;
  cpu68k_builder b{cpu68k_dispatch, cpu68k_base_clocks, table_owner, M::cycle, 0, 0};
  cpu68k_build_tables<M>(b);
  tables_ready = true;
}

// An address error abandoned the extra instruction of cpu68k_raise_irq_late:
// release the delay and keep the level it was raising.
void release_late_irq() {
  if (cpu68k_irq_delay_flag) {
    cpu68k_irq_delay_flag = 0;
    cpu68k_main.irq_level = late_level << 8;
  }
}

}  // namespace

void cpu68k_advance_to(uint32_t target) {
  ensure_tables();
  cpu68k_advance_to<M, release_late_irq>(target);
}

void cpu68k_store_irq_level(uint32_t level) { cpu68k_main.irq_level = level << 8; }

void cpu68k_raise_irq_late(uint32_t level) {
  cpu68k_state& c = cpu68k_main;
  if (cpu68k_irq_delay_flag) {
    // Raised again from inside the extra instruction (a second enable right
    // after the first): the outer call stores the higher of the two levels,
    // so neither interrupt is lost.
    if (level > late_level) late_level = level;
  } else {
    late_level = level;
    // A stopped, halted or parked CPU runs no further instruction (the call may
    // come from outside a run, from a Z80 write to the VDP).
    if ((c.ir & 0xF000) != 0x2000 && !c.wait_state) {
      ensure_tables();
      c.clock += cpu68k_base_clocks[c.ir & 0xFFFF];
      cpu68k_irq_delay_flag = 1;
      if (cpu68k_run_depth<M>) {
        cpu68k_execute_one<M>();
      } else {
        // Outside a run call there is no return point to fall back to.
        jmp_buf outer;
        std::memcpy(outer, c.fault_jmp, sizeof(jmp_buf));
        const uint32_t outer_slice_end = c.slice_end;
        c.slice_end = c.clock;
        ++cpu68k_run_depth<M>;
        if (setjmp(c.fault_jmp)) {
          release_late_irq();
          cpu68k_address_fault<M>();
        } else {
          cpu68k_execute_one<M>();
        }
        --cpu68k_run_depth<M>;
        std::memcpy(c.fault_jmp, outer, sizeof(jmp_buf));
        c.slice_end = outer_slice_end;
        if (!cpu68k_irq_delay_flag) return;
      }
      cpu68k_irq_delay_flag = 0;
    }
    c.irq_level = late_level << 8;
  }
  if (c.irq_level > c.sr_mask) cpu68k_interrupt_enter<M>(c.irq_level >> 8);
}

void cpu68k_interrupt_enter(uint32_t level) { cpu68k_interrupt_enter<M>(level); }
void cpu68k_write_sr(uint32_t value) { cpu68k_write_sr<M>(value); }

uint32_t cpu68k_peek_reg(uint32_t index) { return cpu68k_peek_reg<M>(index); }
void cpu68k_poke_reg(uint32_t index, uint32_t value) { cpu68k_poke_reg<M>(index, value); }

void cpu68k_restart() {
  cpu68k_restart<M>();
  cpu68k_irq_delay_flag = 0;
}

size_t cpu68k_snapshot_write(uint8_t* dest) {
  snapshot_writer w{dest};
  cpu68k_registers_snapshot_write<M>(w);
  w.put32(cpu68k_main.clock);
  w.put32(cpu68k_main.irq_level);
  w.put32(cpu68k_main.wait_state);
  return CPU68K_SNAPSHOT_SIZE;
}

size_t cpu68k_snapshot_read(const uint8_t* src, uint32_t clock_limit, bool parking) {
  snapshot_reader r{src};
  cpu68k_registers_snapshot_read<M>(r);
  const uint32_t clock = r.get32();
  cpu68k_main.clock = clock < clock_limit ? clock : 0;
  cpu68k_main.irq_level = r.get32() & 0x700;
  const uint32_t wait = r.get32();
  cpu68k_main.wait_state = parking ? wait : wait & 3;
  return CPU68K_SNAPSHOT_SIZE;
}

uint32_t cpu68k_read16_checked(uint32_t address, uint32_t fc) { return cpu68k_read16_checked<M>(address, fc); }
uint32_t cpu68k_read32_checked(uint32_t address, uint32_t fc) { return cpu68k_read32_checked<M>(address, fc); }
void cpu68k_write16_checked(uint32_t address, uint32_t value, uint32_t fc) {
  cpu68k_write16_checked<M>(address, value, fc);
}
void cpu68k_write32_checked(uint32_t address, uint32_t value, uint32_t fc) {
  cpu68k_write32_checked<M>(address, value, fc);
}
