// The Mega CD frame: the Mega Drive frame's lines, then the Mega CD side's
// clocks and stopwatch carried over to the next frame.
#include "console/frame_loop.h"
#include "console/machine.h"
#include "cpu68k/cpu68k.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"
#include "z80/z80.h"

static constexpr uint32_t STOPWATCH_SCLK = 1536;  // Mega CD clocks per stopwatch count
static constexpr unsigned STOPWATCH_WORD = 0x0C / 2;

void frame_run_mcd() {
  mcd_record& mcd = mcd_unit;
  mcd.mcd_line_base = 0;
  frame_mcd_lines();

  uint32_t counts = (mcd.mcd_line_base - mcd.mcd_stopwatch_base) / STOPWATCH_SCLK;
  mcd.mcd_gate_regs[STOPWATCH_WORD] = static_cast<uint16_t>((mcd.mcd_gate_regs[STOPWATCH_WORD] + counts) & 0x0FFF);
  mcd.mcd_stopwatch_base = mcd.mcd_stopwatch_base + counts * STOPWATCH_SCLK - mcd.mcd_line_base;
  cpu68k_sub.clock -= mcd.mcd_line_base;
  stamp.clock -= mcd.mcd_line_base;

  const uint32_t frame_length = line_start_clock;
  z80_unit.clock -= frame_length;
  cpu68k_main.clock -= frame_length;
  cpu68k_main.spin_until = 0;
  cpu68k_sub.spin_until = 0;
}
