// The 8-bit frame: the Z80 alone, with the Master System's pause button on
// its NMI and the line and frame interrupts on its INT input.
#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/console_hooks.h"
#include "console/frame_loop.h"
#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

static constexpr uint32_t GLASSES_SHUTTER = 0x1FFB;  // work-RAM byte behind Z80 0xFFFB
static constexpr int SPRITE_PREP_LINES = 15;

// A line interrupt raised exactly at a line start is seen one instruction
// late, as on the hardware.
static void frame_sms_line_irq() {
  if (z80_unit.clock % VDP_LINE_MCLK == 0) z80_advance_to(z80_unit.clock + 1);
  z80_unit.irq_level = 1;
}

void frame_run_sms() {
  const int lines = vdp_frame_lines;
  const bool on_md = machine_model == MODEL_MD_SMS;
  const bool tms_family = !model_has_md_vdp(machine_model);
  int counter = vdp_regs[VDP_REG_LINE_COUNTER];

  line_start_clock = 0;
  vdp_beam_line = static_cast<uint16_t>(lines - 1);
  vdp_fifo_count = 0;
  vdp_fifo_slots_used = 0;
  input_update_line();

  if (frame_surface.change_flags & SURFACE_RECOMPUTE) {
    frame_surface.change_flags &= ~SURFACE_RECOMPUTE;
    if (on_md) {
      frame_display_recompute(true);
    } else {
      frame_view_height(vdp_mode4_height(vdp_sms_mode_bits()));
    }
  }

  if (machine_model != MODEL_GG) {
    if (controller_inputs.buttons[0] & PAD_START) {
      // The latch turns a held button into one NMI per press: it is set on the first frame that
      // sees the button down and cleared by a frame that starts with it up. The level is dropped
      // at once so that the next press can raise it again.
      if (!pause_latch) {
        pause_latch = 1;
        z80_drive_nmi(1);
        z80_unit.nmi_level = 0;
      }
    } else {
      pause_latch = 0;
    }
  }

  const bool glasses = (cart16.features & feature_3d_glasses) && (system_ram[GLASSES_SHUTTER] & 1);

  if (on_md) {
    vdp_odd_field ^= 1;
    vdp_status &= 0x00E5;
    if (vdp_interlace) vdp_status |= static_cast<uint16_t>(vdp_odd_field << 4);
    if (vdp_dma_remaining) vdp_dma_step(0);
  }
  const bool display_on = (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DISPLAY_ON) != 0;
  if (tms_family && display_on) raster_sprite_hook(1);

  const int border = frame_surface.view_y;
  const int height = frame_surface.view_h;
  if (border > 0) frame_border_line(lines - 1);
  if (display_on || tms_family) raster_sprite_scan_hook(-1);
  z80_advance_to(VDP_LINE_MCLK);
  // Taken after the first line has run, so a scroll value written during that line still applies
  // to this picture.
  vdp_mode4_vscroll = vdp_regs[VDP_REG_VSCROLL_M4];
  line_start_clock = VDP_LINE_MCLK;

  for (int line = 0; line < height; ++line) {
    if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
    // a status read in the previous line may have drawn this one already
    if (vdp_beam_line != line) {
      vdp_beam_line = static_cast<uint16_t>(line);
      if (!glasses) raster_draw_line(line);
    }
    input_update_line();
    if (--counter < 0) {
      counter = vdp_regs[VDP_REG_LINE_COUNTER];
      vdp_hint_latched = 0x10;
      if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) frame_sms_line_irq();
    }
    z80_advance_to(line_start_clock + VDP_LINE_MCLK);
    line_start_clock += VDP_LINE_MCLK;
  }

  vdp_beam_line = static_cast<uint16_t>(height);
  if (on_md) vdp_status |= VDP_STATUS_VBLANK;
  frame_size_check();
  input_update_line();
  // No reload here, as the next frame starts by reading the register afresh.
  if (--counter < 0) {
    vdp_hint_latched = 0x10;
    if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HINT_ON) frame_sms_line_irq();
  }
  if (vdp_dma_remaining) vdp_dma_step(line_start_clock);
  if (border > 0) frame_border_line(height);
  console_poll_input();
  z80_advance_to(line_start_clock + VDP_LINE_MCLK);
  // The Z80 has run the whole line by now; if vdp_beam_line moved during that run, the frame flag
  // and interrupt are not raised here.
  if (vdp_beam_line == height) {
    vdp_status |= VDP_STATUS_VINT;
    vdp_vint_latched = 0x20;
    if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_VINT_ON) z80_unit.irq_level = 1;
  }
  line_start_clock += VDP_LINE_MCLK;

  for (int line = height + 1; line < lines - 1; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    if (tms_family && line > lines - 1 - SPRITE_PREP_LINES) {
      raster_sprite_hook((line - lines) & 1);
      raster_sprite_scan_hook(line - lines);
    }
    if (line < border + height || line >= lines - border) frame_border_line(line);
    z80_advance_to(line_start_clock + VDP_LINE_MCLK);
    line_start_clock += VDP_LINE_MCLK;
  }

  z80_unit.clock -= line_start_clock;
}
