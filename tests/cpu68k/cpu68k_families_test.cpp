// Arithmetic, logic, shift, bit and multiple-register instructions of the main
// 68000: what the recorded vectors cannot show (the calls made to a slot's
// handlers, the flags an instruction run from inside a write sees, the divide
// edge cases), on a bare CPU over 64 KB of RAM repeated through the map.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_flat.h"
#include "cpu68k/cpu68k_kernel.h"

namespace {

alignas(2) uint8_t ram[1 << 16];
constexpr uint32_t kStart = 0x1000, kSsp = 0x8000,
                   kDev = 0x100000;       // slot 0x10 reaches the handlers
constexpr uint32_t kVectorBase = 0x4000;  // vector v leads to kVectorBase + 16 v

struct Access {
  char kind;  // 'r' or 'w'
  int bits;
  uint32_t addr, value;
  uint32_t ccr = 0;  // CCR image at the call
  bool operator==(const Access&) const = default;
};
std::vector<Access> accesses;
uint32_t dev_value = 0;  // what every read returns

uint32_t ccr_now() { return cpu68k_peek_reg(17) & 0x1F; }
uint32_t dev_read8(uint32_t a) {
  accesses.push_back({'r', 8, a, 0, ccr_now()});
  return dev_value & 0xFF;
}
uint32_t dev_read16(uint32_t a) {
  accesses.push_back({'r', 16, a, 0, ccr_now()});
  return dev_value & 0xFFFF;
}
void dev_write8(uint32_t a, uint32_t v) { accesses.push_back({'w', 8, a, v, ccr_now()}); }
void dev_write16(uint32_t a, uint32_t v) { accesses.push_back({'w', 16, a, v, ccr_now()}); }

const cpu68k_flat::memory mem{ram, sizeof ram};
void put16(uint32_t a, uint32_t v) { mem.put16(a, v); }
void put32(uint32_t a, uint32_t v) { mem.put32(a, v); }
uint32_t get16(uint32_t a) { return mem.get16(a); }

class Cpu68kFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(ram, 0, sizeof ram);
    mem.map();
    cpu68k_main.map[kDev >> 16] = cpu68k_map_slot{ram, dev_read8, dev_read16, dev_write8, dev_write16};
    for (uint32_t v = 0; v < 64; ++v) put32(v * 4, kVectorBase + v * 16);
    cpu68k_flat::reset(0x2700, kSsp, kStart);
    accesses.clear();
    dev_value = 0;
  }
  // Places the words at kStart and runs that one instruction; returns its
  // cost in 68000 cycles.
  static uint32_t run(std::initializer_list<uint16_t> words) {
    uint32_t at = kStart;
    for (uint16_t w : words) {
      put16(at, w);
      at += 2;
    }
    cpu68k_state& c = cpu68k_main;
    c.pc = kStart;
    const uint32_t before = c.clock;
    cpu68k_advance_to(before + 1);
    return (c.clock - before) / 7;
  }
  static void set_ccr(uint32_t ccr) { cpu68k_write_sr((cpu68k_peek_reg(17) & ~0x1Fu) | ccr); }
};

// Read-modify-write forms read once and write once at one address, longs high
// word first; CLR never reads; MOVEM, MOVEP and PC-relative reads take their
// own roads.
TEST_F(Cpu68kFamilies, AccessesThroughSlotHandlers) {
  struct Case {
    const char* name;
    std::initializer_list<uint16_t> code;
    uint32_t read;  // what the handlers return
    std::vector<Access> want;
  };
  const uint32_t A = kDev + 0x100;
  const Case cases[] = {
      {"ADD.L D0,(A0)",
       {0xD190},
       0,
       {{'r', 16, A, 0}, {'r', 16, A + 2, 0}, {'w', 16, A, 0x1234}, {'w', 16, A + 2, 0x5678}}},
      {"NOT.W (A0)", {0x4650}, 0x00FF, {{'r', 16, A, 0}, {'w', 16, A, 0xFF00}}},
      {"CLR.W (A0)", {0x4250}, 0xFFFF, {{'w', 16, A, 0}}},
      {"CLR.L -(A1)", {0x42A1}, 0xFFFF, {{'w', 16, A + 0x1C, 0}, {'w', 16, A + 0x1E, 0}}},
      {"TST.L (A0)", {0x4A90}, 0xFFFF, {{'r', 16, A, 0}, {'r', 16, A + 2, 0}}},
      {"BSET #0,(A0) on a set bit", {0x08D0, 0x0000}, 0xFFFF, {{'r', 8, A, 0}, {'w', 8, A, 0xFF}}},
      {"LSL.W (A0)", {0xE3D0}, 0xFFFF, {{'r', 16, A, 0}, {'w', 16, A, 0xFFFE}}},
      {"ADDX.L -(A1),-(A0)",
       {0xD189},
       0xFFFF,
       {{'r', 16, A + 0x1C, 0},
        {'r', 16, A + 0x1E, 0},
        {'r', 16, A - 4, 0},
        {'r', 16, A - 2, 0},
        {'w', 16, A - 4, 0xFFFF},
        {'w', 16, A - 2, 0xFFFE}}},
      {"MOVEM.L A0-A1,-(A0)",
       {0x48E0, 0x00C0},
       0,
       {{'w', 16, A - 2, (A + 0x20) & 0xFFFF},
        {'w', 16, A - 4, (A + 0x20) >> 16},
        {'w', 16, A - 6, A & 0xFFFF},
        {'w', 16, A - 8, A >> 16}}},
      {"MOVEP.L D0,(1,A0)",
       {0x01C8, 0x0001},
       0,
       {{'w', 8, A + 1, 0x12}, {'w', 8, A + 3, 0x34}, {'w', 8, A + 5, 0x56}, {'w', 8, A + 7, 0x78}}},
      {"MOVEP.W (0,A0),D0", {0x0108, 0x0000}, 0xFFFF, {{'r', 8, A, 0}, {'r', 8, A + 2, 0}}},
  };
  for (const Case& k : cases) {
    SetUp();
    dev_value = k.read;
    cpu68k_main.d[0] = 0x12345678;
    cpu68k_main.a[0] = A;
    cpu68k_main.a[1] = A + 0x20;
    run(k.code);
    std::vector<Access> got = accesses;
    for (Access& g : got) g.ccr = 0;
    std::vector<Access> want = k.want;
    for (Access& w : want) w.ccr = 0;
    EXPECT_EQ(got, want) << k.name;
  }
  // PC-relative operands come straight from memory even in a handled slot.
  SetUp();
  put16(kStart + 2 + 0x20, 0xBEEF);
  cpu68k_main.map[0] = cpu68k_map_slot{ram, dev_read8, dev_read16, dev_write8, dev_write16};
  run({0xC07A, 0x0020});  // AND.W (d16,PC),D0
  EXPECT_TRUE(accesses.empty());
}

// The flags an instruction run from inside the write (a late interrupt) finds:
// some instructions store before their write, some after, NBCD and ROXL split.
TEST_F(Cpu68kFamilies, FlagsStoredAroundTheWrite) {
  struct Case {
    const char* name;
    std::initializer_list<uint16_t> code;
    uint32_t operand, ccr_before, ccr_at_write, ccr_after;
  };
  const Case cases[] = {
      {"AND.W D0,(A0)", {0xC150}, 0x8000, 0x00, 0x08, 0x08},
      {"ANDI.W #,(A0)", {0x0250, 0x8000}, 0x8000, 0x00, 0x08, 0x08},
      {"OR.W D0,(A0)", {0x8150}, 0x8000, 0x00, 0x00, 0x08},
      {"EOR.W D0,(A0)", {0xB150}, 0x0000, 0x04, 0x04, 0x08},
      {"NOT.W (A0)", {0x4650}, 0x0000, 0x00, 0x00, 0x08},
      {"NEG.W (A0)", {0x4450}, 0x0001, 0x00, 0x19, 0x19},
      {"ADDQ.W #1,(A0)", {0x5250}, 0xFFFF, 0x00, 0x15, 0x15},
      {"NBCD (A0)", {0x4810}, 0x0020, 0x04, 0x06, 0x1B},
      {"ROXL.W (A0)", {0xE5D0}, 0x8001, 0x10, 0x11, 0x11},
      {"ASR.W (A0)", {0xE0D0}, 0x8001, 0x00, 0x00, 0x19},
      {"BCLR #15,(A0) tests a byte", {0x0890, 0x000F}, 0x0080, 0x04, 0x00, 0x00},
  };
  for (const Case& k : cases) {
    SetUp();
    cpu68k_main.d[0] = 0x8000;
    cpu68k_main.a[0] = kDev + 0x200;
    dev_value = k.operand;
    set_ccr(k.ccr_before);
    run(k.code);
    ASSERT_FALSE(accesses.empty()) << k.name;
    EXPECT_EQ(accesses.back().kind, 'w') << k.name;
    EXPECT_EQ(accesses.back().ccr, k.ccr_at_write) << k.name;
    EXPECT_EQ(ccr_now(), k.ccr_after) << k.name;
  }
}

// Results and costs at the edges of multiply, divide and shift.
TEST_F(Cpu68kFamilies, DataDependentResultsAndTimes) {
  struct Case {
    const char* name;
    std::initializer_list<uint16_t> code;
    uint32_t d0, d1, ccr_before;
    uint32_t want_d0, want_ccr, want_cycles;
  };
  const Case cases[] = {
      {"MULU #0,D0", {0xC0FC, 0x0000}, 7, 0, 0, 0, 0x04, 42},
      {"MULU.W D1,D0 low words", {0xC0C1}, 0xFFFF0003, 0x10002, 0, 6, 0x00, 40},
      {"MULS #-1,D0", {0xC1FC, 0xFFFF}, 2, 0, 0, 0xFFFFFFFE, 0x08, 44},
      {"MULS #0x5555,D0", {0xC1FC, 0x5555}, 0, 0, 0, 0, 0x04, 74},
      {"DIVU #2,D0", {0x80FC, 0x0002}, 7, 0, 0, 0x10003, 0x00, 4 + 134},
      {"DIVU #1,D0 overflow", {0x80FC, 0x0001}, 0x10000, 0, 0x04, 0x10000, 0x0E, 14},
      {"DIVU #1,D0 of 0", {0x80FC, 0x0001}, 0, 0, 0, 0, 0x04, 140},
      {"DIVS #1,D0 of 0", {0x81FC, 0x0001}, 0, 0, 0, 0, 0x04, 154},
      {"DIVS #-2,D0 of -7", {0x81FC, 0xFFFE}, uint32_t(-7), 0, 0, 0xFFFF0003, 0x00, 0},
      {"DIVS #2,D0 overflow", {0x81FC, 0x0002}, 0x80000000, 0, 0, 0x80000000, 0x0A, 4 + 18},
      {"DIVS #-1,D0 of 0x80000000 overflows", {0x81FC, 0xFFFF}, 0x80000000, 0, 0x01, 0x80000000, 0x0A, 4 + 18},
      {"ASL.W D1,D0 by 16", {0xE360}, 1, 16, 0, 0, 0x17, 38},
      {"ASL.W D1,D0 by 17", {0xE360}, 1, 17, 0, 0, 0x06, 40},
      {"ASR.B D1,D0 by 63", {0xE220}, 0x80, 63, 0, 0xFF, 0x19, 132},
      {"LSR.L D1,D0 by 32", {0xE2A8}, 0x80000000, 32, 0, 0, 0x15, 72},
      {"LSR.L D1,D0 by 0x43 counts 3", {0xE2A8}, 0x10, 0x43, 0, 2, 0x00, 14},
      {"ROXR.B D1,D0 by 9", {0xE230}, 0x5A, 9, 0x10, 0x5A, 0x11, 24},
      {"ROXL.W D1,D0 by 0", {0xE370}, 0x1234, 0, 0x10, 0x1234, 0x11, 6},
      {"ROL.B D1,D0 by 0 clears C", {0xE338}, 0x81, 0, 0x11, 0x81, 0x18, 6},
      {"LSL.L D1,D1 counts first", {0xE3A9}, 0, 4, 0, 0, 0x00, 16},
  };
  for (const Case& k : cases) {
    SetUp();
    cpu68k_main.d[0] = k.d0;
    cpu68k_main.d[1] = k.d1;
    set_ccr(k.ccr_before);
    const uint32_t cycles = run(k.code);
    EXPECT_EQ(cpu68k_main.d[0], k.want_d0) << k.name;
    EXPECT_EQ(ccr_now(), k.want_ccr) << k.name;
    if (k.want_cycles) {
      EXPECT_EQ(cycles, k.want_cycles) << k.name;
    }
  }
  EXPECT_EQ(cpu68k_main.d[1], 0x40u);  // the last case: LSL.L D1,D1 with D1 = 4
}

TEST_F(Cpu68kFamilies, DivideByZeroTraps) {
  cpu68k_main.d[0] = 0x1234;
  set_ccr(0x1F);
  const uint32_t cycles = run({0x81FC, 0x0000});  // DIVS #0,D0
  EXPECT_EQ(cpu68k_main.pc, kVectorBase + 5 * 16);
  EXPECT_EQ(cpu68k_main.d[0], 0x1234u);
  EXPECT_EQ(ccr_now(), 0x1Eu);
  EXPECT_EQ(cycles, 4u + 38);
  // The frame holds the address after the instruction.
  EXPECT_EQ(get16(kSsp - 4) << 16 | get16(kSsp - 2), kStart + 4);
}

TEST_F(Cpu68kFamilies, MovemRegisterOrderAndCost) {
  // MOVEM.L D0-D7/A0-A6,-(A7): 8 + 15 x 8 cycles, D0 lowest, A6 highest.
  for (uint32_t i = 0; i < 8; ++i) cpu68k_main.d[i] = 0x100 + i;
  for (uint32_t i = 0; i < 7; ++i) cpu68k_main.a[i] = 0x200 + i;
  EXPECT_EQ(run({0x48E7, 0xFFFE}), 128u);
  EXPECT_EQ(cpu68k_main.a[7], kSsp - 60);
  EXPECT_EQ(get16(kSsp - 60 + 2), 0x100u);
  EXPECT_EQ(get16(kSsp - 4 + 2), 0x206u);
  // MOVEM.W (A0)+,D0/A1: words sign-extended into whole registers.
  SetUp();
  cpu68k_main.a[0] = 0x2000;
  put16(0x2000, 0x8001);
  put16(0x2002, 0x7FFF);
  EXPECT_EQ(run({0x4C98, 0x0201}), 12u + 8);
  EXPECT_EQ(cpu68k_main.d[0], 0xFFFF8001u);
  EXPECT_EQ(cpu68k_main.a[1], 0x7FFFu);
  EXPECT_EQ(cpu68k_main.a[0], 0x2004u);
  // An empty mask moves nothing and costs the fixed part only.
  SetUp();
  cpu68k_main.a[0] = 0x2000;
  EXPECT_EQ(run({0x48A0, 0x0000}), 8u);
  EXPECT_EQ(cpu68k_main.a[0], 0x2000u);
  // An odd start faults before anything moves.
  SetUp();
  cpu68k_main.a[0] = 0x2001;
  cpu68k_main.d[0] = 0x5555;
  run({0x4C90, 0x0001});
  EXPECT_EQ(cpu68k_main.d[0], 0x5555u);
  EXPECT_EQ(cpu68k_main.pc, kVectorBase + 3 * 16);
}

}  // namespace
