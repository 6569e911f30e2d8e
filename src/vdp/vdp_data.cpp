// Data ports of every mode and machine, with the 68000's write FIFO timing.
#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"
#include "z80/z80.h"

// Moves data between the CPUs and VRAM, CRAM or VSRAM, with vdp_code choosing the target and
// vdp_addr advancing after an access. Data port accesses clear vdp_ctrl_pending, which drops a
// half-written command. 68000 writes first pass vdp_fifo_account, which may hold that CPU until an
// access slot comes up. Mode 5 words then go through vdp_fifo_push_word, which bus DMA also uses,
// and a fill armed by the control port starts after the write that supplies its value.
void vdp_fifo_drain(uint32_t t) {
  const bool h40 = vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40;
  const uint16_t* slots = h40 ? vdp_fifo_slots_h40 : vdp_fifo_slots_h32;
  const uint32_t per_line = h40 ? 18 : 16;
  const uint32_t line = t / VDP_LINE_MCLK;
  const uint32_t pos = t % VDP_LINE_MCLK;
  uint32_t i = 0;
  while (i < per_line && slots[i] <= pos) i++;
  const int32_t d = int32_t(line * per_line + i - vdp_fifo_slots_used);
  const int32_t n = d >> vdp_fifo_shift;
  if (n > 0) {
    vdp_fifo_count -= n;
    vdp_status &= uint16_t(~VDP_STATUS_FIFO_FULL);
    if (vdp_fifo_count <= 0) {
      vdp_fifo_count = 0;
      vdp_status |= VDP_STATUS_FIFO_EMPTY;
    }
    vdp_fifo_slots_used += uint32_t(n) << vdp_fifo_shift;
  }
  // For VRAM the OR forces an odd index, the second slot of a pair. Since i can equal per_line,
  // the slot tables need entries beyond one line's count.
  vdp_fifo_next_slot = line_start_clock + slots[i | vdp_fifo_shift];
}

// A 68000 write during active display takes a FIFO entry; a full FIFO holds
// the 68000 until the next slot retires one.
static void vdp_fifo_account() {
  if ((vdp_status & VDP_STATUS_VBLANK) || !vdp_display_on()) return;
  vdp_fifo_drain(cpu68k_main.clock);
  vdp_status &= uint16_t(~VDP_STATUS_FIFO_EMPTY);
  // The count stays at 4 because one entry leaves as this one enters. The departing entry is
  // charged one slot, or two for VRAM.
  if (vdp_fifo_count >= 4) {
    if (vdp_fifo_next_slot > cpu68k_main.clock) cpu68k_main.clock = vdp_fifo_next_slot;
    vdp_fifo_slots_used += vdp_fifo_shift + 1;
  } else if (++vdp_fifo_count == 4) {
    vdp_status |= VDP_STATUS_FIFO_FULL;
  }
}

static bool vdp_line_is_shown_early() { return vdp_display_on() && vdp_line_is_early(cpu68k_main.clock); }

// Packs three 3-bit colour fields into nine bits: 0x0EEE becomes 0x1FF and 0x0E00 becomes 0x1C0.
static uint32_t vdp_cram_from_word(uint32_t w) {
  return (((w >> 9) & 7) << 6) | (((w >> 5) & 7) << 3) | ((w >> 1) & 7);
}

static uint32_t vdp_cram_to_word(uint32_t k) { return ((k & 0x1C0) << 3) | ((k & 0x38) << 2) | ((k & 7) << 1); }

static void vdp_sat_cache_word(uint32_t a, uint32_t w) {
  if ((a & vdp_sat_addr_mask) != vdp_sat_base) return;
  const uint32_t i = a & vdp_sat_index_mask & 0x3FE;
  vdp_sat_cache[i] = uint8_t(w);
  vdp_sat_cache[i + 1] = uint8_t(w >> 8);
  ++vdp_sat_serial;
}

void vdp_fifo_push_word(uint32_t w) {
  w &= 0xFFFF;
  vdp_fifo[vdp_fifo_index & 3] = uint16_t(w);
  vdp_fifo_index = (vdp_fifo_index + 1) & 3;
  switch (vdp_code & 0xF) {
    case 1: {
      const uint32_t a = vdp_addr & 0xFFFE;
      if (vdp_addr & 1) w = ((w >> 8) | (w << 8)) & 0xFFFF;
      // Runs before the equality test, because after a base change the cache can differ from VRAM
      // even where the word written matches VRAM.
      vdp_sat_cache_word(a, w);
      if (w != vdp_vram_word(a)) {
        vdp_vram_word_put(a, w);
        vdp_mark_dirty(a);
      }
      break;
    }
    case 3: {
      const uint32_t colour = vdp_cram_from_word(w);
      const uint32_t index = (vdp_addr >> 1) & 0x3F;
      if (colour != vdp_cram[index]) {
        vdp_cram_store_mode5(index, colour);
        if (vdp_line_is_shown_early()) raster_emit_line(vdp_beam_line);
      }
      break;
    }
    case 5:
      vdp_vsram[(vdp_addr >> 1) & 0x3F] = uint16_t(w);
      if ((vdp_regs[VDP_REG_MODE3] & VDP_MODE3_COLUMN_VSCROLL) && vdp_line_is_shown_early())
        raster_draw_line(vdp_beam_line);
      break;
    default:
      // Nothing is addressed, yet the access still costs the 68000 its bus cycle.
      cpu68k_main.clock += 2;
      break;
  }
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC]);
}

static uint32_t vdp_dma_length_regs() {
  uint32_t n = (uint32_t(vdp_regs[VDP_REG_DMA_LEN_HI]) << 8) | vdp_regs[VDP_REG_DMA_LEN_LO];
  return n ? n : 0x10000;
}

// Called after the data write, since the fill worker takes its value from vdp_fifo. Without an
// armed fill it does nothing.
static void vdp_fill_start(uint32_t time) {
  if (!vdp_fill_armed) return;
  vdp_fill_armed = 0;
  vdp_dma_remaining = vdp_dma_length_regs();
  vdp_dma_step(time);
}

void vdp_dataport_write16_mode5(uint32_t w) {
  vdp_ctrl_pending = 0;
  vdp_fifo_account();
  vdp_fifo_push_word(w);
  vdp_fill_start(cpu68k_main.clock);
}

// The Mega Drive VDP's Mode 4 sees VRAM through an interleaved word layout.
static uint32_t vdp_mode4_word_offset(uint32_t a) { return (a & 0x3C00) | ((a & 0x1FE) << 1) | ((a >> 8) & 2); }

void vdp_dataport_write16_mode4(uint32_t w) {
  vdp_ctrl_pending = 0;
  w &= 0xFFFF;
  vdp_fifo_account();
  if (vdp_code & 2) {
    const uint32_t index = vdp_addr & 0x1F;
    const uint32_t value = (w & 0x3F) | ((w >> 3) & 0x1C0);
    if (value != vdp_cram[index]) vdp_cram_store_mode4(index, value);
  } else {
    if (vdp_addr & 1) w = ((w >> 8) | (w << 8)) & 0xFFFF;
    const uint32_t o = vdp_mode4_word_offset(vdp_addr);
    if (w != vdp_vram_word(o)) {
      vdp_vram_word_put(o, w);
      vdp_mark_dirty(o);
    }
  }
  // The added 1 makes the address advance by one when the auto-increment register is 0; a value
  // left from Mode 5 still counts.
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC] + 1);
}

uint32_t vdp_dataport_read16_mode4() {
  vdp_ctrl_pending = 0;
  const uint32_t w = vdp_vram_word(vdp_mode4_word_offset(vdp_addr));
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC] + 1);
  return w;
}

uint32_t vdp_dataport_read16_mode5() {
  vdp_ctrl_pending = 0;
  const uint32_t f = vdp_fifo[vdp_fifo_index & 3];
  uint32_t r = 0;
  switch (vdp_code & 0x1F) {
    case 0x00: r = vdp_vram_word(vdp_addr); break;
    case 0x04: {
      uint32_t e = vdp_addr & 0x7E;
      // VSRAM has 40 words, 0x50 bytes; reads beyond them return entry 0.
      if (e >= 0x50) e = 0;
      r = (vdp_vsram[e / 2] & 0x7FFu) | (f & 0xF800);
      break;
    }
    // CRAM drives the bits of 0x0EEE; the rest come from the FIFO entry next in line to be
    // overwritten.
    case 0x08: r = vdp_cram_to_word(vdp_cram[(vdp_addr >> 1) & 0x3F]) | (f & 0xF111); break;
    case 0x0C: r = vdp_vram[vdp_addr] | (f & 0xFF00); break;
    default: break;
  }
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC]);
  return r;
}

void vdp_dataport_write8_mode5(uint32_t b) {
  vdp_ctrl_pending = 0;
  b &= 0xFF;
  // The byte goes in the high half because a VRAM fill takes its value from there.
  vdp_fifo[vdp_fifo_index & 3] = uint16_t(b << 8);
  vdp_fifo_index = (vdp_fifo_index + 1) & 3;
  switch (vdp_code & 0xF) {
    case 1:
      if ((vdp_addr & vdp_sat_addr_mask) == vdp_sat_base) {
        vdp_sat_cache[vdp_addr & vdp_sat_index_mask & 0x3FF] = uint8_t(b);
        ++vdp_sat_serial;
      }
      if (vdp_vram[vdp_addr] != b) {
        vdp_vram[vdp_addr] = uint8_t(b);
        vdp_mark_dirty(vdp_addr);
      }
      break;
    case 3: {
      const uint32_t index = (vdp_addr >> 1) & 0x3F;
      const uint32_t k = vdp_cram[index];
      // An odd address replaces blue and keeps green and red, an even one does the reverse: 0x0E
      // at an odd address sets 0x1C0.
      const uint32_t colour =
          (vdp_addr & 1) ? (((b & 0x0E) << 5) | (k & 0x3F)) : ((k & 0x1C0) | (((b >> 5) & 7) << 3) | ((b >> 1) & 7));
      if (colour != k) vdp_cram_store_mode5(index, colour);
      break;
    }
    case 5: {
      uint16_t& e = vdp_vsram[(vdp_addr >> 1) & 0x3F];
      e = (vdp_addr & 1) ? uint16_t((e & 0x00FF) | (b << 8)) : uint16_t((e & 0xFF00) | b);
      break;
    }
    default: break;
  }
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC]);
  vdp_fill_start(z80_unit.clock);
}

uint8_t vdp_dataport_read8_mode5() {
  vdp_ctrl_pending = 0;
  uint32_t r = 0;
  switch (vdp_code & 0x1F) {
    case 0x00: r = vdp_vram[vdp_addr]; break;
    case 0x04: {
      const uint32_t e = vdp_vsram[(vdp_addr >> 1) & 0x3F];
      r = (vdp_addr & 1) ? (e >> 8) : e;
      break;
    }
    case 0x08: {
      const uint32_t w = vdp_cram_to_word(vdp_cram[(vdp_addr >> 1) & 0x3F]);
      r = (vdp_addr & 1) ? (w >> 8) : w;
      break;
    }
    default: break;
  }
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC]);
  return uint8_t(r);
}

static void vdp_vram_store8(uint32_t o, uint32_t b) {
  o &= 0x3FFF;
  if (vdp_vram[o] == b) return;
  vdp_vram[o] = uint8_t(b);
  vdp_mark_dirty(o);
}

void vdp_dataport_write8_mode4(uint32_t b) {
  vdp_ctrl_pending = 0;
  b &= 0xFF;
  if (vdp_code & 2) {
    const uint32_t index = vdp_addr & 0x1F;
    if (vdp_cram[index] != b) vdp_cram_store_mode4(index, b);
  } else {
    vdp_vram_store8(vdp_addr, b);
  }
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC] + 1);
}

uint8_t vdp_dataport_read8_mode4() {
  vdp_ctrl_pending = 0;
  // Returns the byte fetched earlier, then buffers the one at the current address for the next
  // read.
  const uint8_t r = uint8_t(vdp_fifo[0]);
  vdp_fifo[0] = vdp_vram[vdp_addr & 0x3FFF];
  vdp_addr = uint16_t(vdp_addr + vdp_regs[VDP_REG_AUTO_INC] + 1);
  return r;
}

void vdp_dataport_write8_sms(uint32_t b) {
  vdp_ctrl_pending = 0;
  b &= 0xFF;
  // Code 2 still writes VRAM here, whereas vdp_dataport_write8_mode4 sends it to CRAM.
  if (vdp_code >= 3) {
    const uint32_t index = vdp_addr & 0x1F;
    if (vdp_cram[index] != b) vdp_cram_store_mode4(index, b);
  } else {
    vdp_catch_up_line(z80_unit.clock);
    vdp_vram_store8(vdp_addr, b);
  }
  vdp_addr = uint16_t(vdp_addr + 1);
  // The written byte also replaces the read buffer.
  vdp_fifo[0] = uint16_t(b);
}

void vdp_dataport_write8_gg(uint32_t b) {
  vdp_ctrl_pending = 0;
  b &= 0xFF;
  if (vdp_code >= 3) {
    if (!(vdp_addr & 1)) {
      // A colour takes two bytes, and the even one waits in vdp_queued_ctrl. Writing 0x34 then
      // 0x02 from address 0 stores 0x0234 in entry 0.
      vdp_queued_ctrl = int32_t(b);
    } else {
      const uint32_t value = ((b << 8) | uint32_t(vdp_queued_ctrl)) & 0xFFFF;
      const uint32_t index = (vdp_addr >> 1) & 0x1F;
      if (vdp_cram[index] != value) vdp_cram_store_mode4(index, value);
    }
  } else {
    vdp_catch_up_line(z80_unit.clock);
    vdp_vram_store8(vdp_addr, b);
  }
  vdp_addr = uint16_t(vdp_addr + 1);
  vdp_fifo[0] = uint16_t(b);
}

void vdp_dataport_write8_tms(uint32_t b) {
  vdp_ctrl_pending = 0;
  // The address may run past 16 KB; the mask wraps it on access.
  vdp_vram[vdp_addr & 0x3FFF] = uint8_t(b);
  vdp_addr = uint16_t(vdp_addr + 1);
}
