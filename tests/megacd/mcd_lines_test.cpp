// Line scheduling of the Mega CD: the timer, the CD drive's tick, the
// interrupt priority and the stopwatch, with both CPUs idle (main halted, sub
// held) so only the line-rate hardware acts.
#include "console/machine.h"
#include "megacd/mcd_fixture.h"

namespace mcd_test {
namespace {

class MegaCdLines : public MegaCd {
 protected:
  void SetUp() override {
    MegaCd::SetUp();
    mcd_unit.mcd_line_base = 0;
    cpu68k_sub.clock = 0;
    cpu68k_main.clock = 0;
    line = 0;
  }
  // One line; returns the pending bits it left, then clears them.
  uint8_t run_line() {
    ++line;
    mcd_run_line(line * 3420);
    const uint8_t pending = mcd_unit.mcd_irq_pending_bits;
    mcd_unit.mcd_irq_pending_bits = 0;
    return pending;
  }
  // The timer started by the sub CPU at offset sclk into the current line.
  void timer_start(uint32_t value, uint32_t offset) {
    cpu68k_sub.clock = mcd_unit.mcd_line_base + offset;
    sub_write8(0xFF8031, value);
  }
  uint32_t line = 0;
};

TEST_F(MegaCdLines, TimerShorterThanALineRaisesOncePerLineAndDrifts) {
  sub_write8(0xFF8033, 0x08);
  timer_start(1, 0);
  int32_t last = int32_t(mcd_unit.mcd_timer_left);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(run_line(), 0x08) << i;
    const int32_t left = int32_t(mcd_unit.mcd_timer_left);
    EXPECT_LE(left, 0);
    EXPECT_LT(left, last);
    last = left;
  }
}

TEST_F(MegaCdLines, TimerReloadLandingOnZeroStopsIt) {
  sub_write8(0xFF8033, 0x08);
  timer_start(1, 112);  // 1536 + 112 - 3184 = -1536, reloaded to 0
  EXPECT_EQ(run_line(), 0x08);
  EXPECT_EQ(mcd_unit.mcd_timer_left, 0u);
  EXPECT_EQ(run_line(), 0);
  EXPECT_EQ(run_line(), 0);
}

TEST_F(MegaCdLines, TimerWrittenMidLineCountsFromTheWrite) {
  sub_write8(0xFF8033, 0x08);
  timer_start(3, 2000);  // 2000 + 4608 = 6608 sclk: passed in the third line
  EXPECT_EQ(run_line(), 0);
  EXPECT_EQ(run_line(), 0);
  EXPECT_EQ(run_line(), 0x08);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x300u);
  // Then every 4608 sclk from the write: 11216 and 15824 fall in the fourth
  // and fifth lines, 20432 in the seventh.
  EXPECT_EQ(run_line(), 0x08);
  EXPECT_EQ(run_line(), 0x08);
  EXPECT_EQ(run_line(), 0);
  EXPECT_EQ(run_line(), 0x08);
}

TEST_F(MegaCdLines, MaskedTimerReloadsAndRaisesNothing) {
  timer_start(1, 0);
  const uint32_t before = mcd_unit.mcd_timer_left;
  EXPECT_EQ(run_line(), 0);
  EXPECT_NE(mcd_unit.mcd_timer_left, before);  // reloaded all the same
  sub_write8(0xFF8033, 0x08);                  // no old event is taken now
  EXPECT_EQ(cpu68k_sub.irq_level, 0u);
  EXPECT_EQ(run_line(), 0x08);
}

TEST_F(MegaCdLines, DriveTickRaisesLevel4OnlyAfterACommand) {
  sub_write8(0xFF8033, 0x10);
  cddrv.clock = 2000000 - 9552;
  EXPECT_EQ(run_line(), 0);  // the tick ran, no command was written
  EXPECT_EQ(cddrv.clock, 0u);
  mcd_reg8(0x4B) = 0x00;  // a command written since the last tick
  cddrv.clock = 2000000 - 9552;
  mcd_run_line(++line * 3420);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x10);
  EXPECT_EQ(mcd_reg8(0x4B), 0xF0);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x400u);
}

// The main CPU parks on the sub flags; the sub CPU writes them mid-line and
// sets the main CPU's clock back to that time: the line runs it on to its end.
TEST_F(MegaCdLines, ALineRunsBothCpusToItsEndAlsoOneWokenInIt) {
  // 1: tst.b $A1200F; beq.s 1b; moveq #1,d0; bra.s *
  main_program(0x100, {0x4A39, 0x00A1, 0x200F, 0x67F8, 0x7001, 0x60FE});
  // moveq #35,d1; 1: dbf d1,1b; move.b #1,$FF800F; bra.s *
  sub_program(0x1000, {0x7223, 0x51C9, 0xFFFE, 0x13FC, 0x0001, 0x00FF, 0x800F, 0x60FE});
  cpu68k_main.d[0] = 0;
  mcd_run_line(3420);
  EXPECT_EQ(cpu68k_main.d[0], 1u);
  EXPECT_EQ(cpu68k_main.pc, 0xFF010Au);
  EXPECT_GE(cpu68k_main.clock, 3420u);
  EXPECT_GE(cpu68k_sub.clock, 3184u);
  EXPECT_EQ(mcd_unit.mcd_line_base, 3184u);
}

TEST_F(MegaCdLines, GraphicsOperationRunsWithTheLines) {
  sub_write8(0xFF8033, 0x02);
  mcd_reg16(0x62) = 16;  // 16 dots a line: 320 sclk
  mcd_reg8(0x65) = 4;    // 4 lines
  sub_write16(0xFF8066, 0);
  EXPECT_EQ(mcd_reg8(0x58), 0x80);
  mcd_run_line(3420);
  EXPECT_EQ(mcd_reg8(0x58), 0x00);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x02);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x100u);
  sub_write8(0xFF8033, 0x02);  // a mask write with bit 1 drops the request
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0);
  EXPECT_EQ(cpu68k_sub.irq_level, 0u);
}

// The graphics processor's and the CDC DMA's ends release a sub CPU parked on their
// status byte (the DMA at a line's start, the graphics at its end), but a hold the main CPU set while it was parked
// (reset or bus request) stays: the sub program does not run.
TEST_F(MegaCdLines, ChipsEndingAnOperationReleaseAParkedSubButKeepItsHold) {
  const uint32_t graphics = 0x0100, cdc = 0x0010;
  for (uint32_t mask : {graphics, cdc})
    for (uint32_t hold : {0u, 2u}) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " hold " << hold);
      sub_program(0x1000, {0x5281, 0x60FC});  // 1: addq.l #1,d1; bra.s 1b
      cpu68k_sub.d[1] = 0;
      cpu68k_sub.wait_state = mask | hold;
      if (mask == graphics) {
        mcd_reg16(0x62) = 1;
        mcd_reg8(0x65) = 1;
        stamp_begin(0, mcd_unit.mcd_line_base);
      } else {
        lc8951.dma_worker = prgram_dma_words;
        lc8951.dbc = 1;
      }
      const uint32_t start = mcd_unit.mcd_line_base;
      run_line();
      run_line();
      EXPECT_EQ(cpu68k_sub.wait_state, hold);
      if (hold) EXPECT_EQ(cpu68k_sub.d[1], 0u) << "a held sub CPU ran";
      else EXPECT_GT(cpu68k_sub.d[1], 0u);
      EXPECT_GE(cpu68k_sub.clock, start);
    }
}

TEST_F(MegaCdLines, PriorityOfPendingEnabledLevels) {
  const struct {
    uint8_t pending, mask;
    uint32_t level;
  } cases[] = {{0x28, 0x28, 5}, {0x02, 0x02, 1}, {0x28, 0x08, 3}, {0x7E, 0x00, 0}, {0x40, 0xFF, 6}};
  for (const auto& c : cases) {
    mcd_unit.mcd_irq_pending_bits = c.pending;
    mcd_reg8(0x33) = c.mask;
    mcd_irq_update();
    EXPECT_EQ(cpu68k_sub.irq_level, c.level << 8) << int(c.pending) << " " << int(c.mask);
  }
}

TEST_F(MegaCdLines, StopwatchCountsWrapsAndResets) {
  EXPECT_EQ(sub_read16(0xFF800C), 0u);
  cpu68k_sub.clock = 1536 * 4096;
  EXPECT_EQ(sub_read16(0xFF800C), 0u);
  cpu68k_sub.clock = 1536 * 4097 + 100;
  EXPECT_EQ(sub_read16(0xFF800C), 1u);
  cpu68k_main.clock = 1536 * 3420 / 3184 * 3 + 10;  // the main side converts its clock
  EXPECT_EQ(main_read16(0xA1200C), 3u);
  cpu68k_sub.clock = 1536 * 10 + 100;
  sub_write16(0xFF800C, 0x1234);  // any value resets the count
  EXPECT_EQ(sub_read16(0xFF800C), 0u);
  cpu68k_sub.clock += 1436;
  EXPECT_EQ(sub_read16(0xFF800C), 1u);
}

TEST_F(MegaCd, StopwatchCarriesItsRemainderAcrossFrames) {
  core_session::run(10);
  const uint32_t sclk = 10 * 262 * 3184;
  EXPECT_EQ(sub_read16(0xFF800C), (sclk / 1536) & 0xFFF);
  EXPECT_EQ(mcd_unit.mcd_line_base, 262u * 3184);
  EXPECT_LT(cpu68k_sub.clock, 3184u);  // rebased with the frame
}

}  // namespace
}  // namespace mcd_test
