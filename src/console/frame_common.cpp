/*
 * Works out the picture's interlace, renderers and size from the VDP registers, flags a size that
 * differs from the last one noted, blanks border lines and moves the Z80's clock.
 */
#include "console/frame_loop.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

constinit uint8_t pause_latch = 0;

void frame_border_line(int line) {
  raster_blank_span(-frame_surface.view_x, frame_surface.view_w + 2 * frame_surface.view_x, line);
}

void frame_display_recompute(bool no_shadow) {
  uint8_t interlace = (vdp_regs[VDP_REG_MODE4] >> 1) & 1;
  uint8_t previous = vdp_interlace;
  vdp_interlace = interlace;
  if (interlace != previous) {
    vdp_im2 = (vdp_regs[VDP_REG_MODE4] & 6) == 6;
    vdp_odd_field = 1;
    // Plain assignment replaces any pending recompute request, which the other branch clears by
    // mask.
    frame_surface.change_flags = SURFACE_MEASURE;
    if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5) {
      vdp_select_mode5_bg();
      vdp_select_mode5_sprites(!no_shadow);
    }
  } else {
    frame_surface.change_flags &= ~SURFACE_RECOMPUTE;
  }

  const uint8_t reg1 = vdp_regs[VDP_REG_MODE2];
  frame_view_height((reg1 & VDP_MODE2_MODE5) ? vdp_mode5_height(reg1) : 192);
  frame_surface.view_w = (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40) ? 320 : 256;
}

void frame_size_check() {
  if (frame_surface.view_w != frame_surface.prev_w || frame_surface.view_h != frame_surface.prev_h) {
    frame_surface.change_flags |= SURFACE_MEASURE;
    frame_surface.prev_w = frame_surface.view_w;
    frame_surface.prev_h = frame_surface.view_h;
  }
}

void frame_z80_to(uint32_t target) {
  // A held Z80 still has its clock moved, so once released it resumes from the present instead of
  // running the missed time.
  if (z80_bus_state == Z80_BUS_RESET_RELEASED) z80_advance_to(target);
  else z80_unit.clock = target;
}
