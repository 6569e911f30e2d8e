// Mode 5 sprites: the one-line-ahead table walk with its per-line limit, and
// the four renderers (plain, shadow/highlight, and both in interlace mode 2)
// with the pixel budget, masking and collision.
#include <cstring>

#include "libretro/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

namespace {

int raster_view_width() {
  const int w = frame_surface.view_w;
  return w < 0 ? 0 : (w > 320 ? 320 : w);
}

inline uint32_t raster_sat16(uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, vdp_sat_cache + (offset & vdp_sat_index_mask & 0x3FE), 2);
  return v;
}

inline uint32_t raster_vram16(uint32_t addr) {
  uint16_t v;
  std::memcpy(&v, vdp_vram + (addr & 0xFFFE), 2);
  return v;
}

template <bool SHADOW, bool IM2>
void raster_sprites(int parity) {
  const int view_w = raster_view_width();
  const int budget = raster_sprite_budget;
  uint8_t* lb1 = raster_line_pixels[0] + RASTER_LINE_ORIGIN;
  uint8_t* lb2 = raster_line_pixels[1] + RASTER_LINE_ORIGIN;
  uint8_t* out = SHADOW ? lb2 : lb1;
  const uint8_t* table = SHADOW ? raster_layer_tables.raster_merge_sprite_sh : raster_layer_tables.raster_merge_sprite;

  // Clear the overdraw margins (the whole sprite buffer with shadow/highlight)
  // so nothing left from an earlier line counts as a sprite pixel.
  if constexpr (SHADOW) {
    std::memset(lb2 - 32, 0, static_cast<size_t>(view_w + 64));
  } else {
    std::memset(lb1 - 32, 0, 32);
    std::memset(lb1 + view_w, 0, 32);
  }

  const int list = parity & 1;
  int count = raster_sprite_count[list];
  if (count > RASTER_SPRITES_PER_LIST) count = RASTER_SPRITES_PER_LIST;
  const uint32_t field = vdp_odd_field & 1;
  uint32_t taken = 0;  // bit 7 of every earlier sprite pixel an opaque pixel met
  int w = 0;
  bool masked = false;
  bool ended = false;

  for (int i = 0; i < count; i++) {
    const raster_sprite_entry& e = raster_sprite_lists[list][i];
    if (e.x != 0)
      raster_sprite_carry = 1;
    else if (raster_sprite_carry)
      masked = true;
    int width = (((e.size >> 2) & 3) + 1) * 8;
    const int xs = static_cast<int>(e.x & 0x1FF) - 128;
    w += width;

    if (xs + width > 0 && xs < view_w && !masked) {
      if (w > budget) width -= w - budget;
      const int columns = width > 0 ? width / 8 : 0;
      const uint32_t attr = e.attr;
      const uint32_t row = e.row & 31;
      const uint32_t hflip = (attr >> 11) & 1, vflip = (attr >> 12) & 1;
      const uint32_t cell_base = (vflip << 9) | (hflip << 8) | ((e.size & 0x0C) << 4) | ((e.size & 3) << 4) |
                                 (((row >> 3) & 3) << 2);
      const uint32_t colour_bits = (attr >> 9) & 0x70;
      for (int j = 0; j < columns; j++) {
        const uint32_t cell = raster_sprite_cells[cell_base | static_cast<uint32_t>(j)];
        uint32_t off;
        if constexpr (IM2) {
          const uint32_t pattern = (((attr & 0x3FF) + cell) * 2) & 0x7FF;
          off = ((pattern | (attr & 0x1800)) * 64 + ((((row & 7) << 1) | field) * 8)) ^ (vflip << 6);
        } else {
          const uint32_t pattern = ((attr & 0x7FF) + cell) & 0x7FF;
          off = (pattern | (attr & 0x1800)) * 64 + (row & 7) * 8;
        }
        const uint8_t* src = raster_tile_cache + off;
        uint64_t any;
        std::memcpy(&any, src, 8);
        if (!any) continue;
        uint8_t* dst = out + xs + 8 * j;
        for (int k = 0; k < 8; k++) {
          const uint32_t p = src[k];
          const uint32_t prev = dst[k];
          taken |= p ? prev : 0;
          dst[k] = table[(prev << 8) | p | colour_bits];
        }
      }
    }
    if (w >= budget) {
      raster_sprite_carry = w >= view_w ? 1 : 0;
      ended = true;
      break;
    }
  }
  if (!ended) raster_sprite_carry = 0;
  if (taken & 0x80) vdp_status |= VDP_STATUS_COLLISION;

  if constexpr (SHADOW) {
    const uint8_t* fin = raster_layer_tables.raster_merge_sh_final;
    raster_merge_span(lb1, lb2, fin, view_w);
  }
}

}  // namespace

void raster_sprite_scan_mode5(int line) {
  const int view_w = raster_view_width();
  const int limit = view_w / 16;
  const int steps = raster_sprite_budget / 4;
  const int target = line + 129;
  const int list = (line + 1) & 1;
  const uint32_t shift = vdp_im2 ? 1 : 0;
  int n = 0;
  uint32_t index = 0;
  for (int visited = 1;; visited++) {
    const uint32_t at = index * 8;
    const int y = static_cast<int>((raster_sat16(at) >> shift) & 0x1FF);
    const uint32_t size_link = raster_sat16(at + 2);
    const uint32_t size = size_link >> 8;
    const int h = static_cast<int>((size & 3) + 1) * 8;
    if (target >= y && target - y < h) {
      if (n >= limit) {
        vdp_status |= VDP_STATUS_OVERFLOW;
        break;
      }
      raster_sprite_entry& e = raster_sprite_lists[list][n++];
      e.row = static_cast<uint16_t>(target - y);
      e.attr = static_cast<uint16_t>(raster_vram16(vdp_sat_base + at + 4));
      e.x = static_cast<uint16_t>(raster_vram16(vdp_sat_base + at + 6) & 0x1FF);
      e.size = static_cast<uint16_t>(size & 0x0F);
    }
    const uint32_t next = size_link & 0x7F;
    if (next == 0 || static_cast<int>(next * 4) >= view_w || visited >= steps) break;
    index = next;
  }
  raster_sprite_count[list] = static_cast<uint8_t>(n);
}

void raster_sprites_mode5(int parity) { raster_sprites<false, false>(parity); }
void raster_sprites_mode5_shadow(int parity) { raster_sprites<true, false>(parity); }
void raster_sprites_mode5_interlace(int parity) { raster_sprites<false, true>(parity); }
void raster_sprites_mode5_interlace_shadow(int parity) { raster_sprites<true, true>(parity); }
