// The Mega Drive frame, shared by the Mega Drive, the Pico and the Mega CD:
// the last line of the previous frame first, then the active lines, the
// frame-interrupt line and the rest of the vertical blank. On the Mega CD
// every whole-line run of the main 68000 is shared with the Mega CD's own CPU
// and hardware, and no SVP runs.
#include "cartridge/svp/svp.h"
#include "console/console_hooks.h"
#include "console/frame_loop.h"
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

// VDP timing within the frame-interrupt line (mclk after the line start).
static constexpr uint32_t VINT_FLAG_OFFSET = 588;
static constexpr uint32_t VINT_RAISE_OFFSET = 788;
static constexpr uint32_t IRQ_LEVEL_4 = 0x400;
static constexpr uint32_t IRQ_LEVEL_6 = 0x600;

// The VDP presents the highest of its pending levels; the line interrupt
// never combines with a pending level 2 (a light gun's) into a level 6.
static inline void frame_raise_line_interrupt() {
  if (cpu68k_main.irq_level < IRQ_LEVEL_4) cpu68k_main.irq_level = IRQ_LEVEL_4;
}

template <bool MEGA_CD> static inline void frame_line_end() {
  uint32_t end = line_start_clock + VDP_LINE_MCLK;
  if constexpr (MEGA_CD) {
    mcd_run_line(end);
    frame_z80_to(end);
  } else {
    cpu68k_advance_to(end);
    frame_z80_to(end);
    if (svp_attached) ssp_exec_slice();
  }
  line_start_clock = end;
}

// The short runs around the frame interrupt are the main 68000's alone.
static inline void frame_main_to(uint32_t offset) { cpu68k_advance_to(line_start_clock + offset); }

template <bool MEGA_CD> static void frame_md_lines() {
  const int lines = vdp_frame_lines;
  int counter = vdp_regs[VDP_REG_LINE_COUNTER];

  line_start_clock = 0;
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
  frame_line_end<MEGA_CD>();

  for (int line = 0; line < height; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    if (--counter < 0) {
      counter = vdp_regs[VDP_REG_LINE_COUNTER];
      vdp_hint_latched = 0x10;
      if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) frame_raise_line_interrupt();
    }
    if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
    raster_draw_line(line);
    frame_line_end<MEGA_CD>();
  }

  // First blanking line: the frame interrupt.
  vdp_status |= VDP_STATUS_VBLANK;
  vdp_beam_line = static_cast<uint16_t>(height);
  frame_size_check();
  input_update_line();
  if (--counter < 0) {
    vdp_hint_latched = 0x10;
    if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) frame_raise_line_interrupt();
  }
  if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
  if (border > 0) frame_border_line(height);
  console_poll_input();
  frame_main_to(VINT_FLAG_OFFSET);
  vdp_status |= VDP_STATUS_VINT;
  frame_main_to(VINT_RAISE_OFFSET);
  frame_z80_to(line_start_clock + VINT_RAISE_OFFSET);
  vdp_vint_latched = 0x20;
  if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_VINT_ON) cpu68k_main.irq_level = IRQ_LEVEL_6;
  z80_unit.irq_level = 1;
  frame_line_end<MEGA_CD>();

  for (int line = height + 1; line < lines - 1; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    if (line < border + height || line >= lines - border) frame_border_line(line);
    if (line == height + 1) {
      // the Z80's interrupt input stays high for exactly one line
      frame_main_to(VINT_RAISE_OFFSET);
      frame_z80_to(line_start_clock + VINT_RAISE_OFFSET);
      z80_unit.irq_level = 0;
    }
    frame_line_end<MEGA_CD>();
  }
}

void frame_mcd_lines() { frame_md_lines<true>(); }

void frame_run_md() {
  frame_md_lines<false>();
  const uint32_t frame_length = line_start_clock;
  cpu68k_main.clock -= frame_length;
  z80_unit.clock -= frame_length;
}
