// The Mega CD frame: the Mega Drive frame with every whole-line run of the
// main 68000 shared with the Mega CD's own CPU and hardware.
#include "console/frame_loop.h"
#include "console/machine.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "libretro/host.h"
#include "libretro/settings.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

static constexpr uint32_t VINT_FLAG_OFFSET = 588;
static constexpr uint32_t VINT_RAISE_OFFSET = 788;
static constexpr uint32_t IRQ_LEVEL_4 = 0x400;
static constexpr uint32_t IRQ_LEVEL_6 = 0x600;
static constexpr uint32_t STOPWATCH_SCLK = 1536;  // Mega CD clocks per stopwatch count
static constexpr unsigned STOPWATCH_WORD = 0x0C / 2;

static inline void frame_line_end() {
  uint32_t end = line_start_clock + VDP_LINE_MCLK;
  mcd_run_line(end);
  frame_z80_to(end);
  line_start_clock = end;
}

void frame_run_mcd() {
  const int lines = vdp_frame_lines;
  int counter = vdp_regs[VDP_REG_LINE_COUNTER];

  line_start_clock = 0;
  mcd_unit.mcd_line_base = 0;
  vdp_beam_line = static_cast<uint16_t>(lines - 1);
  vdp_fifo_count = 0;
  vdp_fifo_slots_used = 0;
  input_update_line();
  if (frame_surface.change_flags & SURFACE_RECOMPUTE) frame_display_recompute(false);
  vdp_odd_field ^= 1;
  vdp_status = static_cast<uint16_t>((vdp_status & 0xFEE5) | VDP_STATUS_FIFO_EMPTY);
  if (vdp_interlace) vdp_status |= static_cast<uint16_t>(vdp_odd_field << 4);
  if (vdp_dma_remaining) vdp_dma_step(0);

  const int border = frame_surface.view_y;
  const int height = frame_surface.view_h;
  if (border > 0) frame_border_line(lines - 1);
  if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DISPLAY_ON) raster_sprite_scan_hook(-1);
  frame_line_end();

  for (int line = 0; line < height; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    if (--counter < 0) {
      counter = vdp_regs[VDP_REG_LINE_COUNTER];
      vdp_hint_latched = 0x10;
      if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) cpu68k_main.irq_level |= IRQ_LEVEL_4;
    }
    if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
    raster_draw_line(line);
    frame_line_end();
  }

  vdp_status |= VDP_STATUS_VBLANK;
  vdp_beam_line = static_cast<uint16_t>(height);
  frame_size_check();
  input_update_line();
  if (--counter < 0) {
    vdp_hint_latched = 0x10;
    if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) cpu68k_main.irq_level |= IRQ_LEVEL_4;
  }
  if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
  if (border > 0) frame_border_line(height);
  host_poll_input();
  // the short runs around the frame interrupt leave the Mega CD side alone
  cpu68k_advance_to(line_start_clock + VINT_FLAG_OFFSET);
  vdp_status |= VDP_STATUS_VINT;
  cpu68k_advance_to(line_start_clock + VINT_RAISE_OFFSET);
  frame_z80_to(line_start_clock + VINT_RAISE_OFFSET);
  vdp_vint_latched = 0x20;
  if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_VINT_ON) cpu68k_main.irq_level = IRQ_LEVEL_6;
  z80_unit.irq_level = 1;
  frame_line_end();

  for (int line = height + 1; line < lines - 1; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    if (line < border + height || line >= lines - border) frame_border_line(line);
    if (line == height + 1) {
      cpu68k_advance_to(line_start_clock + VINT_RAISE_OFFSET);
      frame_z80_to(line_start_clock + VINT_RAISE_OFFSET);
      z80_unit.irq_level = 0;
    }
    frame_line_end();
  }

  mcd_record& mcd = mcd_unit;
  uint32_t counts = (mcd.mcd_line_base - mcd.mcd_stopwatch_base) / STOPWATCH_SCLK;
  mcd.mcd_gate_regs[STOPWATCH_WORD] =
      static_cast<uint16_t>((mcd.mcd_gate_regs[STOPWATCH_WORD] + counts) & 0x0FFF);
  mcd.mcd_stopwatch_base = mcd.mcd_stopwatch_base + counts * STOPWATCH_SCLK - mcd.mcd_line_base;
  cpu68k_sub.clock -= mcd.mcd_line_base;
  mcd.gfx_clock -= mcd.mcd_line_base;

  const uint32_t frame_length = line_start_clock;
  z80_unit.clock -= frame_length;
  cpu68k_main.clock -= frame_length;
  cpu68k_main.spin_until = 0;
  cpu68k_sub.spin_until = 0;
}
