// Idle loops of the main 68000 are run many passes at a time; one run call per
// instruction is the plain loop. Both must reach every target in the same CPU,
// VDP and work-RAM state, whatever the loop, the bus area it reads and where a
// target falls (H-blank edges, the end of a DMA).
#include <gtest/gtest.h>

#include <vector>

#include "console/md_bus_fixture.h"
#include "vdp/vdp.h"

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t VDP_CTRL = 0xC00004;

struct idle_case {
  const char* name;
  std::vector<uint16_t> code;  // at CODE
  uint32_t a0, a1, d0, d2;
  void (*prepare)();  // VDP and RAM beyond the defaults
  void (*between)();  // before every run call, as the frame loop might
};

void nothing() {}
void collision_pending() { vdp_status |= VDP_STATUS_COLLISION; }
// Four VRAM entries, each retiring two access slots from now on.
void fifo_draining() {
  vdp_fifo_count = 1;
  vdp_fifo_drain(1000);
  vdp_fifo_count = 4;
  vdp_fifo_shift = 1;
  vdp_status = uint16_t((vdp_status & ~VDP_STATUS_FIFO_EMPTY) | VDP_STATUS_FIFO_FULL);
}
// A DMA with nothing left to move, ending inside the next run call.
void dma_ending() {
  vdp_status |= VDP_STATUS_DMA_BUSY;
  vdp_dma_remaining = 0;
  vdp_dma_end_clock = cpu68k_main.clock + 1500;
}
void in_vblank() { vdp_status |= VDP_STATUS_VBLANK; }
void display_off() { vdp_regs[VDP_REG_MODE2] &= uint8_t(~VDP_MODE2_DISPLAY_ON); }
void hv_counting() { vdp_hv_latch = 0; }
void ram_pattern() {
  system_ram[0x0012 ^ 1] = 0x00;
  system_ram[0x0013 ^ 1] = 0xF0;
}

const idle_case cases[] = {
    {"tst_flag_beq", {0x4A39, 0x00FF, 0x0004, 0x67F8}, 0, 0, 0, 0, nothing, nothing},
    {"bra_self", {0x60FE}, 0, 0, 0, 0, nothing, nothing},
    {"tst_flag_beq_w", {0x4A10, 0x6700, 0xFFFC}, 0xFF0000, 0, 0, 0, nothing, nothing},
    {"cmpi_l_bne", {0x0C91, 0x1234, 0x5678, 0x66F8}, 0, 0xFF0020, 0, 0, nothing, nothing},
    {"move_l_and_bne", {0x2239, 0x00FF, 0x0010, 0xC242, 0x66F6}, 0, 0, 0, 0x30, ram_pattern, nothing},
    {"status_btst_beq", {0x3010, 0x0800, 0x0003, 0x67F8}, VDP_CTRL, 0, 0, 0, nothing, nothing},
    {"status_collision", {0x3010, 0x0800, 0x0003, 0x67F8}, VDP_CTRL, 0, 0, 0, collision_pending, collision_pending},
    {"status_fifo", {0x3010, 0x0800, 0x0003, 0x67F8}, VDP_CTRL, 0, 0, 0, fifo_draining, nothing},
    {"status_dma_end", {0x3010, 0x0800, 0x0003, 0x67F8}, VDP_CTRL, 0, 0, 0, dma_ending, dma_ending},
    {"status_byte_bne", {0x0839, 0x0003, 0x00C0, 0x0005, 0x66F6}, 0, 0, 0, 0, in_vblank, nothing},
    {"status_display_off", {0x3010, 0x0800, 0x0003, 0x66F8}, VDP_CTRL, 0, 0, 0, display_off, nothing},
    // Waits for H counter bit 3, then waits again from the top.
    {"hv_counter_exit", {0x3010, 0x0800, 0x0003, 0x67F8, 0x5241, 0x60F4}, 0xC00008, 0, 0, 0, hv_counting, nothing},
    {"subq_busy_then_bra_self", {0x5340, 0x66FC, 0x60FE}, 0, 0, 300, 0, nothing, nothing},
    {"ram_write_busy", {0x3280, 0x60FC}, 0, 0xFF0040, 0x1234, 0, nothing, nothing},
    // Each pass swaps D0 and D2 and leaves the flags as they were: not idle.
    {"register_swap_bra", {0x2200, 0x2002, 0x2401, 0x4A83, 0x60F6}, 0, 0, 0x11, 0x22, nothing, nothing},
};

class Cpu68kIdleLoop : public md_bus::Fixture {
 protected:
  void start(const idle_case& c) {
    load(0x4000);
    for (size_t i = 0; i < c.code.size(); ++i) {
      md_bus::poke_image(CODE + 2 * uint32_t(i), uint8_t(c.code[i] >> 8));
      md_bus::poke_image(CODE + 2 * uint32_t(i) + 1, uint8_t(c.code[i]));
    }
    vdp_restart();
    vdp_regs[VDP_REG_MODE2] = VDP_MODE2_DISPLAY_ON | VDP_MODE2_MODE5;
    vdp_regs[VDP_REG_MODE4] = VDP_MODE4_H40;
    c.prepare();
    cpu68k_state& m = cpu68k_main;
    for (uint32_t i = 0; i < 16; ++i) cpu68k_poke_reg(i, 0);
    m.irq_level = 0;
    cpu68k_write_sr(0x2700);
    m.a[7] = 0xFFFE00;
    m.pc = CODE;
    m.a[0] = c.a0;
    m.a[1] = c.a1;
    m.d[0] = c.d0;
    m.d[2] = c.d2;
  }

  static std::vector<uint8_t> state() {
    std::vector<uint8_t> s(CPU68K_SNAPSHOT_SIZE + VDP_SNAPSHOT_SIZE);
    cpu68k_snapshot_write(s.data());
    vdp_snapshot_write(s.data() + CPU68K_SNAPSHOT_SIZE);
    for (uint32_t v : {uint32_t(vdp_fifo_count), vdp_fifo_slots_used, vdp_fifo_next_slot, uint32_t(vdp_ctrl_pending)})
      for (int k = 0; k < 4; ++k) s.push_back(uint8_t(v >> (8 * k)));
    s.insert(s.end(), system_ram, system_ram + 0x100);
    return s;
  }
};

TEST_F(Cpu68kIdleLoop, ManyPassesAtOnceMatchOneInstructionPerRunCall) {
  // Run calls of many lengths, ending at every phase of the passes and of the
  // lines. The first two make the status loop end one call just after a read
  // and the next just after a branch, five passes later.
  std::vector<uint32_t> targets = {1001, 2350};
  for (uint32_t k = 1, t = 2350; k <= 300; ++k) targets.push_back(t += 200 + (k * 2654435761u >> 16) % 4000);
  for (const idle_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> at_once, stepped;
    start(c);
    for (uint32_t t : targets) {
      c.between();
      cpu68k_advance_to(t);
      at_once.push_back(state());
    }
    start(c);
    for (uint32_t t : targets) {
      c.between();
      while (cpu68k_main.clock < t) cpu68k_advance_to(cpu68k_main.clock + 1);
      stepped.push_back(state());
    }
    for (size_t k = 0; k < targets.size(); ++k) {
      EXPECT_TRUE(at_once[k] == stepped[k]) << "target " << targets[k];
      if (at_once[k] != stepped[k]) break;
    }
  }
}

}  // namespace
