// Control port: command assembly, register writes and DMA start.
#include <cstring>

#include "cartridge/svp/svp.h"
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "megacd/megacd.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"
#include "z80/z80.h"

// Turns control port writes into an address, an access code, register stores and DMA starts. The
// four writers share vdp_ctrl_pending, vdp_addr_latch, vdp_addr and vdp_code, which hold a command
// between its parts and then steer the data port. Register commands go to vdp_register_store,
// which also updates the bases, masks and hooks derived from the value. Bus and copy DMA run their
// first portion at once through vdp_dma_step, while a fill is armed here and waits for a data port
// write.
static uint32_t vdp_dma_length() {
  uint32_t n = (uint32_t(vdp_regs[VDP_REG_DMA_LEN_HI]) << 8) | vdp_regs[VDP_REG_DMA_LEN_LO];
  return n ? n : 0x10000;
}

static uint16_t vdp_dma_source_reg() {
  return uint16_t((vdp_regs[VDP_REG_DMA_SRC_MID] << 8) | vdp_regs[VDP_REG_DMA_SRC_LO]);
}

// VRAM words take two access slots and other targets one, so vdp_fifo_drain shifts by this value:
// a VRAM write (code 1) gives 1, a CRAM write (code 3) gives 0.
static void vdp_fifo_shift_update() { vdp_fifo_shift = (vdp_code & 0xF) <= 2 ? 1 : 0; }

// Nothing moves yet and vdp_dma_remaining is not set: the next Mode 5 data port write supplies the
// fill value and length. Until then the end clock sits at its maximum.
static void vdp_fill_arm() {
  vdp_status |= VDP_STATUS_DMA_BUSY;
  vdp_dma_kind = 2;
  vdp_fill_armed = 1;
  vdp_dma_end_clock = 0xFFFFFFFF;
}

static void vdp_copy_start(uint32_t time) {
  vdp_dma_kind = 3;
  vdp_dma_remaining = vdp_dma_length();
  vdp_dma_source = vdp_dma_source_reg();
  vdp_dma_step(time);
}

// A 68000-bus DMA whose source answers one word late (word RAM, SVP ROM)
// drops its first word.
static bool vdp_dma_source_delayed() {
  const uint8_t r23 = vdp_regs[VDP_REG_DMA_SRC_HI];
  // Register 23 holds address bits 17 to 23. With mcd_boot_slot at 0 this matches 0x10 to 0x1F,
  // sources 0x200000 to 0x3FFFFF.
  if (machine_model == MODEL_MCD && (r23 & 0x70) == uint32_t(mcd_unit.mcd_boot_slot / 2 + 0x10)) return true;
  return svp_attached != nullptr && (r23 & 0x60) == 0;
}

// A Mode 5 command takes two words. A VRAM write at 0xC000 is 0x4000, 0x0003: the first gives code
// 1, the second sets the latch to 0xC000 and merges it into the address. With 0x0083 instead, the
// code becomes 0x21, and bit 5 asks for DMA.
void vdp_cmdport_write_main(uint32_t w) {
  w &= 0xFFFF;
  if (vdp_ctrl_pending == 0) {
    // A bus DMA still has words to move, so this word is parked; vdp_dma_step replays it after the
    // last one.
    if (vdp_dma_remaining && vdp_dma_kind < 2) {
      vdp_queued_ctrl = int32_t(w);
      return;
    }
    // Address and code first: a register write may let the 68000 run one more
    // instruction from its interrupt hook, and a command that instruction
    // writes must not be overwritten by this one afterwards.
    vdp_code = uint8_t((vdp_code & 0x3C) | (w >> 14));
    vdp_addr = uint16_t((w & 0x3FFF) | vdp_addr_latch);
    vdp_fifo_shift_update();
    if ((w & 0xC000) == 0x8000) vdp_register_store(w & 0xFF, (w >> 8) & 0x1F, cpu68k_main.clock);
    else vdp_ctrl_pending = vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5;
    return;
  }

  vdp_addr_latch = uint16_t(w << 14);
  vdp_addr = uint16_t((vdp_addr & 0x3FFF) | vdp_addr_latch);
  vdp_code = uint8_t(((w >> 2) & 0x3C) | (vdp_code & 3));
  vdp_ctrl_pending = 0;
  if ((vdp_code & 0x20) && (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DMA_ON)) {
    switch (vdp_regs[VDP_REG_DMA_SRC_HI] >> 6) {
      case 0:
      case 1:
        // Kind 1 means a VRAM target and makes vdp_dma_step halve its rate. CRAM and VSRAM codes
        // have bit 1 or 2 set.
        vdp_dma_kind = (vdp_code & 6) == 0 ? 1 : 0;
        vdp_dma_remaining = vdp_dma_length();
        vdp_dma_source = vdp_dma_source_reg();
        if (vdp_dma_source_delayed()) {
          // The target and count move on but the source does not, so the word at the source
          // address lands in the second target position.
          vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC]);
          vdp_dma_remaining -= 1;
        }
        vdp_dma_step(cpu68k_main.clock);
        break;
      case 2: vdp_fill_arm(); break;
      case 3: vdp_copy_start(cpu68k_main.clock); break;
    }
  }
  vdp_fifo_shift_update();
}

// vdp_ctrl_pending counts the bytes, low byte first. Two bytes form the first command word, the
// third carries the high address and code bits, and the fourth completes the command with its own
// value unused. A third byte of 0x83 gives address bits 0xC000 and code bit 0x20.
void vdp_cmdport_write_8bit_mode5(uint32_t b) {
  b &= 0xFF;
  switch (vdp_ctrl_pending) {
    case 1:
      vdp_addr = uint16_t((vdp_addr & 0xC000) | ((b & 0x3F) << 8) | (vdp_addr_latch & 0xFF));
      vdp_code = uint8_t((vdp_code & 0x3C) | (b >> 6));
      if ((b >> 6) == 2) {
        vdp_ctrl_pending = 0;
        vdp_register_store(vdp_addr_latch & 0xFF, b & 0x1F, z80_unit.clock);
        return;
      }
      vdp_ctrl_pending = vdp_mode5() ? 2 : 0;
      // Outside Mode 5 the command ends here. A read must fetch its first byte now, because
      // vdp_dataport_read8_mode4 returns the buffered byte before refilling.
      if (vdp_ctrl_pending == 0 && (vdp_code & 3) == 0) {
        vdp_fifo[0] = vdp_vram[vdp_addr & 0x3FFF];
        vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC] + 1);
      }
      return;
    case 2:
      vdp_addr_latch = uint16_t(b);
      vdp_ctrl_pending = 3;
      return;
    case 3:
      vdp_addr = uint16_t((vdp_addr & 0x3FFF) | (uint32_t(vdp_addr_latch) << 14));
      vdp_code = uint8_t(((vdp_addr_latch >> 2) & 0x3C) | (vdp_code & 3));
      vdp_ctrl_pending = 0;
      if ((vdp_code & 0x20) && (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DMA_ON)) {
        switch (vdp_regs[VDP_REG_DMA_SRC_HI] >> 6) {
          case 2: vdp_fill_arm(); break;
          case 3: vdp_copy_start(z80_unit.clock); break;
          default: break;  // no 68000 bus behind the Z80
        }
      }
      return;
    default:  // 0, or a value only the 68000 writer uses
      vdp_addr_latch = uint16_t(b);
      vdp_ctrl_pending = 1;
      return;
  }
}

// The argument is the packed value of vdp_sms_mode_bits. 0x0E is 0x06 from register 0 plus 0x08
// from register 1; setting all four bits (0x1E) gives 192.
int32_t vdp_mode4_height(uint32_t mode) { return mode == 0x0E ? 240 : mode == 0x16 ? 224 : 192; }

int32_t vdp_mode5_height(uint32_t reg1) { return (reg1 & VDP_MODE2_V30) ? 240 : 224; }

// 8-bit VDPs: height and V-counter jump of the picture mode (M1-M4 bits).
static void vdp_sms_height_update(uint32_t mode) {
  const int32_t height = vdp_mode4_height(mode);
  const uint32_t jump = height == 240 ? 6 : height == 224 ? 2 : 0;
  vdp_vjump = vdp_vjump_table[jump + (pal_timing & 1)];
  if (height == frame_surface.view_h) return;
  if (vdp_status & VDP_STATUS_VBLANK) {
    frame_surface.change_flags |= SURFACE_RECOMPUTE;
    return;
  }
  frame_view_height(height);
}

static void vdp_tms_bg_select(uint32_t mode) {
  if (mode & 4) {
    raster_bg_hook = raster_bg_mode4;
    return;
  }
  switch (mode & 0x1A) {
    case 0x00: raster_bg_hook = raster_bg_tms_graphic1; break;
    case 0x02: raster_bg_hook = raster_bg_tms_graphic2; break;
    case 0x08: raster_bg_hook = raster_bg_tms_multicolour; break;
    case 0x0A: raster_bg_hook = raster_bg_tms_multicolour_m2; break;
    case 0x10: raster_bg_hook = raster_bg_tms_text; break;
    case 0x12: raster_bg_hook = raster_bg_tms_text_m2; break;
    default: raster_bg_hook = raster_bg_tms_invalid; break;
  }
}

uint32_t vdp_sms_mode_bits() { return (vdp_regs[0] & 6u) | (vdp_regs[1] & 0x18u); }

// vdp_fifo[0] doubles as the read buffer of the 8-bit path, so it is filled before the first data
// read.
static void vdp_read_ahead() {
  vdp_fifo[0] = vdp_vram[vdp_addr & 0x3FFF];
  vdp_addr = uint16_t((vdp_addr + 1) & 0x3FFF);
}

void vdp_cmdport_write_sms(uint32_t b) {
  b &= 0xFF;
  if (vdp_ctrl_pending == 0) {
    // The low address byte takes effect before the second byte arrives; vdp_cmdport_write_tms
    // waits for both.
    vdp_addr = uint16_t((vdp_addr & 0x3F00) | b);
    vdp_addr_latch = uint16_t(b);
    vdp_ctrl_pending = 1;
    return;
  }
  vdp_addr = uint16_t(((b << 8) | (vdp_addr_latch & 0xFF)) & 0x3FFF);
  vdp_code = uint8_t(b >> 6);
  vdp_ctrl_pending = 0;
  switch (vdp_code) {
    case 0: vdp_read_ahead(); return;
    case 2: break;
    default: return;
  }
  const uint32_t before = vdp_sms_mode_bits();
  vdp_register_store(vdp_addr_latch & 0xFF, b & 0x0F, z80_unit.clock);
  const uint32_t after = vdp_sms_mode_bits();
  if (after == before) return;
  if (model_has_sms2_vdp(machine_model)) vdp_sms_height_update(after);
  vdp_tms_bg_select(after);
  if ((before ^ after) & 4) {
    if (after & 4) {
      raster_sprite_scan_hook = raster_sprite_scan_mode4;
      raster_sprite_hook = raster_sprites_mode4;
      vdp_mark_all_dirty(512);
    } else {
      raster_sprite_scan_hook = raster_sprite_scan_tms;
      raster_sprite_hook = raster_sprites_tms;
      raster_tile_dirty_count = 0;
    }
    vdp_palette_refresh_mode4();
  }
}

void vdp_cmdport_write_tms(uint32_t b) {
  b &= 0xFF;
  if (vdp_ctrl_pending == 0) {
    vdp_addr_latch = uint16_t(b);
    vdp_ctrl_pending = 1;
    return;
  }
  vdp_addr = uint16_t(((b << 8) | (vdp_addr_latch & 0xFF)) & 0x3FFF);
  vdp_code = uint8_t(b >> 6);
  vdp_ctrl_pending = 0;
  if (vdp_code == 0) {
    vdp_read_ahead();
  } else if (vdp_code & 2) {
    const uint32_t reg = b & 7;
    vdp_register_store(vdp_addr_latch & 0xFF, reg, z80_unit.clock);
    // Registers 0 and 1 hold the mode bits. The mask on register 0 omits bit 2, so this path
    // cannot select Mode 4.
    if (reg < 2) vdp_tms_bg_select((vdp_regs[1] & 0x18u) | (vdp_regs[0] & 2u));
  }
}

// ---------------------------------------------------------------------------
// Register file

// What register 12's H40 bit selects, by the bit (H32, H40).
struct vdp_width_mode {
  uint8_t window_mask;  // register 3 bits that address the window
  // The two masks are complements: one finds the table's base, the other the offset inside its 512
  // bytes (H32) or 1024 bytes (H40).
  uint16_t sat_index_mask;
  uint16_t sat_addr_mask;
  int32_t width;  // pixels, also the sprite pixel budget of a line
  const std::array<uint8_t, 3420>* hcount;
};
static constexpr vdp_width_mode vdp_width_modes[2] = {{0x3E, 0x1FF, 0xFE00, 256, &vdp_hcount_h32},
                                                      {0x3C, 0x3FF, 0xFC00, 320, &vdp_hcount_h40}};
static const vdp_width_mode& vdp_width_mode_of(uint32_t reg12) { return vdp_width_modes[reg12 & VDP_MODE4_H40]; }

static void vdp_sprite_budget_reset() { raster_sprite_budget = vdp_width_mode_of(vdp_regs[VDP_REG_MODE4]).width; }

// Bits 2 and 3 of register 1 choose a table pair. Bit 2 alone gives offset 2, as
// vdp_sms_height_update uses for 224 lines; both give 6, as for 240.
static void vdp_vjump_update() {
  vdp_vjump = vdp_vjump_table[((vdp_regs[VDP_REG_MODE2] >> 2) & 3) * 2 + (pal_timing & 1)];
}

static void vdp_mode5_enter(uint32_t reg1, uint32_t time) {
  vdp_mode5_hooks(true);
  if (vdp_status & VDP_STATUS_VBLANK) frame_surface.change_flags |= SURFACE_RECOMPUTE;
  else frame_view_height(vdp_mode5_height(reg1));
  vdp_hv_latch = 0;
  // Bit 16 lies above the 16-bit counter value, so a latched 0 still differs from no latch.
  if (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HV_LATCH) vdp_hv_latch = vdp_beam_counter_read(time) | 0x10000u;
  vdp_mark_all_dirty(2048);
  vdp_vjump_update();
}

static void vdp_mode5_leave(uint32_t time) {
  vdp_mode5_hooks(false);
  if (vdp_status & VDP_STATUS_VBLANK) frame_surface.change_flags |= SURFACE_RECOMPUTE;
  else frame_view_height(192);
  // The switch latches the live H counter; a Mode 5 latch does not survive it.
  vdp_hv_latch = 0;
  vdp_hv_latch = vdp_beam_counter_read(time) | 0x10000u;
  vdp_mark_all_dirty(512);
  vdp_vjump_update();
}

// SG-1000 4K/16K addressing: the same bytes sit at other VRAM offsets.
static void vdp_tms_vram_rearrange(bool to_16k) {
  // Bytes move to new places within the same VRAM, so reads must come from an untouched copy.
  static uint8_t copy[0x4000];
  std::memcpy(copy, vdp_vram, sizeof copy);
  for (uint32_t o = 0; o < 0x4000; o += 2) {
    // Towards 16K, address bits 7 to 12 move down one and bit 6 becomes bit 12: 0x0040 goes to
    // 0x1000 and 0x0080 to 0x0040. The other branch is the exact inverse.
    uint32_t n = to_16k ? (((o >> 1) & 0x0FC0) | ((o & 0x40) << 6) | (o & 0x203F))
                        : (((o & 0x0FC0) << 1) | ((o >> 6) & 0x40) | (o & 0x203F));
    vdp_vram[n] = copy[o];
    vdp_vram[n + 1] = copy[o + 1];
  }
}

static void vdp_reg1_store(uint32_t v, uint32_t old, uint32_t time) {
  const uint32_t diff = old ^ v;
  const bool md_vdp = model_has_md_vdp(machine_model);
  vdp_regs[1] = uint8_t(v);
  if ((diff & VDP_MODE2_SMS_16K) && machine_model == MODEL_SG1000) vdp_tms_vram_rearrange(v & VDP_MODE2_SMS_16K);

  if ((diff & VDP_MODE2_DISPLAY_ON) && int32_t(vdp_beam_line) < frame_surface.view_h) {
    const int32_t dt = int32_t(time - line_start_clock);
    const int line = vdp_beam_line;
    if (dt <= int32_t(VDP_EARLY_LINE_MCLK)) {
      // Switching on late in the early window gives this one line a budget of 128 sprite pixels;
      // the reset after drawing restores the normal budget.
      if ((v & VDP_MODE2_DISPLAY_ON) && dt > 360) raster_sprite_budget = 128;
      raster_draw_line(line);
      vdp_sprite_budget_reset();
    } else if (md_vdp) {
      const bool h40 = vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40;
      // Converts master clocks to pixels. At H40, 800 clocks past the early limit give 800 / 8 +
      // 16 = 116: switching on blanks pixels 0 to 115, switching off blanks from 116 to the right
      // edge.
      const int32_t x = (dt - int32_t(VDP_EARLY_LINE_MCLK)) / (h40 ? 8 : 10) + 16;
      if (x < frame_surface.view_w) {
        if (v & VDP_MODE2_DISPLAY_ON) {
          raster_draw_line(line);
          raster_blank_span(0, x, line);
        } else {
          raster_blank_span(x, frame_surface.view_w - x, line);
        }
      }
    }
  }

  // An interrupt that is already latched reacts to its enable bit at once. Disabling it falls back
  // to level 4 if a horizontal one is latched and enabled. The bitwise AND relies on the latch
  // using the enable's bit position.
  if ((diff & VDP_MODE2_VINT_ON) && vdp_vint_latched) {
    if (v & VDP_MODE2_VINT_ON) vdp_irq_raise_hook(6);
    else vdp_irq_level_hook((vdp_hint_latched & vdp_regs[0]) ? 4 : 0);
  }

  if ((diff & VDP_MODE2_V30) && md_vdp && (v & VDP_MODE2_MODE5)) {
    frame_surface.change_flags |= SURFACE_RECOMPUTE;
    vdp_vjump = vdp_vjump_table[((v >> 2) & 3) * 2 + (pal_timing & 1)];
  }

  // Comes after the store because entering and leaving read register 1 back. Without a Mega Drive
  // VDP the Mode 5 bit is removed from the stored value.
  if (diff & VDP_MODE2_MODE5) {
    if (!md_vdp) vdp_regs[1] &= uint8_t(~VDP_MODE2_MODE5);
    else if (v & VDP_MODE2_MODE5) vdp_mode5_enter(v, time);
    else vdp_mode5_leave(time);
  }
}

static void vdp_reg12_store(uint32_t v, uint32_t old, uint32_t time) {
  const uint32_t diff = old ^ v;
  vdp_regs[12] = uint8_t(v);
  if (diff & VDP_MODE4_SHADOW) {
    vdp_palette_refresh_mode5();
    vdp_select_mode5_sprites();
  }
  if (diff & 6) frame_surface.change_flags |= SURFACE_RECOMPUTE;
  if (!(diff & VDP_MODE4_H40)) return;
  const vdp_width_mode& m = vdp_width_mode_of(v);
  const int32_t width = m.width;
  // Registers 3 and 5 keep their raw values, so both bases can be rebuilt with the new masks: 0x7F
  // in register 5 gives 0xFE00 at H32 and 0xFC00 at H40.
  vdp_window_base = uint16_t((vdp_regs[3] & m.window_mask) << 10);
  vdp_sat_addr_mask = m.sat_addr_mask;
  vdp_sat_base = uint16_t((vdp_regs[5] << 9) & vdp_sat_addr_mask);
  vdp_sat_index_mask = m.sat_index_mask;
  vdp_hcount_table = m.hcount->data();
  raster_window_split(vdp_regs[VDP_REG_WINDOW_H], v & VDP_MODE4_H40);
  raster_sprite_budget = width;
  // Early in a line the new width applies now and the line is redrawn. On the frame's last line it
  // applies without a redraw; elsewhere SURFACE_RECOMPUTE defers it.
  if (vdp_line_is_early(time)) {
    frame_surface.view_w = width;
    raster_draw_line(vdp_beam_line);
  } else if (vdp_beam_line == uint32_t(vdp_frame_lines - 1)) {
    frame_surface.view_w = width;
  } else {
    frame_surface.change_flags |= SURFACE_RECOMPUTE;
  }
}

void vdp_register_store(uint32_t value, uint32_t reg, uint32_t time) {
  reg &= 0x1F;
  const uint32_t v = value & 0xFF;
  // Registers above 10 keep their Mode 5 values while another mode is active, the auto-increment
  // among them.
  if (!vdp_mode5() && reg > 10) return;
  const uint32_t old = vdp_regs[reg];
  const uint32_t diff = old ^ v;
  const bool md_vdp = model_has_md_vdp(machine_model);

  switch (reg) {
    case 0:
      vdp_regs[0] = uint8_t(v);
      if ((diff & VDP_MODE1_HINT_ON) && vdp_hint_latched) {
        if (vdp_vint_latched & vdp_regs[1]) vdp_irq_level_hook(6);
        else if (v & VDP_MODE1_HINT_ON) vdp_irq_raise_hook(4);
        else vdp_irq_level_hook(0);
      }
      if ((diff & VDP_MODE1_M4) && md_vdp) {
        if (vdp_mode5()) vdp_palette_refresh_mode5();
        else vdp_palette_refresh_mode4();
      }
      if ((diff & VDP_MODE1_HV_LATCH) && md_vdp && vdp_mode5())
        vdp_hv_latch = (v & VDP_MODE1_HV_LATCH) ? (vdp_beam_counter_read(time) | 0x10000u) : 0;
      return;
    case 1: vdp_reg1_store(v, old, time); return;
    case 2:
    case 3:
    case 4:
      vdp_regs[reg] = uint8_t(v);
      if (reg == 2) vdp_plane_a_base = uint16_t((v & 0x38) << 10);
      if (reg == 3) vdp_window_base = uint16_t((v & vdp_width_mode_of(vdp_regs[12]).window_mask) << 10);
      if (reg == 4) vdp_plane_b_base = uint16_t((v & 7) << 13);
      if (vdp_display_on() && vdp_line_is_early(time)) raster_draw_line(vdp_beam_line);
      return;
    case 5:
      vdp_regs[5] = uint8_t(v);
      // Just the base moves: vdp_sat_cache is not reloaded and keeps its old entries until writes
      // land in the new range.
      vdp_sat_base = uint16_t((v << 9) & vdp_sat_addr_mask);
      return;
    case 7:
      vdp_regs[7] = uint8_t(v);
      if ((v & 0x3F) == vdp_border_index) return;
      vdp_border_index = uint8_t(v & 0x3F);
      if (vdp_mode5()) raster_palette_set_mode5(0, vdp_cram[v & 0x3F] & 0x1FF);
      else raster_palette_set_mode4(vdp_cram[(v & 0xF) | 0x10], 64);
      if (vdp_line_is_early(time)) raster_emit_line(vdp_beam_line);
      return;
    case 8:
      // Must precede the store, so that the line is caught up with the old scroll value.
      vdp_catch_up_line(model_has_md_vdp(machine_model) ? time : time + 15);
      vdp_regs[8] = uint8_t(v);
      return;
    case 11: {
      static constexpr uint8_t masks[4] = {0x00, 0x07, 0xF8, 0xFF};
      vdp_hscroll_mask = masks[v & 3];
      vdp_regs[11] = uint8_t(v);
      vdp_select_mode5_bg();
      return;
    }
    case 12: vdp_reg12_store(v, old, time); return;
    case 13:
      vdp_regs[13] = uint8_t(v);
      vdp_hscroll_base = uint16_t((v & 0x3F) << 10);
      return;
    case 16: {
      // The shift gives bytes per row at two bytes a cell, columns count pairs of cells, and rows
      // count pixels. 0x01 gives 128 bytes (64 cells), column mask 31 and row mask 0xFF.
      static constexpr uint8_t width_shift[4] = {6, 7, 0, 8};
      static constexpr uint8_t col_mask[4] = {15, 31, 15, 63};
      static constexpr uint16_t row_mask[4] = {0xFF, 0x1FF, 0x2FF, 0x3FF};
      vdp_regs[16] = uint8_t(v);
      vdp_plane_width_shift = width_shift[v & 3];
      vdp_plane_col_mask = col_mask[v & 3];
      vdp_plane_row_mask = row_mask[(v >> 4) & 3];
      return;
    }
    case 17:
      vdp_regs[17] = uint8_t(v);
      raster_window_split(v, vdp_regs[12] & VDP_MODE4_H40);
      return;
    default: vdp_regs[reg] = uint8_t(v); return;
  }
}
