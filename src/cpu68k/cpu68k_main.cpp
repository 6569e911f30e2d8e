// Main 68000 instance. Stand-in bodies until the interpreter lands.
#include "cpu68k/cpu68k.h"

constinit cpu68k_state cpu68k_main{};
constinit uint32_t cpu68k_irq_delay_flag = 0;
constinit cpu68k_handler cpu68k_dispatch[65536]{};
constinit uint8_t cpu68k_base_clocks[65536]{};
constinit const uint16_t cpu68k_exception_clocks[256]{};

void cpu68k_advance_to(uint32_t target) {
  if (cpu68k_main.clock < target) cpu68k_main.clock = target;
}
void cpu68k_store_irq_level(uint32_t level) { cpu68k_main.irq_level = level << 8; }
void cpu68k_raise_irq_late(uint32_t level) { cpu68k_main.irq_level = level << 8; }
void cpu68k_interrupt_enter(uint32_t) {}
void cpu68k_write_sr(uint32_t) {}
uint32_t cpu68k_peek_reg(uint32_t) { return 0; }
void cpu68k_poke_reg(uint32_t, uint32_t) {}
uint32_t cpu68k_read16_checked(uint32_t, uint32_t) { return 0; }
uint32_t cpu68k_read32_checked(uint32_t, uint32_t) { return 0; }
void cpu68k_write16_checked(uint32_t, uint32_t, uint32_t) {}
void cpu68k_write32_checked(uint32_t, uint32_t, uint32_t) {}
