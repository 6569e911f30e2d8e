// Mode 4: one scrolling background of 8 x 8 cells with scroll locks, 64
// sprites with 8 per line, zoom and collision, and the Game Gear's LCD window.
// VRAM is addressed by byte, 16 KB.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/machine.h"
#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

namespace {

constexpr uint32_t VRAM_MASK = 0x3FFF;
constexpr uint8_t BORDER = 0x40;
constexpr int GG_LCD_W = 160;
constexpr int GG_LCD_H = 144;

inline uint8_t* line_px() { return raster_line_pixels[0] + RASTER_LINE_ORIGIN; }

// The SG-1000 models, the Mark III and the first Master System mask table
// addresses with low register bits and zoom only four sprites per line.
inline bool old_vdp() { return !model_has_sms2_vdp(machine_model); }

// Name-table row address and pattern row of picture row y for line L.
struct m4_row {
  uint32_t addr;
  uint32_t pattern_row;
};

m4_row m4_row_at(uint32_t scrolled, uint32_t nm) {
  if (frame_surface.view_h <= 192) {
    const uint32_t y = scrolled % 224;
    return {(((y >> 3) * 64) + 0x3800) & nm, y & 7};
  }
  const uint32_t y = scrolled & 255;
  return {(nm & 0x3700) + (y >> 3) * 64, y & 7};
}

// Cells from..to - 1 of a line from row r, picture column n taking name
// column first + n. A row's 32 entries lie whole inside the 16 KB.
inline void m4_cells(uint8_t* dst, const m4_row& r, uint32_t first, uint32_t from, uint32_t to) {
  const uint8_t* names = vdp_vram + (r.addr & VRAM_MASK);
  const uint8_t* rows = raster_tile_cache + r.pattern_row * 8;
  for (uint32_t n = from; n < to; ++n) {
    const uint32_t k = 2 * ((first + n) & 31);
    const uint32_t entry = names[k] | (uint32_t(names[k + 1]) << 8);
    uint64_t px;
    std::memcpy(&px, rows + (entry & 0x7FF) * 64, 8);
    px |= raster_attr_fill[(entry >> 11) & 3];
    std::memcpy(dst + 8 * n, &px, 8);
  }
}

}  // namespace

void raster_gg_window(uint8_t* px) {
  if (machine_model != MODEL_GG || user_settings.gg_full_screen) return;
  const int view_h = frame_surface.view_h;
  const int l = vdp_beam_line;
  if (l >= view_h) return;
  const int lcd_line = l - (view_h - GG_LCD_H) / 2;
  if (lcd_line < 0 || lcd_line >= GG_LCD_H) {
    std::memset(px, BORDER, 256);
  } else if (frame_surface.view_x > 0) {
    const int side = (256 - GG_LCD_W) / 2;
    std::memset(px, BORDER, side);
    std::memset(px + 256 - side, BORDER, side);
  }
}

void raster_bg_mode4(int line) {
  uint8_t* px = line_px();
  const uint8_t* r = vdp_regs;
  const uint32_t h = (line < 16 && (r[VDP_REG_MODE1] & 0x40)) ? 0 : r[VDP_REG_HSCROLL_M4];
  uint32_t nm = ((uint32_t(r[VDP_REG_PLANE_A]) << 10) ^ 0xC3FF) & 0xFFFF;
  if (!old_vdp()) nm |= 0x400;

  const m4_row scrolled = m4_row_at(vdp_mode4_vscroll + uint32_t(line), nm);
  // Register 0 bit 7 keeps the right 8 columns out of the vertical scroll.
  const m4_row locked = (r[VDP_REG_MODE1] & 0x80) ? m4_row_at(uint32_t(line), nm) : scrolled;

  const uint32_t fine = h & 7;
  uint32_t first = (256 - h) >> 3;
  if (fine) {
    first += 1;
    std::memset(px, 0, fine);
  }
  m4_cells(px + fine, scrolled, first, 0, 24);
  m4_cells(px + fine, locked, first, 24, 32);
}

namespace {

// The sprite table as the parser walks it for one line.
struct m4_scan_view {
  const uint8_t* ys;  // 64 Y bytes
  const uint8_t* xs;  // 64 (X, pattern) pairs
  int height;         // sprite height in pattern rows
  int zoom_shift;     // 1: every row shown on two lines
  int view_h;
};

m4_scan_view m4_scan_view_now() {
  const uint8_t* r = vdp_regs;
  // Both tables lie whole inside the 16 KB: Y at base .. base + 63, X and
  // pattern at most up to base + 0xFF.
  const uint8_t* ys = vdp_vram + ((uint32_t(r[VDP_REG_SAT]) & 0x7E) << 7);
  const uint8_t* xs = ys + (((r[VDP_REG_SAT] & 1) || !old_vdp()) ? 0x80 : 0);
  const int zoom_shift = (!model_has_md_vdp(machine_model) && (r[VDP_REG_MODE2] & 0x01)) ? 1 : 0;
  return {ys, xs, (r[VDP_REG_MODE2] & 0x02) ? 16 : 8, zoom_shift, frame_surface.view_h};
}

// Y 240-255 stands for a sprite starting above the top line.
inline int m4_sprite_y(uint32_t y) { return y >= 240 ? int(y) - 256 : int(y); }

#if defined(__SSE2__)
// Bit j: sprite j covers the line and comes before the end marker (Y =
// view_h + 16, which only the 192-line mode can hold).
uint64_t m4_sprites_covering(const m4_scan_view& v, int line) {
  uint64_t covers = 0, ends = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i at_line = _mm_set1_epi16(int16_t(line));
  const __m128i tall = _mm_set1_epi16(int16_t(v.height << v.zoom_shift));
  const __m128i above_top = _mm_set1_epi16(239);
  const __m128i wrap = _mm_set1_epi16(256);
  const __m128i end_marker = _mm_set1_epi8(char(v.view_h + 16));
  for (int j = 0; j < 64; j += 16) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.ys + j));
    ends |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(y8, end_marker)))) << j;
    __m128i outside[2];
    for (int half = 0; half < 2; ++half) {
      __m128i y = half ? _mm_unpackhi_epi8(y8, zero) : _mm_unpacklo_epi8(y8, zero);
      y = _mm_sub_epi16(y, _mm_and_si128(_mm_cmpgt_epi16(y, above_top), wrap));
      // tall - (line - y), saturated: non-zero exactly where 0 <= line - y < tall.
      outside[half] = _mm_cmpeq_epi16(_mm_subs_epu16(tall, _mm_sub_epi16(at_line, y)), zero);
    }
    covers |= uint64_t(~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(outside[0], outside[1]))) & 0xFFFF) << j;
  }
  if (v.view_h + 16 < 256 && ends) covers &= (ends & (0 - ends)) - 1;
  return covers;
}
#endif

}  // namespace

// The parser tests all 64 Y values at once and takes the first eight that
// cover the line; a ninth sets the overflow flag. Without 16-byte compares it
// is the walk one sprite at a time.
void raster_sprite_scan_mode4(int line) {
#if defined(__SSE2__)
  const m4_scan_view v = m4_scan_view_now();
  const int parity = (line + 1) & 1;
  raster_sprite_entry* list = raster_sprite_lists[parity];
  int count = 0;
  for (uint64_t bits = m4_sprites_covering(v, line); bits; bits &= bits - 1) {
    const uint32_t j = uint32_t(__builtin_ctzll(bits));
    if (count == 8) {
      if (line >= 0 && line < v.view_h) raster_sprite_carry = VDP_STATUS_OVERFLOW;
      break;
    }
    list[count].row = uint16_t((line - m4_sprite_y(v.ys[j])) >> v.zoom_shift);
    list[count].x = v.xs[2 * j];
    list[count].attr = v.xs[2 * j + 1];
    ++count;
  }
  raster_sprite_count[parity] = uint8_t(count);
#else
  raster_sprite_scan_mode4_plain(line);
#endif
}

// The parser one sprite at a time, as the VDP walks the table.
void raster_sprite_scan_mode4_plain(int line) {
  const m4_scan_view v = m4_scan_view_now();
  const int parity = (line + 1) & 1;
  raster_sprite_entry* list = raster_sprite_lists[parity];

  int count = 0;
  for (uint32_t j = 0; j < 64; ++j) {
    const int y = v.ys[j];
    if (y == v.view_h + 16) break;
    const int row = (line - m4_sprite_y(uint32_t(y))) >> v.zoom_shift;
    if (row < 0 || row >= v.height) continue;
    if (count == 8) {
      if (line >= 0 && line < v.view_h) raster_sprite_carry = VDP_STATUS_OVERFLOW;
      break;
    }
    list[count].row = uint16_t(row);
    list[count].x = v.xs[2 * j];
    list[count].attr = v.xs[2 * j + 1];
    ++count;
  }
  raster_sprite_count[parity] = uint8_t(count);
}

namespace {

struct m4_sprite_view {
  const uint8_t* merge;
  bool zoom;
  uint32_t pattern_mask;
  int shift;
};

m4_sprite_view m4_sprite_view_now() {
  const uint8_t* r = vdp_regs;
  uint32_t tm = ((uint32_t(r[6]) << 6) ^ 0xFE3F) & 0xFFFF;
  if (r[VDP_REG_MODE2] & 0x02) tm &= ~1u;
  if (!old_vdp()) tm |= 0xC0;
  return {raster_layer_tables.raster_merge_sprite_m4, !model_has_md_vdp(machine_model) && (r[VDP_REG_MODE2] & 0x01), tm,
          (r[VDP_REG_MODE1] & 0x08) ? 8 : 0};
}

// Sprite pixels src[0..] over line pixels p = start .. end - 1 of a sprite at
// x, one at a time; the first pixel met over an earlier sprite's sets the
// collision flag and position.
void m4_sprite_pixels(uint8_t* px, const uint8_t* src, const uint8_t* merge, int x, int start, int end, bool wide) {
  for (int p = start; p < end; ++p) {
    const uint8_t c = src[wide ? (p - x) >> 1 : p - x];
    if (!c) continue;
    const uint8_t prev = px[p];
    px[p] = merge[(prev << 8) | c];
    if ((prev & 0x80) && !(vdp_status & VDP_STATUS_COLLISION)) {
      raster_collision_pos = uint16_t((vdp_beam_line << 8) | ((p + 13) >> 1));
      vdp_status |= VDP_STATUS_COLLISION;
    }
  }
}

template <bool WIDE_STEPS> void m4_sprites(int parity) {
  vdp_status |= raster_sprite_carry;
  raster_sprite_carry = 0;

  uint8_t* px = line_px();
  const m4_sprite_view v = m4_sprite_view_now();
  const int count = raster_sprite_count[parity & 1];
  const raster_sprite_entry* list = raster_sprite_lists[parity & 1];
  for (int i = 0; i < count; ++i) {
    const raster_sprite_entry& s = list[i];
    const int x = int(s.x) - v.shift;
    const uint32_t pattern = (uint32_t(s.attr) | 0x100) & v.pattern_mask & 0x1FF;
    const uint8_t* src = raster_tile_cache + (pattern * 8 + (s.row & 15)) * 8;
    // The older VDPs zoom the first four sprites of a line only.
    const bool wide = v.zoom && !(old_vdp() && i >= 4);
    const int w = wide ? 16 : 8;
    const int start = x < 0 ? 0 : x;
    const int end = x + w > 256 ? 256 : x + w;
#if defined(__SSE2__)
    if (WIDE_STEPS && !wide) {
      // All eight pixels at once: the pixels outside the line keep theirs.
      uint64_t c, prev;
      std::memcpy(&c, src, 8);
      std::memcpy(&prev, px + x, 8);
      if (!c) continue;
      const uint64_t outside =
          (x < 0 ? ~uint64_t{0} >> (8 * (8 + x)) : 0) | (x > 248 ? ~uint64_t{0} << (8 * (256 - x)) : 0);
      const __m128i f = _mm_cvtsi64_si128(static_cast<long long>(prev));
      const __m128i sp = _mm_cvtsi64_si128(static_cast<long long>(c & ~outside));
      const uint64_t merged = static_cast<uint64_t>(_mm_cvtsi128_si64(raster_merge_sprite_m4_16(f, sp)));
      std::memcpy(px + x, &merged, 8);
      if (!(vdp_status & VDP_STATUS_COLLISION)) {
        // Bytes where an opaque pixel met one an earlier sprite took.
        const uint32_t met = uint32_t(_mm_movemask_epi8(
                                 _mm_andnot_si128(raster_clear_colour(sp), _mm_cmplt_epi8(f, _mm_setzero_si128())))) &
                             0xFF;
        if (met) {
          const int p = x + __builtin_ctz(met);
          raster_collision_pos = uint16_t((vdp_beam_line << 8) | ((p + 13) >> 1));
          vdp_status |= VDP_STATUS_COLLISION;
        }
      }
      continue;
    }
#endif
    m4_sprite_pixels(px, src, v.merge, x, start, end, wide);
  }
  raster_gg_window(px);
}

}  // namespace

// Sprites eight pixels at a time where they are not zoomed.
void raster_sprites_mode4(int parity) { m4_sprites<true>(parity); }
// Every sprite pixel by itself: the reference the hook is tested against.
void raster_sprites_mode4_plain(int parity) { m4_sprites<false>(parity); }
