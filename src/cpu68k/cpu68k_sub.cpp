// The Mega CD's 68000: its record, tables and entry points.
#include "cpu68k/cpu68k_generator.h"
#include "cpu68k/cpu68k_instance.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/sub68k.h"

constinit cpu68k_state cpu68k_sub{};
constinit cpu68k_handler sub68k_dispatch[65536]{};
constinit uint8_t sub68k_base_clocks[65536]{};
constinit uint16_t sub68k_exception_clocks[256]{};

namespace {

using S = cpu68k_sub_traits;

constinit uint8_t table_owner[65536]{};
constinit bool tables_ready = false;

void ensure_tables() {
  if (tables_ready) [[likely]]
    return;
  cpu68k_builder b{sub68k_dispatch, sub68k_base_clocks, table_owner, S::cycle, 0, 0};
  cpu68k_build_tables<S>(b);
  tables_ready = true;
}

}  // namespace

void sub68k_advance_to(uint32_t target) {
  // A main-side access made while the sub CPU runs never runs it again inside
  // its own instruction.
  if (cpu68k_run_depth<S>) return;
  ensure_tables();
  cpu68k_advance_to<S>(target);
}

void sub68k_interrupt_enter(uint32_t level) { cpu68k_interrupt_enter<S>(level); }
void sub68k_write_sr(uint32_t value) { cpu68k_write_sr<S>(value); }

void sub68k_restart() { cpu68k_restart<S>(); }

// The state writer's register access; indexes outside the main CPU's set give A7.
uint32_t sub68k_peek_reg(uint32_t index) { return index > 21 ? cpu68k_sub.a[7] : cpu68k_peek_reg<S>(index); }
