// Status reads, HV counter and the 68000's interrupt acknowledge.
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"
#include "z80/z80.h"

static bool vdp_dma_finished(uint32_t t) {
  return (vdp_status & VDP_STATUS_DMA_BUSY) && vdp_dma_remaining == 0 && t >= vdp_dma_end_clock;
}

uint16_t vdp_status_read_main(uint32_t t) {
  if (vdp_fifo_count) vdp_fifo_drain(t);
  uint32_t s = vdp_status;
  if (vdp_dma_finished(t)) s &= ~uint32_t(VDP_STATUS_DMA_BUSY);
  vdp_ctrl_pending = 0;
  vdp_status = uint16_t(s & ~uint32_t(VDP_STATUS_COLLISION | VDP_STATUS_OVERFLOW));
  if (!vdp_display_on()) s |= VDP_STATUS_VBLANK;
  if (t % VDP_LINE_MCLK < VDP_HBLANK_END_MCLK) s |= VDP_STATUS_HBLANK;
  return uint16_t(s);
}

// The read's value changes with the H-blank edges and at the end of a DMA
// that has nothing left to move; the FIFO's draining and the sticky bits
// change the state itself.
uint32_t vdp_status_steady_until(uint32_t t) {
  if (vdp_fifo_count || (vdp_status & (VDP_STATUS_COLLISION | VDP_STATUS_OVERFLOW))) return t;
  const uint32_t pos = t % VDP_LINE_MCLK;
  uint32_t until = t - pos + (pos < VDP_HBLANK_END_MCLK ? VDP_HBLANK_END_MCLK : VDP_LINE_MCLK);
  if ((vdp_status & VDP_STATUS_DMA_BUSY) && vdp_dma_remaining == 0 && t < vdp_dma_end_clock &&
      vdp_dma_end_clock < until)
    until = vdp_dma_end_clock;
  return until;
}

uint8_t vdp_status_read_8bit(uint32_t t) {
  const bool md_vdp = model_has_md_vdp(machine_model);
  const bool dma_done = vdp_dma_finished(t);
  uint32_t s = vdp_status;
  if (dma_done) s &= ~uint32_t(VDP_STATUS_DMA_BUSY);

  const uint32_t line = vdp_line_at(t);
  if (line > vdp_beam_line) {
    vdp_beam_line = uint16_t(line);
    if (int32_t(line) == frame_surface.view_h + 1) {
      // Read before the frame loop raises it; the loop then leaves this frame's flag alone.
      s |= VDP_STATUS_VINT;
    } else if (int32_t(line) < frame_surface.view_h && !vdp_shutter_closed()) {
      // Drawn now so that this line's sprite flags are visible to the read.
      raster_draw_line(int(line));
      s = vdp_status;
      if (dma_done) s &= ~uint32_t(VDP_STATUS_DMA_BUSY);
    }
  }

  vdp_ctrl_pending = 0;
  vdp_status = uint16_t(s & 0xFF1F);

  uint32_t r = s;
  if (md_vdp) {
    if (!vdp_display_on()) r |= VDP_STATUS_VBLANK;
    if (t % VDP_LINE_MCLK < VDP_HBLANK_END_MCLK) r |= VDP_STATUS_HBLANK;
  } else if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_M4) {
    r |= 0x1F;
  }

  if ((r & VDP_STATUS_COLLISION) && line == uint32_t(raster_collision_pos >> 8)) {
    bool hidden;
    if (md_vdp) {
      hidden = t % VDP_LINE_MCLK < 105;
    } else {
      const uint32_t h = vdp_hcount_table[(t + 545) % VDP_LINE_MCLK];
      hidden = h < (raster_collision_pos & 0xFFu) || h > 0xF3;
    }
    if (hidden) {
      r &= ~uint32_t(VDP_STATUS_COLLISION);
      vdp_status |= VDP_STATUS_COLLISION;
    }
  }

  vdp_vint_latched = 0;
  vdp_hint_latched = 0;
  z80_unit.irq_level = 0;
  return uint8_t(r);
}

uint16_t vdp_beam_counter_read(uint32_t t) {
  uint32_t h;
  if (vdp_hv_latch) {
    if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5) return uint16_t(vdp_hv_latch);
    h = vdp_hv_latch & 0xFF;
  } else {
    h = vdp_hcount_table[t % VDP_LINE_MCLK];
  }
  // Line -1 is the previous frame's last line; past the jump the counter runs negative.
  uint32_t v = t / VDP_LINE_MCLK - 1;
  if (int32_t(v) > int32_t(vdp_vjump)) v -= vdp_frame_lines;
  if (vdp_interlace) {
    v <<= (vdp_im2 & 1);
    v = (v & ~1u) | ((v >> 8) & 1);
  }
  return uint16_t(((v & 0xFF) << 8) | h);
}

int vdp_irq_acknowledge(uint32_t level) {
  const bool vint = vdp_vint_latched & vdp_regs[VDP_REG_MODE2];
  if (vint && level >= 6) {
    vdp_status &= uint16_t(~VDP_STATUS_VINT);
    cpu68k_main.irq_level = (vdp_hint_latched & vdp_regs[VDP_REG_MODE1]) ? 4u << 8 : 0;
    vdp_vint_latched = 0;
  } else {
    // A lower level taken while a frame interrupt waits leaves that one pending.
    vdp_hint_latched = 0;
    cpu68k_main.irq_level = vint ? 6u << 8 : 0;
  }
  return -1;
}
