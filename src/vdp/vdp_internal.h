// Helpers shared by the VDP control-side sources.
#pragma once

#include <cstdint>

#include "vdp/raster.h"
#include "vdp/vdp.h"

// VRAM is host-order words on a little-endian host: the word at an even host
// offset a is vram[a] | vram[a + 1] << 8.
inline uint32_t vdp_vram_word(uint32_t a) {
  a &= 0xFFFE;
  return vdp_vram[a] | (uint32_t(vdp_vram[a + 1]) << 8);
}
inline void vdp_vram_word_put(uint32_t a, uint32_t w) {
  a &= 0xFFFE;
  vdp_vram[a] = uint8_t(w);
  vdp_vram[a + 1] = uint8_t(w >> 8);
}

// Marks the 4-byte pattern row holding host offset o for re-decoding.
inline void vdp_mark_dirty(uint32_t o) {
  uint32_t p = (o >> 5) & 0x7FF;
  if (raster_tile_dirty_rows[p] == 0 && raster_tile_dirty_count < 2048)
    raster_tile_dirty_list[raster_tile_dirty_count++] = uint16_t(p);
  raster_tile_dirty_rows[p] |= uint8_t(1u << ((o >> 2) & 7));
}

// Every pattern of a layout (512 for Mode 4, 2048 for Mode 5) dirty.
void vdp_mark_all_dirty(uint32_t count);

// Mode 5: entry 0 from the backdrop entry, then entries 1-63.
void vdp_palette_refresh_mode5();
// Mode 4: entries 0-31, then the border entry 64.
void vdp_palette_refresh_mode4();

// Stores a 9-bit Mode 5 colour at CRAM index and updates the pixel tables.
void vdp_cram_store_mode5(uint32_t index, uint32_t colour);
// Stores an 8-bit VDP CRAM value and updates the pixel tables.
void vdp_cram_store_mode4(uint32_t index, uint32_t value);

// Line of the frame a CPU time falls in (the frame's first 3420 mclk are the
// previous frame's last line).
uint32_t vdp_line_at(uint32_t time);
// The 3-D glasses shutter hides this frame.
bool vdp_shutter_closed();
// 8-bit VDPs: draws the line the CPU has run into before a change lands.
void vdp_catch_up_line(uint32_t time);

// True while the current line may still be redrawn by a change at time.
bool vdp_line_is_early(uint32_t time);

inline bool vdp_mode5() { return (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5) != 0; }
inline bool vdp_display_on() { return (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DISPLAY_ON) != 0; }

// Chooses the Mode 5 background and sprite renderers from registers 11, 12 and vdp_im2.
// The hooks Mode 5 switches, for entering (on) or leaving it.
void vdp_mode5_hooks(bool on);
