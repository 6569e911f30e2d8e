// The parts of the Z80 that single-instruction vectors cannot show: the run
// loop against its target, interrupts, NMI, HALT, prefix chains, sequences
// through R, the save-state image, and arbitrary bytes.
#include <gtest/gtest.h>

#include <vector>

#include "z80/z80_flat.h"

using namespace z80_flat;

namespace {

class Z80 : public ::testing::Test {
 protected:
  void SetUp() override { install(); }
};

uint32_t ack_value = 0;
int ack_calls = 0;
uint32_t counting_ack() {
  ++ack_calls;
  return ack_value;
}

TEST_F(Z80, SetUpState) {
  const z80_cpu& u = z80_unit;
  EXPECT_EQ(u.af, 0x40u);
  EXPECT_EQ(u.pc | u.sp | u.bc | u.de | u.hl | u.ix | u.iy | u.addr_latch, 0u);
  EXPECT_EQ(u.im | u.iff1 | u.iff2 | u.r | u.i | u.irq_level | u.nmi_level, 0u);
  EXPECT_EQ(u.clock, 0u);
  EXPECT_EQ(u.irq_ack(), 0xFFFFFFFFu);
}

TEST_F(Z80, RunLoopStopsAtItsTarget) {
  z80_cpu& u = z80_unit;
  poke(0x0000, {0x01, 0x34, 0x12});  // LD BC,0x1234
  poke(0x0038, {0x00});

  // Already there: nothing is fetched, a pending interrupt is not looked at.
  u.clock = 100;
  u.im = 1;
  u.iff1 = u.iff2 = 1;
  u.irq_level = 1;
  z80_advance_to(100);
  EXPECT_EQ(u.pc, 0u);
  EXPECT_EQ(u.iff1, 1u);

  // One mclk short: the acceptance passes the target, the handler waits.
  u.clock = 99;
  z80_advance_to(100);
  EXPECT_EQ(u.pc, 0x38u);
  EXPECT_EQ(u.clock, 99u + 195);
  EXPECT_EQ(u.r, 0u);

  // One instruction runs to completion; its overshoot stays in the clock.
  u.pc = 0;
  u.irq_level = 0;
  u.clock = 99;
  z80_advance_to(100);
  EXPECT_EQ(u.pc, 3u);
  EXPECT_EQ(u.bc, 0x1234u);
  EXPECT_EQ(u.clock, 99u + 10 * 15);
}

TEST_F(Z80, FetchesUseEachAddressOwnPageAndDataUsesTheHooks) {
  z80_cpu& u = z80_unit;
  static uint8_t page1[0x400], page63[0x400];
  z80_fetch_pages[1] = page1;
  z80_fetch_pages[63] = page63;
  poke(0x03FE, {0x01, 0x34});  // LD BC,nn across the 0x0400 boundary
  page1[0] = 0x12;
  ram[0x0400] = 0x99;
  u.pc = 0x03FE;
  step();
  EXPECT_EQ(u.bc, 0x1234u);
  // The opcode at 0xFFFF, its operand at 0x0000.
  page63[0x3FF] = 0x3E;  // LD A,n
  ram[0x0000] = 0x5A;
  u.pc = 0xFFFF;
  step();
  EXPECT_EQ(u.af >> 8, 0x5Au);
  EXPECT_EQ(u.pc, 0x0001u);
  // Data reads never look at the fetch pages.
  poke(0x0001, {0x3A, 0x00, 0x04});  // LD A,(0x0400)
  step();
  EXPECT_EQ(u.af >> 8, 0x99u);
}

TEST_F(Z80, LockupInsideAnInstructionEndsTheRun) {
  z80_cpu& u = z80_unit;
  z80_store_byte = [](uint32_t a, uint32_t v) {
    if (a == 0x8000) z80_unit.clock = Z80_CLOCK_LOCKUP;
    store(a, v);
  };
  z80_port_in = [](uint32_t) -> uint32_t {
    z80_unit.clock = Z80_CLOCK_LOCKUP;
    return 0;
  };
  struct Case {
    std::vector<uint8_t> code;
    uint32_t pc_after;
  } cases[] = {
      {{0x32, 0x00, 0x80, 0x00}, 3},  // LD (0x8000),A
      {{0xCD, 0x00, 0x90}, 0x9000},   // CALL 0x9000 pushing into 0x8000
      {{0xED, 0xA2, 0x00}, 2},        // INI: its extra comes after the port read
      {{0xED, 0xB2, 0x00}, 0},        // INIR repeating: two extras after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc_after);
    u.pc = 0;
    u.sp = 0x8002;
    u.bc = 0x0510;
    u.hl = 0x4000;
    u.clock = 0;
    for (size_t k = 0; k < c.code.size(); ++k) ram[k] = c.code[k];
    z80_advance_to(3420 * 262);
    EXPECT_EQ(u.pc, c.pc_after);
    EXPECT_EQ(u.clock, Z80_CLOCK_LOCKUP);
    // Every later call sees the clock past any target.
    z80_advance_to(0xFFFFFFFEu);
    EXPECT_EQ(u.pc, c.pc_after);
  }
}

TEST_F(Z80, MaskableInterruptModes) {
  z80_cpu& u = z80_unit;
  struct Case {
    uint8_t im;
    uint32_t ack;
    uint32_t pc;
    bool pushed;
    uint32_t mclk;
  } cases[] = {
      {1, 0x12, 0x0038, true, 195},        // the callback is not asked
      {2, 0xFFFFFF40, 0x5678, true, 285},  // vector at I:0x40
      {2, 0xFFFFFFFF, 0x0200, true, 285},  // the Mega Drive's idle bus: the vector at the odd I:0xFF
      {0, 0xFFFFFFFF, 0x0038, true, 195},  // idle bus: RST 38h
      {0, 0x00C31234, 0x1234, false, 180}, {0, 0x00CD1234, 0x1234, true, 285},
      {0, 0x000000D7, 0x0010, true, 195},  {0, 0x000000FE, 0x0038, true, 195},  // only bits 5-3 of an RST count
      {7, 0x000000D7, 0x0010, true, 195},                                       // an out-of-range mode acts as 0
  };
  poke(0x1240, {0x78, 0x56});
  poke(0x12FE, {0x80, 0x00, 0x02});  // 0x12FE: 0x0080, 0x12FF: 0x0200
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    u.irq_ack = counting_ack;
    ack_value = c.ack;
    ack_calls = 0;
    u.im = c.im;
    u.i = 0x12;
    u.r = 0x33;
    u.pc = 0x4000;
    u.sp = 0x9000;
    u.iff1 = u.iff2 = 1;
    u.irq_level = 1;
    ram[0x8FFE] = ram[0x8FFF] = 0;
    EXPECT_EQ(step() * 15, c.mclk);
    EXPECT_EQ(u.pc, c.pc);
    EXPECT_EQ(u.addr_latch, c.pc);
    EXPECT_EQ(u.sp, c.pushed ? 0x8FFEu : 0x9000u);
    if (c.pushed) {
      EXPECT_EQ(ram[0x8FFE] | ram[0x8FFF] << 8, 0x4000);
    }
    EXPECT_EQ(u.iff1 | u.iff2, 0u);
    EXPECT_EQ(u.r, 0x33u);
    EXPECT_EQ(ack_calls, c.im == 1 ? 0 : 1);
  }
}

TEST_F(Z80, EiShadowAndHalt) {
  z80_cpu& u = z80_unit;
  poke(0x0000, {0xFB, 0xFB, 0x00, 0x00});  // EI, EI, NOP, NOP
  u.im = 1;
  u.sp = 0x9000;
  u.irq_level = 1;
  step();
  step();
  step();  // a run of EIs keeps renewing the shadow: the NOP still runs
  EXPECT_EQ(u.pc, 3u);
  step();
  EXPECT_EQ(u.pc, 0x38u);
  EXPECT_EQ(ram[0x8FFE], 3);

  // HALT stays on its opcode, 4 T-states and one R count per pass.
  u.iff1 = u.iff2 = 0;
  u.pc = 0x0100;
  u.sp = 0x9000;
  u.r = 0;
  poke(0x0100, {0x76});
  u.clock = 0;
  z80_advance_to(600);
  EXPECT_EQ(u.pc, 0x100u);
  EXPECT_EQ(u.in_halt, 1u);
  EXPECT_EQ(u.clock, 600u);
  EXPECT_EQ(u.r, 10u);
  z80_advance_to(601);
  EXPECT_EQ(u.clock, 660u);
  EXPECT_EQ(u.r, 11u);
  // Acceptance leaves the HALT behind it.
  u.iff1 = u.iff2 = 1;
  step();
  EXPECT_EQ(u.pc, 0x38u);
  EXPECT_EQ(u.in_halt, 0u);
  EXPECT_EQ(ram[0x8FFE] | ram[0x8FFF] << 8, 0x101);

  // DD 76: 8 T-states, then an unprefixed HALT.
  u.iff1 = u.iff2 = 0;
  u.pc = 0x0200;
  poke(0x0200, {0xDD, 0x76});
  EXPECT_EQ(step(), 8u);
  EXPECT_EQ(u.pc, 0x201u);
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(u.pc, 0x201u);
}

TEST_F(Z80, NmiOnRisingEdges) {
  z80_cpu& u = z80_unit;
  poke(0x0200, {0x76});
  poke(0x0066, {0xED, 0x45});  // RETN
  u.pc = 0x200;
  u.sp = 0x9000;
  u.iff1 = 0;
  u.iff2 = 1;
  u.r = 5;
  z80_advance_to(60);  // halted
  ASSERT_EQ(u.in_halt, 1u);
  const uint32_t before = u.clock;
  z80_drive_nmi(1);
  EXPECT_EQ(u.pc, 0x66u);
  EXPECT_EQ(u.addr_latch, 0x66u);
  EXPECT_EQ(u.clock, before + 165);
  EXPECT_EQ(u.in_halt, 0u);
  EXPECT_EQ(u.iff2, 1u);
  EXPECT_EQ(u.r, 6u);
  EXPECT_EQ(ram[0x8FFE] | ram[0x8FFF] << 8, 0x201);
  // Held high: no second NMI.
  z80_drive_nmi(1);
  EXPECT_EQ(u.sp, 0x8FFEu);
  // RETN brings back the enable state from before.
  step();
  EXPECT_EQ(u.pc, 0x201u);
  EXPECT_EQ(u.iff1, 1u);
  z80_drive_nmi(0);
  z80_drive_nmi(1);
  EXPECT_EQ(u.pc, 0x66u);
  EXPECT_EQ(u.iff1, 0u);
}

TEST_F(Z80, PrefixChainsAndRCounting) {
  z80_cpu& u = z80_unit;
  struct Case {
    std::vector<uint8_t> code;
    uint32_t tstates, r_gain, pc;
  } cases[] = {
      {{0xDD, 0xDD, 0x21, 0x34, 0x12}, 18, 2, 5},  // IX = 0x1234
      {{0xDD, 0xFD, 0x21, 0x34, 0x12}, 18, 2, 5},  // the last prefix wins: IY
      {{0xDD, 0xED, 0x44}, 12, 3, 3},              // NEG
      {{0xFD, 0xCB, 0x02, 0xC6}, 23, 2, 4},        // SET 0,(IY+2)
      {{0xED, 0x00}, 8, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tstates);
    install();
    for (size_t k = 0; k < c.code.size(); ++k) ram[k] = c.code[k];
    u.af = 0x8000;
    u.iy = 0x3000;
    EXPECT_EQ(step(), c.tstates);
    EXPECT_EQ(u.r, c.r_gain);
    EXPECT_EQ(u.pc, c.pc);
  }
  install();
  poke(0, {0xDD, 0xDD, 0x21, 0x34, 0x12});
  step();
  EXPECT_EQ(u.ix, 0x1234u);
  install();
  poke(0, {0xDD, 0xFD, 0x21, 0x34, 0x12});
  step();
  EXPECT_EQ(u.iy, 0x1234u);
  EXPECT_EQ(u.ix, 0u);

  // Memory full of prefixes still returns at the end of every run call.
  install();
  std::memset(ram, 0xDD, sizeof ram);
  for (uint32_t line = 1; line <= 262; ++line) {
    z80_advance_to(line * 3420);
    ASSERT_GE(u.clock, line * 3420);
    ASSERT_LT(u.clock, (line + 1) * 3420);
  }
}

TEST_F(Z80, RefreshRegisterThroughLdRA) {
  z80_cpu& u = z80_unit;
  // LD R,A; three NOPs; LD A,R.
  struct Case {
    uint8_t a, want;
  } cases[] = {{0x80, 0x85}, {0x7F, 0x04}};
  for (const Case& c : cases) {
    install();
    poke(0, {0xED, 0x4F, 0x00, 0x00, 0x00, 0xED, 0x5F});
    u.af = static_cast<uint32_t>(c.a) << 8;
    u.iff2 = 1;
    for (int k = 0; k < 5; ++k) step();
    EXPECT_EQ(u.af >> 8, c.want);
    EXPECT_TRUE(u.af & Z80_FLAG_PV);
  }
  // Straight after LD R,A the low seven bits wrap past 0x7F.
  install();
  poke(0, {0xED, 0x4F, 0xED, 0x5F});
  u.af = 0x7F00;
  step();
  step();
  EXPECT_EQ(u.af >> 8, 0x01u);
}

TEST_F(Z80, BlockRepeatPassesAndAnInterruptBetweenThem) {
  z80_cpu& u = z80_unit;
  poke(0x1000, {0xED, 0xB0});  // LDIR
  poke(0x2000, {1, 2, 3});
  poke(0x0038, {0xFB, 0xC9});  // EI; RET
  u.pc = 0x1000;
  u.sp = 0x9000;
  u.hl = 0x2000;
  u.de = 0x3000;
  u.bc = 3;
  u.im = 1;
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(u.pc, 0x1000u);
  u.iff1 = u.iff2 = 1;
  u.irq_level = 1;
  step();  // accepted between passes: returns to the ED byte
  EXPECT_EQ(ram[0x8FFE] | ram[0x8FFF] << 8, 0x1000);
  u.irq_level = 0;
  step();
  step();
  EXPECT_EQ(u.pc, 0x1000u);
  EXPECT_EQ(step(), 21u);
  EXPECT_EQ(step(), 16u);
  EXPECT_EQ(u.pc, 0x1002u);
  EXPECT_EQ(u.bc, 0u);
  EXPECT_FALSE(u.af & Z80_FLAG_PV);
  EXPECT_EQ(ram[0x3000] | ram[0x3001] << 8 | ram[0x3002] << 16, 0x030201);
}

// CPIR and CPDR stop on the first match: HL past it, BC counted down, Z and
// N set, P/V while BC is not 0, carry kept; each pass but the last costs 21.
TEST_F(Z80, CompareRepeatsStopOnAMatch) {
  z80_cpu& u = z80_unit;
  struct Case {
    const char* name;
    uint8_t op;
    uint32_t hl, bc;
    uint32_t passes, hl_after, bc_after, flags;
  } cases[] = {
      {"CPIR", 0xB1, 0x2000, 5, 4, 0x2004, 1, Z80_FLAG_Z | Z80_FLAG_PV | Z80_FLAG_N | Z80_FLAG_C},
      {"CPIR with the match as the last byte", 0xB1, 0x2000, 4, 4, 0x2004, 0, Z80_FLAG_Z | Z80_FLAG_N | Z80_FLAG_C},
      {"CPDR", 0xB9, 0x2004, 5, 2, 0x2002, 3, Z80_FLAG_Z | Z80_FLAG_PV | Z80_FLAG_N | Z80_FLAG_C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    poke(0x1000, {0xED, c.op});
    poke(0x2000, {'A', 'B', 'C', 'X', 'D'});
    u.pc = 0x1000;
    u.af = 'X' << 8 | Z80_FLAG_C;
    u.hl = c.hl;
    u.bc = c.bc;
    uint32_t passes = 0, cost = 0;
    while (u.pc == 0x1000 && passes < 10) {
      cost += step();
      ++passes;
    }
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(cost, 21 * (c.passes - 1) + 16);
    EXPECT_EQ(u.pc, 0x1002u);
    EXPECT_EQ(u.hl, c.hl_after);
    EXPECT_EQ(u.bc, c.bc_after);
    EXPECT_EQ(u.af & 0xFF, c.flags);
    EXPECT_EQ(u.af >> 8, uint32_t('X'));
  }
}

// Devices catch up to the clock a Z80 access carries, so every access of an
// instruction must see its whole table cost already charged; only the extras
// of block input come between its two accesses.
std::vector<std::pair<char, uint32_t>> accesses;  // kind and T-states at the access

// Jumps to themselves are run many passes at a time; one run call per
// instruction is the plain loop. Both must reach every target in the same
// state, whatever the loop, its prefix, B, the interrupt inputs or where a
// target falls.
TEST_F(Z80, SelfJumpsMatchTheLoopRunOneInstructionAtATime) {
  struct loop_case {
    const char* name;
    std::vector<uint8_t> code;  // at 0x0100; an IM 1 handler at 0x0038
    uint8_t b;
    uint8_t iff;
    uint8_t irq;
  } cases[] = {
      {"jr_masked_irq", {0x18, 0xFE}, 0, 0, 1},
      {"jr_irq_taken", {0x18, 0xFE}, 0, 1, 1},
      {"ei_then_jr", {0xFB, 0x18, 0xFE}, 0, 0, 1},
      {"dd_jr", {0xDD, 0x18, 0xFE}, 0, 0, 0},
      {"jp", {0xC3, 0x00, 0x01}, 0, 0, 0},
      {"fd_jp", {0xFD, 0xC3, 0x01, 0x01}, 0, 0, 0},
      {"jp_elsewhere", {0xC3, 0x03, 0x01, 0x18, 0xFE}, 0, 0, 0},
      {"djnz_256", {0x10, 0xFE, 0x0C, 0x18, 0xFA}, 0, 0, 0},
      {"djnz_1", {0x10, 0xFE, 0x0C, 0x18, 0xFA}, 1, 0, 0},
      {"djnz_2", {0x10, 0xFE, 0x0C, 0x18, 0xFA}, 2, 0, 0},
      {"djnz_delay_loop", {0x06, 0x16, 0x10, 0xFE, 0x0C, 0x18, 0xF9}, 0x7F, 0, 0},
      {"djnz_irq_taken", {0x10, 0xFE, 0x0C, 0x18, 0xFA}, 90, 1, 1},
      {"dd_djnz", {0xDD, 0x10, 0xFE, 0x0C, 0x18, 0xF9}, 40, 0, 0},
  };
  const uint32_t targets[] = {1, 7, 181, 500, 2000, 2001, 3420, 9999, 60000, 123457};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = [&] {
      install();
      poke(0x0038, {0x3C, 0xFB, 0xC9});  // INC A, EI, RET
      for (size_t i = 0; i < c.code.size(); ++i) ram[0x0100 + i] = c.code[i];
      z80_cpu& u = z80_unit;
      u.pc = 0x0100;
      u.sp = 0xF000;
      u.bc = uint32_t(c.b) << 8;
      u.im = 1;
      u.iff1 = u.iff2 = c.iff;
      u.irq_level = c.irq;
    };
    std::vector<std::vector<uint8_t>> at_once, stepped;
    start();
    for (uint32_t t : targets) {
      z80_advance_to(t);
      at_once.emplace_back(Z80_SNAPSHOT_SIZE);
      z80_snapshot_write(at_once.back().data());
    }
    start();
    for (uint32_t t : targets) {
      while (z80_unit.clock < t) z80_advance_to(z80_unit.clock + 1);
      stepped.emplace_back(Z80_SNAPSHOT_SIZE);
      z80_snapshot_write(stepped.back().data());
    }
    for (size_t k = 0; k < std::size(targets); ++k) EXPECT_EQ(at_once[k], stepped[k]) << "target " << targets[k];
  }
}

// Idle loops over memory only the Z80 changes are run many passes at a time;
// one run call per instruction is the plain loop. Both reach every target in
// the same state, also when a write between run calls or an interrupt ends
// the wait, or when the memory read is not plain.
TEST_F(Z80, IdleLoopsMatchTheLoopRunOneInstructionAtATime) {
  struct idle_case {
    const char* name;
    std::vector<uint8_t> code;  // at 0x0100; an IM 1 handler at 0x0038 sets the flag at 0x8000
    uint8_t iff, irq;
    bool plain;
  } cases[] = {
      {"ld_or_jr_z", {0x3A, 0x00, 0x80, 0xB7, 0x28, 0xFA, 0x0C, 0x18, 0xF7}, 0, 1, true},
      {"ld_or_jr_z_irq_pending", {0x3A, 0x00, 0x80, 0xB7, 0x28, 0xFA, 0x0C, 0x18, 0xF7}, 1, 1, true},
      {"hl_and_jp_z", {0x7E, 0xE6, 0x80, 0xCA, 0x00, 0x01, 0x0C, 0x18, 0xF7}, 0, 0, true},
      {"bit_ix_jr_z", {0xDD, 0xCB, 0x00, 0x46, 0x28, 0xFA, 0x0C, 0x18, 0xF7}, 0, 0, true},
      {"de_cp_jr_nz", {0x1A, 0xFE, 0x01, 0x20, 0xFB, 0x0C, 0x18, 0xF8}, 0, 0, true},
      {"not_plain", {0x3A, 0x00, 0x80, 0xB7, 0x28, 0xFA, 0x0C, 0x18, 0xF7}, 0, 0, false},
      {"busy_counter", {0x7E, 0x3C, 0x77, 0x18, 0xFB}, 0, 0, true},
  };
  std::vector<uint32_t> targets;
  for (uint32_t k = 1, t = 0; k <= 200; ++k) targets.push_back(t += 150 + (k * 2654435761u >> 16) % 5000);
  // A read that is not plain counts itself, so a skipped one shows.
  static bool plain;
  static uint32_t reads;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = [&] {
      install();
      plain = c.plain;
      reads = 0;
      z80_read_plain = [](uint32_t) { return plain; };
      if (!plain)
        z80_load_byte = [](uint32_t a) {
          ++reads;
          return uint32_t(ram[a & 0xFFFF]);
        };
      poke(0x0038, {0xF5, 0x3E, 0x01, 0x32, 0x00, 0x80, 0xF1, 0xC9});  // PUSH AF, LD A,1, LD (0x8000),A, POP AF, RET
      for (size_t i = 0; i < c.code.size(); ++i) ram[0x0100 + i] = c.code[i];
      z80_cpu& u = z80_unit;
      u.pc = 0x0100;
      u.sp = 0xF000;
      u.hl = u.de = 0x8000;
      u.ix = 0x8000;
      u.im = 1;
      u.iff1 = u.iff2 = c.iff;
      u.irq_level = c.irq;
    };
    // Between run calls the flag is set once and cleared again later.
    auto between = [](size_t k) {
      if (k == 60) ram[0x8000] = 1;
      if (k == 61) ram[0x8000] = 0;
    };
    // The CPU, the flag bytes and the count of reads that are not plain.
    auto record = [](std::vector<std::vector<uint8_t>>& into) {
      std::vector<uint8_t>& r = into.emplace_back(Z80_SNAPSHOT_SIZE);
      z80_snapshot_write(r.data());
      r.insert(r.end(), ram + 0x8000, ram + 0x8004);
      r.push_back(uint8_t(reads));
    };
    std::vector<std::vector<uint8_t>> at_once, stepped;
    start();
    for (size_t k = 0; k < targets.size(); ++k) {
      between(k);
      z80_advance_to(targets[k]);
      record(at_once);
    }
    start();
    for (size_t k = 0; k < targets.size(); ++k) {
      between(k);
      while (z80_unit.clock < targets[k]) z80_advance_to(z80_unit.clock + 1);
      record(stepped);
    }
    for (size_t k = 0; k < targets.size(); ++k) {
      EXPECT_TRUE(at_once[k] == stepped[k]) << "target " << targets[k];
      if (at_once[k] != stepped[k]) break;
    }
  }
}

TEST_F(Z80, AccessesCarryTheClockOfTheInstructionsEnd) {
  z80_cpu& u = z80_unit;
  z80_load_byte = [](uint32_t a) {
    accesses.emplace_back('r', z80_unit.clock / Z80_MCLK_PER_TSTATE);
    return load(a);
  };
  z80_store_byte = [](uint32_t a, uint32_t v) {
    accesses.emplace_back('w', z80_unit.clock / Z80_MCLK_PER_TSTATE);
    store(a, v);
  };
  z80_port_in = [](uint32_t) -> uint32_t {
    accesses.emplace_back('i', z80_unit.clock / Z80_MCLK_PER_TSTATE);
    return 0xFF;
  };
  z80_port_out = [](uint32_t, uint32_t) { accesses.emplace_back('o', z80_unit.clock / Z80_MCLK_PER_TSTATE); };
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<std::pair<char, uint32_t>> expect;
  } cases[] = {
      {"OUT (n),A", {0xD3, 0x10}, {{'o', 11}}},
      {"LD (nn),A", {0x32, 0x00, 0x80}, {{'w', 13}}},
      {"CALL nn", {0xCD, 0x00, 0x90}, {{'w', 17}, {'w', 17}}},
      {"CALL NZ,nn taken: its extra first", {0xC4, 0x00, 0x90}, {{'w', 17}, {'w', 17}}},
      {"RET NZ taken", {0xC0}, {{'r', 11}, {'r', 11}}},
      {"OUT (C),A", {0xED, 0x79}, {{'o', 12}}},
      {"LD (IX+d),n", {0xDD, 0x36, 0x02, 0x99}, {{'w', 19}}},
      {"SET 0,(IY+d)", {0xFD, 0xCB, 0x02, 0xC6}, {{'r', 23}, {'w', 23}}},
      {"DD DD LD (IX+d),A", {0xDD, 0xDD, 0x77, 0x01}, {{'w', 23}}},
      {"INI: the read, then the block-input extra", {0xED, 0xA2}, {{'i', 16}, {'w', 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u.pc = 0x0100;
    u.sp = 0x8000;
    u.af = 0x0000;  // NZ holds
    u.bc = 0x0210;
    u.hl = u.ix = u.iy = 0x4000;
    for (size_t k = 0; k < c.code.size(); ++k) ram[0x0100 + k] = c.code[k];
    accesses.clear();
    step();
    EXPECT_EQ(accesses, c.expect);
  }
}

TEST_F(Z80, SnapshotLayoutRoundTripAndMasking) {
  z80_cpu& u = z80_unit;
  u.pc = 0x1234;
  u.sp = 0xFFFE;
  u.af = 0xA5C3;
  u.bc = 0x0102;
  u.ix = 0xBEEF;
  u.addr_latch = 0x2800;
  u.hl_alt = 0x7777;
  u.r = 0x9C;
  u.r_bit7 = 0x80;
  u.iff1 = 1;
  u.iff2 = 1;
  u.im = 2;
  u.i = 0x3F;
  u.irq_level = 1;
  u.ei_shadow = 1;
  u.clock = 0x00ABCDEF;
  uint8_t a[Z80_SNAPSHOT_SIZE], b[Z80_SNAPSHOT_SIZE];
  ASSERT_EQ(z80_snapshot_write(a), Z80_SNAPSHOT_SIZE);
  const std::pair<size_t, uint8_t> at[] = {{0x00, 0x34}, {0x01, 0x12}, {0x02, 0x00}, {0x08, 0xC3}, {0x09, 0xA5},
                                           {0x0D, 0x01}, {0x19, 0xBE}, {0x21, 0x28}, {0x31, 0x77}, {0x34, 0x9C},
                                           {0x35, 0x80}, {0x39, 0x02}, {0x3A, 0x3F}, {0x3D, 0x01}, {0x3E, 0x01},
                                           {0x40, 0xEF}, {0x42, 0xAB}, {0x43, 0x00}, {0x48, 0x00}, {0x4B, 0x00}};
  for (auto [off, v] : at) EXPECT_EQ(a[off], v) << "offset " << off;
  install();
  z80_snapshot_read(a);
  z80_snapshot_write(b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

  // The two interrupt flip-flops are saved apart (an NMI leaves IFF2 alone).
  for (const auto& [iff1, iff2] : {std::pair{1, 0}, std::pair{0, 1}}) {
    u.iff1 = uint8_t(iff1);
    u.iff2 = uint8_t(iff2);
    z80_snapshot_write(a);
    u.iff1 = u.iff2 = 0xFF;
    z80_snapshot_read(a);
    EXPECT_EQ(u.iff1, iff1);
    EXPECT_EQ(u.iff2, iff2);
    z80_snapshot_write(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  }

  // A hostile image: every byte 0xFF.
  std::memset(a, 0xFF, sizeof a);
  z80_snapshot_read(a);
  EXPECT_EQ(u.pc, 0xFFFFu);
  EXPECT_EQ(u.hl_alt, 0xFFFFu);
  EXPECT_EQ(u.r_bit7, 0x80u);
  EXPECT_EQ(u.iff1 + u.iff2 + u.in_halt + u.ei_shadow, 4u);
  EXPECT_EQ(u.im, 0u);
  EXPECT_EQ(u.irq_ack(), 0xFFFFFFFFu);
  z80_snapshot_write(b);
  EXPECT_EQ(b[0x02] | b[0x03] | b[0x3C] | b[0x3F] | b[0x44] | b[0x48], 0);
  // It was saved in a lockup: the Z80 stays stopped.
  z80_advance_to(0xFFFFFFFFu);
  EXPECT_EQ(u.pc, 0xFFFFu);
}

// xorshift32: reproducible noise.
uint32_t noise_state = 1;
uint32_t noise() {
  noise_state ^= noise_state << 13;
  noise_state ^= noise_state >> 17;
  noise_state ^= noise_state << 5;
  return noise_state;
}

TEST_F(Z80, ArbitraryBytesKeepTheRecordInRange) {
  z80_cpu& u = z80_unit;
  z80_port_in = [](uint32_t) { return noise() & 0xFF; };
  for (uint32_t round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    noise_state = 0x9E3779B9u + round;
    for (auto& b : ram) b = static_cast<uint8_t>(noise());
    uint8_t image[Z80_SNAPSHOT_SIZE];
    for (auto& b : image) b = static_cast<uint8_t>(noise());
    z80_snapshot_read(image);
    u.irq_ack = [] { return noise(); };
    u.clock = 0;
    for (uint32_t line = 1; line <= 262; ++line) {
      const uint32_t n = noise();
      z80_drive_irq(n & 1);
      if ((n & 0x70) == 0) z80_drive_nmi((n >> 8) & 1);
      z80_advance_to(line * 3420);
      ASSERT_GE(u.clock, line * 3420);
      const uint32_t slots[] = {u.pc, u.sp,         u.af,     u.bc,     u.de,     u.hl,    u.ix,
                                u.iy, u.addr_latch, u.af_alt, u.bc_alt, u.de_alt, u.hl_alt};
      for (uint32_t s : slots) ASSERT_LE(s, 0xFFFFu);
      ASSERT_LE(u.iff1 | u.iff2 | u.in_halt | u.ei_shadow, 1u);
      ASSERT_LE(u.im, 2u);
    }
  }
}

}  // namespace
