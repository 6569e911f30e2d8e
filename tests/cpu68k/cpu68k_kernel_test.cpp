// The main 68000's run loop, exceptions, interrupt inputs and memory paths, on
// a bare CPU over 1 MB of RAM repeated through the map.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_flat.h"
#include "cpu68k/cpu68k_generator.h"
#include "cpu68k/cpu68k_main_traits.h"

namespace {

alignas(2) uint8_t ram[1 << 20];
constexpr uint32_t kStart = 0x1000, kSsp = 0x8000, kUsp = 0x4000;
constexpr uint32_t kHandlerSlot = 0x30;  // word accesses there reach on_access

void (*on_access)() = nullptr;
uint32_t handler_calls = 0;
uint32_t handler_read16(uint32_t) {
  ++handler_calls;
  if (on_access) on_access();
  return 0x1234;
}
void handler_write16(uint32_t, uint32_t) {
  ++handler_calls;
  if (on_access) on_access();
}

const cpu68k_flat::memory mem{ram, sizeof ram};
void put32(uint32_t a, uint32_t v) { mem.put32(a, v); }
uint32_t get16(uint32_t a) { return mem.get16(a); }
uint32_t get32(uint32_t a) { return mem.get32(a); }
void program(std::initializer_list<uint16_t> words, uint32_t at = kStart) { mem.program(words, at); }
// Vector v leads to 0x20000 + v * 16.
uint32_t vector_target(uint32_t v) { return 0x20000 + v * 16; }

class Cpu68kKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(ram, 0, sizeof ram);
    cpu68k_state& c = cpu68k_main;
    mem.map();
    c.map[kHandlerSlot] = cpu68k_map_slot{ram, nullptr, handler_read16, nullptr, handler_write16};
    for (uint32_t v = 0; v < 64; ++v) put32(v * 4, vector_target(v));
    cpu68k_flat::reset(0x2000, kSsp, kStart);
    c.stack_save[0] = kUsp;
    c.stack_save[4] = 0;
    on_access = nullptr;
    handler_calls = 0;
  }
  // Runs one instruction (and whatever the run call takes first); returns its cost.
  static uint32_t step() {
    const uint32_t before = cpu68k_main.clock;
    cpu68k_advance_to(before + 1);
    return cpu68k_main.clock - before;
  }
};

TEST_F(Cpu68kKernel, TableHasNoDoubleClaimsAndCountsPerFamily) {
  static cpu68k_handler dispatch[65536];
  static uint8_t clocks[65536], owner[65536];
  cpu68k_builder b{dispatch, clocks, owner, 7, 0, 0};
  cpu68k_build_tables<cpu68k_main_traits>(b);
  EXPECT_EQ(b.collisions, 0u);
  uint32_t per_family[CPU68K_FAMILY_COUNT]{};
  uint32_t assigned = 0;
  for (uint32_t op = 0; op < 65536; ++op) {
    if (dispatch[op] == cpu68k_illegal<cpu68k_main_traits>) continue;
    ++per_family[owner[op]];
    ++assigned;
  }
  EXPECT_EQ(per_family[CPU68K_FAMILY_control], 5083u);
  EXPECT_EQ(per_family[CPU68K_FAMILY_system], 8686u);  // ILLEGAL itself is no instruction
  EXPECT_EQ(per_family[CPU68K_FAMILY_move], 11774u);
  EXPECT_EQ(per_family[CPU68K_FAMILY_srmove], 172u);
  EXPECT_EQ(per_family[CPU68K_FAMILY_address], 468u);
  EXPECT_EQ(clocks[0x4AFC], 28);
  for (uint32_t f = 1; f < CPU68K_FAMILY_COUNT; ++f) EXPECT_GT(per_family[f], 0u) << "family " << f;
  EXPECT_EQ(assigned, 54007u);
}

TEST_F(Cpu68kKernel, TrapFromUserModeGoesToSupervisorStack) {
  cpu68k_write_sr(0x0000);  // user: A7 := USP, SSP saved
  EXPECT_EQ(cpu68k_main.a[7], kUsp);
  program({0x4E4F});  // TRAP #15
  EXPECT_EQ(step(), 28u + 238u);
  const cpu68k_state& c = cpu68k_main;
  EXPECT_EQ(c.pc, vector_target(47));
  EXPECT_EQ(c.sr_s, 4u);
  EXPECT_EQ(c.stack_save[0], kUsp);
  EXPECT_EQ(c.a[7], kSsp - 6);
  EXPECT_EQ(get16(kSsp - 6), 0x0000u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 2);
}

// Exceptions raised by the opcode word itself: frame PC is the opcode's address.
TEST_F(Cpu68kKernel, OpcodeExceptionsFrameAndCost) {
  struct Case {
    uint16_t op;
    bool user;
    uint32_t vector, cost, in_bit;
  } cases[] = {
      {0x4AFC, false, 4, 238, 8},  // ILLEGAL
      {0x4E7A, false, 4, 238, 8},  // MOVEC is no 68000 instruction
      {0x4E74, false, 4, 238, 8},  // RTD neither
      {0x42C0, false, 4, 238, 8},  // MOVE from CCR neither
      {0x4A48, false, 4, 238, 8},  // TST.W A0 neither
      {0xA123, false, 10, 28, 0},  // line A
      {0xFFFF, false, 11, 28, 0},  // line F
      {0x4E73, true, 8, 238, 8},   // RTE
      {0x4E72, true, 8, 238, 8},   // STOP: its operand is not read
      {0x4E70, true, 8, 238, 8},   // RESET
      {0x46FC, true, 8, 238, 8},   // MOVE #,SR
      {0x4E60, true, 8, 238, 8},   // MOVE A0,USP
  };
  for (const Case& k : cases) {
    SetUp();
    if (k.user) cpu68k_write_sr(0x0000);
    program({k.op, 0x2700});
    EXPECT_EQ(step(), k.cost) << std::hex << k.op;
    EXPECT_EQ(cpu68k_main.pc, vector_target(k.vector)) << std::hex << k.op;
    EXPECT_EQ(get32(kSsp - 4), kStart) << std::hex << k.op;
    EXPECT_EQ(cpu68k_main.fault_in_bit, k.in_bit) << std::hex << k.op;
    EXPECT_EQ(cpu68k_main.wait_state, 0u) << std::hex << k.op;
  }
  SetUp();
  program({0x40C0});  // MOVE SR,D0 is open to user mode
  cpu68k_write_sr(0x0000);
  step();
  EXPECT_EQ(cpu68k_main.pc, kStart + 2);
}

// Costs where this 68000 keeps its own figures rather than the chip's.
TEST_F(Cpu68kKernel, TrapAndTasCosts) {
  cpu68k_state& c = cpu68k_main;
  c.d[0] = 0xFFFF;  // CHK D1,D0 with D0.W = -1
  program({0x4181});
  EXPECT_EQ(step(), 70u + 280u);
  EXPECT_EQ(c.pc, vector_target(6));
  EXPECT_TRUE(c.ccr_n & 0x80);

  SetUp();
  c.ccr_v = 0x80;
  program({0x4E76});  // TRAPV with V set
  EXPECT_EQ(step(), 28u + 238u);
  EXPECT_EQ(c.pc, vector_target(7));

  SetUp();
  c.a[0] = 0x6000;
  program({0x4AD0});  // TAS (A0) over a zero byte: no write-back
  EXPECT_EQ(step(), 126u);
  EXPECT_EQ(c.ccr_nz, 0u);
  EXPECT_EQ(get16(0x6000), 0u);
}

TEST_F(Cpu68kKernel, SrWriteEntersPendingInterruptInsideTheInstruction) {
  cpu68k_write_sr(0x2700);
  cpu68k_main.irq_level = 0x600;
  program({0x46FC, 0x2000});  // MOVE #$2000,SR
  EXPECT_EQ(step(), 112u + 308u);
  const cpu68k_state& c = cpu68k_main;
  EXPECT_EQ(c.pc, vector_target(30));
  EXPECT_EQ(c.sr_mask, 0x600u);
  EXPECT_EQ(get16(kSsp - 6), 0x2000u);  // the frame shows the mask the MOVE wrote
  EXPECT_EQ(get32(kSsp - 4), kStart + 4);
  EXPECT_EQ(c.fault_in_bit, 8u);
}

TEST_F(Cpu68kKernel, InterruptAcceptance) {
  cpu68k_state& c = cpu68k_main;
  // Already at the target: nothing happens, not even a pending interrupt.
  c.clock = 100;
  c.irq_level = 0x600;
  cpu68k_advance_to(100);
  EXPECT_EQ(c.pc, kStart);
  // Level 7 is masked by mask 7.
  cpu68k_write_sr(0x2700);
  c.irq_level = 0x700;
  program({0x4E71});
  step();
  EXPECT_EQ(c.pc, kStart + 2);
  // A zero autovector leads through vector 15 at the usual cost.
  SetUp();
  put32(0x70, 0);
  c.irq_level = 0x400;
  cpu68k_advance_to(1);
  EXPECT_EQ(c.pc, vector_target(15));
  EXPECT_EQ(c.clock, 308u);
  EXPECT_EQ(c.sr_mask, 0x400u);
}

TEST_F(Cpu68kKernel, StopEndsTheSliceAndWaitsForAnInterrupt) {
  cpu68k_state& c = cpu68k_main;
  program({0x4E72, 0x2700, 0x4E71});  // STOP #$2700
  cpu68k_advance_to(1000);
  EXPECT_EQ(c.clock, 1000u);
  EXPECT_EQ(c.wait_state, 1u);
  c.irq_level = 0x700;  // not above mask 7
  cpu68k_advance_to(2000);
  EXPECT_EQ(c.clock, 2000u);
  EXPECT_EQ(c.pc, kStart + 4);

  // A later level above the mask restarts it in the next run call, which then runs its slice.
  SetUp();
  program({0x4E72, 0x2300});
  cpu68k_advance_to(1000);
  c.irq_level = 0x400;
  cpu68k_advance_to(3000);
  EXPECT_EQ(c.wait_state, 0u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 4);
  EXPECT_GE(c.clock, 3000u);
  EXPECT_GT(c.pc, vector_target(28));

  // With a level above the new mask, the interrupt is entered inside the STOP.
  SetUp();
  c.irq_level = 0x600;
  cpu68k_write_sr(0x2700);
  program({0x4E72, 0x2000});
  cpu68k_advance_to(1000);
  EXPECT_EQ(c.clock, 1000u);
  EXPECT_EQ(c.wait_state, 0u);
  EXPECT_EQ(c.pc, vector_target(30));
  EXPECT_EQ(get32(kSsp - 4), kStart + 4);

  // A halted CPU takes nothing but the I/N bit.
  SetUp();
  c.wait_state = 2;
  c.irq_level = 0x600;
  cpu68k_advance_to(500);
  EXPECT_EQ(c.clock, 500u);
  EXPECT_EQ(c.pc, kStart);
  EXPECT_EQ(c.fault_in_bit, 8u);
}

TEST_F(Cpu68kKernel, AddressErrorFrameAndDoubleFault) {
  cpu68k_state& c = cpu68k_main;
  c.a[0] = 0x5001;
  program({0x3010});                    // MOVE.W (A0),D0
  program({0x3010}, vector_target(3));  // the handler faults again
  EXPECT_EQ(step(), 350u);
  EXPECT_EQ(c.pc, vector_target(3));
  EXPECT_EQ(c.fault_active, 1u);
  EXPECT_EQ(c.a[7], kSsp - 14);
  EXPECT_EQ(get16(kSsp - 14), 0x10u | 5u);  // read, supervisor data
  EXPECT_EQ(get32(kSsp - 12), 0x5001u);
  EXPECT_EQ(get16(kSsp - 8), 0x3010u);
  EXPECT_EQ(get16(kSsp - 6), 0x2000u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 2);
  cpu68k_advance_to(10000);
  EXPECT_EQ(c.wait_state, 2u);
  EXPECT_EQ(c.clock, 10000u);  // the slice ended at once
  EXPECT_EQ(c.a[7], kSsp - 14);
  // Disabled address errors: the odd word access goes through.
  SetUp();
  c.fault_enabled = 0;
  c.a[0] = 0x5001;
  program({0x3010});
  step();
  EXPECT_EQ(c.pc, kStart + 2);
}

// A VDP-style register write that raises an already pending interrupt.
TEST_F(Cpu68kKernel, LateInterruptRunsOneMoreInstruction) {
  cpu68k_state& c = cpu68k_main;
  on_access = [] { cpu68k_raise_irq_late(6); };
  c.a[0] = kHandlerSlot << 16;
  program({0x3080, 0x7205, 0x7406});  // MOVE.W D0,(A0); MOVEQ #5,D1; MOVEQ #6,D2
  EXPECT_EQ(step(), 56u + 28u + 308u);
  EXPECT_EQ(c.d[1], 5u);
  EXPECT_EQ(c.d[2], 0u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 4);
  EXPECT_EQ(c.pc, vector_target(30));
  EXPECT_EQ(cpu68k_irq_delay_flag, 0u);

  // After a MOVE.L the interrupt is taken at once.
  SetUp();
  on_access = [] { cpu68k_raise_irq_late(6); };
  c.a[0] = kHandlerSlot << 16;
  program({0x2080, 0x7205});  // MOVE.L D0,(A0)
  step();
  EXPECT_EQ(c.d[1], 0u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 2);
}

// The extra instruction replaces ir inside the write; the interrupted MOVEM
// still steps its own address register.
TEST_F(Cpu68kKernel, LateInterruptInsideMovemKeepsItsRegister) {
  cpu68k_state& c = cpu68k_main;
  on_access = [] { cpu68k_raise_irq_late(6); };
  cpu68k_write_sr(0x2700);
  c.a[0] = 0x1234;
  c.a[1] = (kHandlerSlot << 16) + 0x100;
  program({0x48A1, 0x8000, 0x7400});  // MOVEM.W D0,-(A1); MOVEQ #0,D2
  step();
  EXPECT_EQ(c.a[1], (kHandlerSlot << 16) + 0xFE);
  EXPECT_EQ(c.a[0], 0x1234u);
  EXPECT_EQ(c.pc, kStart + 6);
}

// Called from outside a run (a Z80 write to the VDP): a stopped or halted CPU
// runs no instruction; the level is stored and taken as the wait state allows.
TEST_F(Cpu68kKernel, LateInterruptRunsNothingOnAWaitingCpu) {
  cpu68k_state& c = cpu68k_main;
  program({0x4E72, 0x2300, 0x7205});  // STOP #$2300; MOVEQ #5,D1
  cpu68k_advance_to(1000);
  ASSERT_EQ(c.wait_state, 1u);
  cpu68k_raise_irq_late(6);
  EXPECT_EQ(c.d[1], 0u);
  EXPECT_EQ(c.wait_state, 0u);
  EXPECT_EQ(get32(kSsp - 4), kStart + 4);
  EXPECT_EQ(c.pc, vector_target(30));
  EXPECT_EQ(c.clock, 1000u + 308u);

  SetUp();
  program({0x7205});
  c.wait_state = 2;
  cpu68k_raise_irq_late(6);
  EXPECT_EQ(c.d[1], 0u);
  EXPECT_EQ(c.pc, kStart);
  EXPECT_EQ(c.irq_level, 0x600u);
  EXPECT_EQ(c.clock, 0u);
}

// A raise from inside the extra instruction is kept: the higher of the two
// levels is taken, whichever call made it.
TEST_F(Cpu68kKernel, NestedLateInterruptTakesTheHigherLevel) {
  static uint32_t outer, nested;
  for (const auto& [o, n] : {std::pair{6u, 2u}, std::pair{4u, 6u}}) {
    SCOPED_TRACE(testing::Message() << "outer " << o << " nested " << n);
    SetUp();
    outer = o;
    nested = n;
    cpu68k_state& c = cpu68k_main;
    on_access = [] { cpu68k_raise_irq_late(handler_calls == 1 ? outer : nested); };
    c.a[0] = kHandlerSlot << 16;
    program({0x3080, 0x3080});  // the extra instruction writes the register again
    step();
    EXPECT_EQ(handler_calls, 2u);
    EXPECT_EQ(c.sr_mask, 0x600u);
    EXPECT_EQ(c.pc, vector_target(30));
  }
}

TEST_F(Cpu68kKernel, AddressErrorInLateInstructionLeavesNoStuckState) {
  cpu68k_state& c = cpu68k_main;
  on_access = [] { cpu68k_raise_irq_late(6); };
  cpu68k_write_sr(0x2700);
  c.a[0] = kHandlerSlot << 16;
  c.a[1] = 0x5001;
  program({0x3080, 0x3280});  // MOVE.W D0,(A0); MOVE.W D0,(A1) faults
  step();
  EXPECT_EQ(cpu68k_irq_delay_flag, 0u);
  EXPECT_EQ(c.fault_active, 1u);
  EXPECT_EQ(c.pc, vector_target(3));
  EXPECT_EQ(c.irq_level, 0x600u);
  // A later call stores its level again.
  c.ir = 0x2080;
  cpu68k_raise_irq_late(4);
  EXPECT_EQ(c.irq_level, 0x400u);

  // The same outside a run call: the call keeps its own return point.
  SetUp();
  c.a[1] = 0x5001;
  c.ir = 0x3080;
  program({0x3280});
  cpu68k_raise_irq_late(6);
  EXPECT_EQ(cpu68k_irq_delay_flag, 0u);
  EXPECT_EQ(c.fault_active, 1u);
  EXPECT_EQ(c.irq_level, 0x600u);
  // No stale return point: an odd access outside a run call just happens.
  EXPECT_EQ(cpu68k_read16_checked(0x5001, 5), 0u);
}

TEST_F(Cpu68kKernel, NestedRunLeavesTheOuterReturnPoint) {
  cpu68k_state& c = cpu68k_main;
  on_access = [] { cpu68k_advance_to(cpu68k_main.clock + 1); };
  c.a[0] = kHandlerSlot << 16;
  c.a[1] = 0x5001;
  // MOVE.W D0,(A0) runs MOVEQ #1,D2 from inside its write; then MOVE.W (A1),D3 faults.
  program({0x3080, 0x7401, 0x3611, 0x4E71});
  program({0x4E72, 0x2700}, vector_target(3));
  cpu68k_advance_to(2000);
  EXPECT_EQ(c.d[2], 1u);
  EXPECT_EQ(c.fault_active, 1u);
  EXPECT_EQ(c.wait_state, 1u);  // reached the STOP in the handler
  EXPECT_EQ(get32(kSsp - 12), 0x5001u);
}

// Word accesses at offset 0xFFFF wrap within the slot's 64 KB.
TEST_F(Cpu68kKernel, SlotEndWrapsWithinTheSlot) {
  cpu68k_state& c = cpu68k_main;
  auto mem = std::make_unique<uint8_t[]>(65536);
  std::memset(mem.get(), 0, 65536);
  c.map[0x20] = cpu68k_map_slot{mem.get(), nullptr, nullptr, nullptr, nullptr};
  mem[0xFFFF] = 0x34;  // byte at 0x20FFFE
  mem[0] = 0x56;       // byte at 0x200001
  c.fault_enabled = 0;
  c.a[0] = 0x20FFFF;
  c.d[1] = 0xABCD;
  program({0x3010, 0x3081});  // MOVE.W (A0),D0; MOVE.W D1,(A0)
  step();
  EXPECT_EQ(c.d[0], 0x5634u);
  step();
  EXPECT_EQ(mem[0xFFFF], 0xCD);
  EXPECT_EQ(mem[0], 0xAB);
  // Odd stack and odd fetches at the slot's end.
  c.a[7] = 0x210001;
  program({0x6100, 0x0002});  // BSR.W to an odd address
  c.pc = kStart;
  step();
  c.pc = 0x20FFFF;
  step();
  c.map[0x20] = c.map[0x21];
}

// Random code over random memory, odd pointers everywhere: every access stays
// inside the slots' own buffers (each its own allocation, so a sanitizer sees
// any overrun).
TEST_F(Cpu68kKernel, RandomCodeStaysInsideTheSlots) {
  cpu68k_state& c = cpu68k_main;
  std::unique_ptr<uint8_t[]> slot_mem[16];
  uint32_t seed = 0x2468ACE1;
  auto rnd = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (auto& m : slot_mem) {
    m = std::make_unique<uint8_t[]>(65536);
    for (uint32_t i = 0; i < 65536; ++i) m[i] = uint8_t(rnd());
  }
  for (uint32_t s = 0; s < 256; ++s)
    c.map[s] = cpu68k_map_slot{slot_mem[s & 15].get(), nullptr, nullptr, nullptr, nullptr};
  for (int round = 0; round < 1000; ++round) {
    for (uint32_t i = 0; i < 16; ++i) cpu68k_reg(c, i) = rnd();
    c.stack_save[0] = rnd();
    c.stack_save[4] = rnd();
    c.pc = rnd();
    c.wait_state = 0;
    c.fault_active = 0;
    c.fault_enabled = round & 1;
    cpu68k_write_sr(rnd() & 0xA71F);
    c.irq_level = 0;
    c.clock = 0;
    cpu68k_advance_to(50000);
  }
  for (uint32_t s = 0; s < 256; ++s)
    c.map[s] = cpu68k_map_slot{ram + ((s & 15) << 16), nullptr, nullptr, nullptr, nullptr};
}

TEST_F(Cpu68kKernel, RegisterIndexes) {
  cpu68k_state& c = cpu68k_main;
  c.a[7] = 0x1111;
  EXPECT_EQ(cpu68k_peek_reg(15), 0x1111u);
  EXPECT_EQ(cpu68k_peek_reg(18), 0x1111u);
  EXPECT_EQ(cpu68k_peek_reg(19), kUsp);
  EXPECT_EQ(cpu68k_peek_reg(20), 0x1111u);
  cpu68k_poke_reg(17, 0x0015);  // to user mode
  EXPECT_EQ(cpu68k_peek_reg(19), kUsp);
  EXPECT_EQ(cpu68k_peek_reg(20), 0x1111u);
  EXPECT_EQ(cpu68k_peek_reg(17), 0x0015u);
  cpu68k_poke_reg(21, 0x12345);
  EXPECT_EQ(cpu68k_peek_reg(21), 0x2345u);
}

}  // namespace
