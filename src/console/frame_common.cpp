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
    frame_surface.change_flags = SURFACE_MEASURE;
    if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5) {
      bool column = (vdp_regs[VDP_REG_MODE3] & VDP_MODE3_COLUMN_VSCROLL) != 0;
      bool shadow = !no_shadow && (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_SHADOW) != 0;
      if (vdp_im2) {
        raster_bg_hook = column ? raster_planes_mode5_interlace_column_vscroll : raster_planes_mode5_interlace;
        raster_sprite_hook = shadow ? raster_sprites_mode5_interlace_shadow : raster_sprites_mode5_interlace;
      } else {
        raster_bg_hook = column ? raster_planes_mode5_column_vscroll : raster_planes_mode5;
        raster_sprite_hook = shadow ? raster_sprites_mode5_shadow : raster_sprites_mode5;
      }
    }
  } else {
    frame_surface.change_flags &= ~SURFACE_RECOMPUTE;
  }

  if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5)
    frame_surface.view_h = (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_V30) ? 240 : 224;
  else frame_surface.view_h = 192;
  int visible = pal_timing ? 288 : 240;
  frame_surface.view_y = (user_settings.border_mode & 1) ? (visible - frame_surface.view_h) / 2 : 0;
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
  if (z80_bus_state == Z80_BUS_RESET_RELEASED) z80_advance_to(target);
  else z80_unit.clock = target;
}
