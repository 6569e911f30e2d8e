// The interrupt acknowledge and the interrupts that enable-bit writes drive again.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

using VdpInterrupts = Vdp;

// Each pending latch holds the same bit as its enable, 0x10 in register 0 for the horizontal
// interrupt and 0x20 in register 1 for the vertical one, so ANDing them tells whether a source may
// drive the 68000. The recording hooks leave the CPU alone, so the irq_level checked here must be
// changed by the acknowledge itself.
TEST_F(VdpInterrupts, InterruptAcknowledgeOrder) {
  struct {
    const char* name;
    uint8_t reg0, reg1, hint, vint;
    uint32_t taken;  // level the 68000 enters
    uint32_t level;  // pending 68000 level after one acknowledge
    uint8_t hint_after, vint_after;
  } cases[] = {
      {"both pending and enabled: the vertical one first, level 4 left", 0x10, 0x64, 0x10, 0x20, 6, 4 << 8, 0x10, 0},
      {"vertical only", 0x00, 0x64, 0x10, 0x20, 6, 0, 0x10, 0},
      {"vertical pending but disabled: the horizontal one goes", 0x10, 0x44, 0x10, 0x20, 4, 0, 0, 0x20},
      {"horizontal only", 0x10, 0x44, 0x10, 0x00, 4, 0, 0, 0},
      {"horizontal taken while the vertical one waits: it stays pending", 0x10, 0x64, 0x10, 0x20, 4, 6 << 8, 0, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    reg(0, c.reg0);
    reg(1, c.reg1);
    vdp_hint_latched = c.hint;
    vdp_vint_latched = c.vint;
    // Set in every row, even with no vertical interrupt pending, to show that acknowledging the
    // horizontal one leaves the flag alone.
    vdp_status |= VDP_STATUS_VINT;
    cpu68k_main.irq_level = 6 << 8;
    EXPECT_EQ(vdp_irq_acknowledge(c.taken), -1);
    EXPECT_EQ(cpu68k_main.irq_level, c.level);
    EXPECT_EQ(vdp_hint_latched, c.hint_after);
    EXPECT_EQ(vdp_vint_latched, c.vint_after);
    // First row: 0x20 & 0x64 is 0x20 and the latch ends at 0, so the flag must clear. With
    // register 1 at 0x44 the AND gives 0 and the flag must stay.
    const bool vertical_acknowledged = (c.vint & c.reg1) && !c.vint_after;
    EXPECT_EQ(bool(vdp_status & VDP_STATUS_VINT), !vertical_acknowledged);
  }
}

TEST_F(VdpInterrupts, EnableBitWritesRedriveTheInterrupt) {
  struct {
    const char* name;
    uint8_t reg0, reg1, hint, vint;
    uint32_t reg, value;
    // The complete sequence of hook calls; an empty list means neither hook may run.
    std::vector<irq_call> calls;
  } cases[] = {
      {"H enabled while pending", 0x00, 0x04, 0x10, 0, 0, 0x10, {{'R', 4}}},
      {"H enabled while V is pending and enabled: level 6", 0x00, 0x24, 0x10, 0x20, 0, 0x10, {{'L', 6}}},
      {"H disabled while pending", 0x10, 0x04, 0x10, 0, 0, 0x00, {{'L', 0}}},
      {"H enable without a pending H: nothing", 0x00, 0x04, 0, 0x20, 0, 0x10, {}},
      {"V enabled while pending", 0x00, 0x04, 0, 0x20, 1, 0x24, {{'R', 6}}},
      {"V disabled with H pending and enabled: level 4", 0x10, 0x24, 0x10, 0x20, 1, 0x04, {{'L', 4}}},
      {"V disabled alone: level 0", 0x00, 0x24, 0x10, 0x20, 1, 0x04, {{'L', 0}}},
      {"V enable without a pending V: nothing", 0x00, 0x04, 0x10, 0, 1, 0x24, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    reg(0, c.reg0);
    reg(1, c.reg1);
    vdp_hint_latched = c.hint;
    vdp_vint_latched = c.vint;
    // Drops anything the set-up recorded, so only the next write counts.
    irq_calls.clear();
    reg(c.reg, c.value);
    EXPECT_EQ(irq_calls, c.calls);
  }
}

// The raise hook may run one more 68000 instruction; a command it writes
// stands once the register write that raised the interrupt returns.
TEST_F(VdpInterrupts, CommandWrittenFromTheRaiseHookStands) {
  mode5();
  vdp_vint_latched = 0x20;
  vdp_irq_raise_hook = [](uint32_t) {
    vdp_cmdport_write_main(0x4000);
    vdp_cmdport_write_main(0x0003);
  };
  // Adds the vertical enable, 0x20, to the 0x54 that mode5() wrote. The word 0x8174 loads address
  // and code too; doing so after the hook had run would leave code 2 and an address ending in
  // 0x174.
  reg(1, 0x74);
  EXPECT_EQ(vdp_addr, 0xC000);
  EXPECT_EQ(vdp_code, 0x01);
  EXPECT_EQ(vdp_ctrl_pending, 0);
}

}  // namespace
}  // namespace vdp_test
