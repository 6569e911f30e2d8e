// DMA: 68000 bus to VRAM/CRAM/VSRAM, fill and VRAM copy, in line-sized portions.
#include <cstring>

#include "cartridge/svp/svp.h"
#include "console/machine.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"

using vdp_dma_worker = void (*)(uint32_t units);
using vdp_dma_reader = uint32_t (*)(uint32_t address);

static uint32_t vdp_workram_word(uint32_t a) {
  a &= 0xFFFE;
  uint16_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(system_ram) + a, 2);
  return w;
}

static uint32_t vdp_bus_word(uint32_t a) {
  const cpu68k_map_slot& slot = cpu68k_main.map[(a >> 16) & 0xFF];
  // A read handler takes precedence over the slot's memory.
  if (slot.on_read16) return slot.on_read16(a & 0xFFFFFF) & 0xFFFF;
  if (!slot.host_mem) return 0xFFFF;  // a slot with nothing behind it reads as an idle bus
  uint16_t w;
  std::memcpy(&w, slot.host_mem + (a & 0xFFFE), 2);
  return w;
}

// Z80 space reads as 0xFFFF while z80_bus_state is 3. Otherwise that range, like addresses above
// the I/O registers, yields the work RAM word at the same low 16 bits.
static uint32_t vdp_ioarea_word(uint32_t a) {
  if (a <= 0xA0FFFF) return z80_bus_state == 3 ? 0xFFFF : vdp_workram_word(a);
  if (a > 0xA1001F) return vdp_workram_word(a);
  // The multiplication repeats the register byte in both halves: 0x5A becomes 0x5A5A.
  return io_md_reg_fetch((a >> 1) & 0xF) * 0x101u;
}

static void vdp_dma_from_bus(uint32_t units, vdp_dma_reader read) {
  // The top seven address bits stay fixed and the low 17 wrap, so a transfer never leaves its 128
  // KB block: after 0x01FFFE comes 0x000000. The source is saved as a word address for the next
  // portion.
  const uint32_t high = uint32_t(vdp_regs[VDP_REG_DMA_SRC_HI] & 0x7F) << 17;
  uint32_t a = high | (uint32_t(vdp_dma_source) << 1);
  for (uint32_t n = 0; n < units; n++) {
    const uint32_t w = read(a);
    a = high | ((a + 2) & 0x1FFFF);
    vdp_fifo_push_word(w);
  }
  vdp_dma_source = uint16_t(a >> 1);
}

static void vdp_dmaw_bus(uint32_t units) { vdp_dma_from_bus(units, vdp_bus_word); }
static void vdp_dmaw_workram(uint32_t units) { vdp_dma_from_bus(units, vdp_workram_word); }
static void vdp_dmaw_ioarea(uint32_t units) { vdp_dma_from_bus(units, vdp_ioarea_word); }

static void vdp_sat_cache_byte(uint32_t a, uint32_t b) {
  if ((a & vdp_sat_addr_mask) != vdp_sat_base) return;
  vdp_sat_cache[a & vdp_sat_index_mask & 0x3FF] = uint8_t(b);
  ++vdp_sat_serial;
}

static void vdp_dmaw_vfill(uint32_t units) {
  const uint32_t inc = vdp_regs[VDP_REG_AUTO_INC];
  switch (vdp_code & 0xF) {
    case 1: {
      // The index already points past the last write, so a VRAM fill steps back one to reach the
      // triggering entry. CRAM and VSRAM fills below use the entry at the index itself, the oldest
      // of the four.
      const uint32_t b = vdp_fifo[(vdp_fifo_index - 1) & 3] >> 8;
      for (uint32_t n = 0; n < units; n++) {
        vdp_sat_cache_byte(vdp_addr, b);
        vdp_vram[vdp_addr] = uint8_t(b);
        vdp_mark_dirty(vdp_addr);
        vdp_addr = uint16_t(vdp_addr + inc);
      }
      break;
    }
    case 3: {
      const uint32_t w = vdp_fifo[vdp_fifo_index & 3];
      const uint32_t colour = (((w >> 9) & 7) << 6) | (((w >> 5) & 7) << 3) | ((w >> 1) & 7);
      for (uint32_t n = 0; n < units; n++) {
        const uint32_t index = (vdp_addr >> 1) & 0x3F;
        if (vdp_cram[index] != colour) vdp_cram_store_mode5(index, colour);
        vdp_addr = uint16_t(vdp_addr + inc);
      }
      break;
    }
    case 5: {
      const uint16_t w = vdp_fifo[vdp_fifo_index & 3];
      for (uint32_t n = 0; n < units; n++) {
        vdp_vsram[(vdp_addr >> 1) & 0x3F] = w;
        vdp_addr = uint16_t(vdp_addr + inc);
      }
      break;
    }
    default: vdp_addr = uint16_t(vdp_addr + inc * units); break;
  }
}

static void vdp_dmaw_vcopy(uint32_t units) {
  // Without code bit 4 nothing is copied, yet vdp_dma_step still counts the units as done.
  if (!(vdp_code & 0x10)) return;
  const uint32_t inc = vdp_regs[VDP_REG_AUTO_INC];
  for (uint32_t n = 0; n < units; n++) {
    // Copying byte by byte lets an overlapping copy read bytes it has just written.
    const uint32_t b = vdp_vram[vdp_dma_source];
    vdp_sat_cache_byte(vdp_addr, b);
    vdp_vram[vdp_addr] = uint8_t(b);
    vdp_mark_dirty(vdp_addr);
    vdp_dma_source = uint16_t(vdp_dma_source + 1);
    vdp_addr = uint16_t(vdp_addr + inc);
  }
}

// Indexed by the top four bits of source register 23. 0x7F gives 7, work RAM; 8 to 11 are fills
// and 12 to 15 copies.
static constexpr vdp_dma_worker vdp_dma_workers[16] = {
    vdp_dmaw_bus,     vdp_dmaw_bus,     vdp_dmaw_bus,   vdp_dmaw_bus,   vdp_dmaw_workram, vdp_dmaw_ioarea,
    vdp_dmaw_workram, vdp_dmaw_workram, vdp_dmaw_vfill, vdp_dmaw_vfill, vdp_dmaw_vfill,   vdp_dmaw_vfill,
    vdp_dmaw_vcopy,   vdp_dmaw_vcopy,   vdp_dmaw_vcopy, vdp_dmaw_vcopy,
};

// Moves one portion, up to the end of the line or, in vertical blank, of the frame. Whatever is
// left stays in vdp_dma_remaining for a later call. Kinds 1 and 3 run at half the table's rate.
void vdp_dma_step(uint32_t t) {
  const bool vblank = vdp_status & VDP_STATUS_VBLANK;
  const bool blank = vblank || !vdp_display_on();
  const uint32_t rate = uint32_t(vdp_dma_rates[(vdp_regs[VDP_REG_MODE4] & 1) + 2 * blank]) >> (vdp_dma_kind & 1);
  // A step that starts past the end of its line (or frame) moves nothing.
  const uint32_t end = vblank ? uint32_t(vdp_frame_lines) * VDP_LINE_MCLK : line_start_clock + VDP_LINE_MCLK;
  uint32_t span = t < end ? end - t : 0;
  // The 64-bit product keeps a frame-long span from overflowing. At a rate of 200, half a line
  // moves 100 units; if just 40 remain, the span shrinks to a fifth of a line.
  uint32_t units = uint32_t(uint64_t(span) * rate / VDP_LINE_MCLK);
  if (vdp_dma_remaining < units) {
    units = vdp_dma_remaining;
    span = units * VDP_LINE_MCLK / rate;
  }
  if (vdp_dma_kind < 2) {
    // The 68000 is held until this portion ends; never moved back.
    if (t + span > cpu68k_main.clock) cpu68k_main.clock = t + span;
  } else {
    vdp_status |= VDP_STATUS_DMA_BUSY;
    vdp_dma_end_clock = t + span;
  }
  if (units == 0) return;
  vdp_dma_remaining -= units;
  vdp_dma_workers[vdp_regs[VDP_REG_DMA_SRC_HI] >> 4](units);
  if (vdp_dma_remaining) return;

  // Once finished, the registers show the source advanced by the programmed length, modulo 64K,
  // and a length of zero. A length of 0 leaves the source as it was.
  const uint32_t src = (uint32_t(vdp_regs[VDP_REG_DMA_SRC_MID]) << 8) | vdp_regs[VDP_REG_DMA_SRC_LO];
  const uint32_t len = (uint32_t(vdp_regs[VDP_REG_DMA_LEN_HI]) << 8) | vdp_regs[VDP_REG_DMA_LEN_LO];
  const uint32_t next = (src + len) & 0xFFFF;
  vdp_regs[VDP_REG_DMA_SRC_LO] = uint8_t(next);
  vdp_regs[VDP_REG_DMA_SRC_MID] = uint8_t(next >> 8);
  vdp_regs[VDP_REG_DMA_LEN_LO] = 0;
  vdp_regs[VDP_REG_DMA_LEN_HI] = 0;
  if (vdp_queued_ctrl >= 0) {
    const uint32_t w = uint32_t(vdp_queued_ctrl) & 0xFFFF;
    // Emptied before the replay, as that word may start new work. The replay comes last so that a
    // register write it contains is not overwritten by the updates above.
    vdp_queued_ctrl = -1;
    vdp_cmdport_write_main(w);
  }
}
