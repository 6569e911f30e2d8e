// Mode 5 background: planes B and A with every scroll mode, the window, and
// their merge into line buffer 1.
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

#define R(i) (UINT64_C(0x0101010101010101) * (i))
const uint64_t raster_attr_fill[8] = {R(0x00), R(0x10), R(0x20), R(0x30), R(0x40), R(0x50), R(0x60), R(0x70)};
#undef R

void (*raster_merge_planes[2])(uint8_t* line, const uint8_t* upper, int count) = {raster_merge_planes_plain,
                                                                                  raster_merge_planes_plain_shadow};

namespace {

constexpr int MAX_PAIRS = 20;  // 320 pixels

inline uint32_t raster_vram32(uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, vdp_vram + (addr & 0xFFFC), 4);
  return v;
}

// One name-table entry's pattern row (8 pixels) at dst. row is the pattern row:
// 0-7, or 0-15 for the 8 x 16 cells of interlace mode 2.
template <bool IM2> inline void raster_put_cell(uint8_t* dst, uint32_t entry, uint32_t row) {
  uint32_t off;
  if constexpr (IM2) {
    off = ((((entry & 0x3FF) << 1) | (entry & 0x1800)) * 64 + row * 8) ^ ((entry & 0x1000) ? 64 : 0);
  } else {
    off = (entry & 0x1FFF) * 64 + row * 8;
  }
  uint64_t px;
  std::memcpy(&px, raster_tile_cache + off, 8);
  px |= raster_attr_fill[entry >> 13];
  std::memcpy(dst, &px, 8);
}

template <bool IM2> inline void raster_put_entries(uint8_t* dst, uint32_t w, uint32_t row) {
  raster_put_cell<IM2>(dst, w & 0xFFFF, row);
  raster_put_cell<IM2>(dst + 8, w >> 16, row);
}

// Where a plane with vertical scroll value vs shows field line L: the
// name-table row address and the pattern row within the cell.
struct raster_plane_row {
  uint32_t addr;
  uint32_t pattern_row;
};

template <bool IM2> inline raster_plane_row raster_row_of(uint32_t base, uint32_t vs, int line, uint32_t row_mask,
                                                          uint32_t width_shift, uint32_t field) {
  uint32_t y;
  uint32_t row;
  if constexpr (IM2) {
    y = ((vs >> 1) + static_cast<uint32_t>(line)) & row_mask;
    row = ((y & 7) << 1) | field;
  } else {
    y = (vs + static_cast<uint32_t>(line)) & row_mask;
    row = y & 7;
  }
  return {base + (((y >> 3) << width_shift) & 0x1FC0), row};
}

// n column pairs of one plane row from plane column pair c on, 16 pixels each.
template <bool IM2>
inline void raster_put_pairs(uint8_t* dst, raster_plane_row r, uint32_t c, int n, uint32_t col_mask) {
  for (int j = 0; j < n; j++, c++, dst += 16)
    raster_put_entries<IM2>(dst, raster_vram32(r.addr + (c & col_mask) * 4), r.pattern_row);
}

template <bool IM2> void raster_draw_window(uint8_t* lb2, int line, int from, int to, bool h40, uint32_t field) {
  if (to > MAX_PAIRS) to = MAX_PAIRS;
  const uint32_t row_addr = vdp_window_base + ((static_cast<uint32_t>(line) >> 3) << (6 + h40));
  const uint32_t row = IM2 ? (((line & 7) << 1) | field) : (line & 7);
  for (int j = from; j < to; j++) raster_put_entries<IM2>(lb2 + 16 * j, raster_vram32(row_addr + 4 * j), row);
}

// One plane into a line buffer: an optional partly visible pair at pixel
// first_px (plane column pair first_c), then n whole pairs from pixel px
// (plane column pair c, screen column pair j0). With column scroll each whole
// pair takes the VSRAM entry of its screen column pair (vs_index + 2j), the
// partly visible one v_edge.
template <bool IM2, bool COLUMN> inline void raster_draw_plane(uint8_t* buf, uint32_t base, uint32_t vs_index,
                                                               uint32_t v_edge, int line, bool partial, int first_px,
                                                               uint32_t first_c, int px, uint32_t c, int j0, int n) {
  const uint32_t row_mask = vdp_plane_row_mask;
  const uint32_t width_shift = vdp_plane_width_shift;
  const uint32_t col_mask = vdp_plane_col_mask;
  const uint32_t field = vdp_odd_field & 1;
  if constexpr (COLUMN) {
    if (partial)
      raster_put_pairs<IM2>(buf + first_px, raster_row_of<IM2>(base, v_edge, line, row_mask, width_shift, field),
                            first_c, 1, col_mask);
    for (int j = 0; j < n; j++) {
      const uint32_t vs = vdp_vsram[(vs_index + 2 * static_cast<uint32_t>(j0 + j)) & 63];
      raster_put_pairs<IM2>(buf + px + 16 * j, raster_row_of<IM2>(base, vs, line, row_mask, width_shift, field),
                            c + static_cast<uint32_t>(j), 1, col_mask);
    }
  } else {
    (void)v_edge;
    (void)j0;
    const raster_plane_row r = raster_row_of<IM2>(base, vdp_vsram[vs_index], line, row_mask, width_shift, field);
    if (partial) raster_put_pairs<IM2>(buf + first_px, r, first_c, 1, col_mask);
    raster_put_pairs<IM2>(buf + px, r, c, n, col_mask);
  }
}

template <bool IM2, bool COLUMN> void raster_planes(int line) {
  int view_w = frame_surface.view_w;
  if (view_w > 16 * MAX_PAIRS) view_w = 16 * MAX_PAIRS;
  if (view_w < 0) view_w = 0;
  const int cols = view_w / 16;
  const bool h40 = (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40) != 0;
  const uint32_t field = vdp_odd_field & 1;
  uint8_t* lb1 = raster_line_pixels[0] + RASTER_LINE_ORIGIN;
  uint8_t* lb2 = raster_line_pixels[1] + RASTER_LINE_ORIGIN;

  const uint32_t hs = raster_vram32(vdp_hscroll_base + (static_cast<uint32_t>(line) & vdp_hscroll_mask) * 4);
  const uint32_t hs_a = hs & 0xFFFF;
  const uint32_t hs_b = hs >> 16;
  uint32_t v_edge = 0;
  if (COLUMN && h40) v_edge = vdp_vsram[38] & vdp_vsram[39];

  // Plane B into line buffer 1; a fine scroll starts the first pair in the
  // left margin.
  {
    const uint32_t c0 = 0u - (hs_b >> 4);
    const int fine = static_cast<int>(hs_b & 15);
    raster_draw_plane<IM2, COLUMN>(lb1, vdp_plane_b_base, 1, v_edge, line, fine != 0, fine - 16, c0 - 1, fine, c0, 0,
                                   cols);
  }

  // Plane A and the window into line buffer 2.
  const uint8_t r18 = vdp_regs[18];
  const bool whole_window = (line >= (r18 & 0x1F) * 8) == ((r18 & 0x80) != 0);
  if (whole_window) {
    raster_draw_window<IM2>(lb2, line, 0, cols, h40, field);
  } else {
    const raster_plane_span& a = raster_plane_spans[0];
    const raster_plane_span& win = raster_plane_spans[1];
    if (a.enable) {
      const int s = a.start < MAX_PAIRS ? a.start : MAX_PAIRS;
      const int t = a.end < MAX_PAIRS ? (a.end > s ? a.end : s) : MAX_PAIRS;
      const int fine = static_cast<int>(hs_a & 15);
      const uint32_t q = static_cast<uint32_t>(s) - (hs_a >> 4);
      // Right of a left window the partly visible pair repeats the first
      // whole pair's name-table column.
      raster_draw_plane<IM2, COLUMN>(lb2, vdp_plane_a_base, 0, v_edge, line, fine != 0, 16 * s + fine - 16,
                                     s == 0 ? q - 1 : q, 16 * s + fine, q, s, t - s);
      if (win.enable) raster_draw_window<IM2>(lb2, line, win.start, win.end, h40, field);
    } else if (win.enable) {
      raster_draw_window<IM2>(lb2, line, 0, cols, h40, field);
    }
  }

  raster_merge_planes[(vdp_regs[VDP_REG_MODE4] & VDP_MODE4_SHADOW) ? 1 : 0](lb1, lb2, view_w);
}

}  // namespace

void raster_merge_planes_plain(uint8_t* line, const uint8_t* upper, int count) {
  raster_merge_planes_span<false>(line, upper, count);
}
void raster_merge_planes_plain_shadow(uint8_t* line, const uint8_t* upper, int count) {
  raster_merge_planes_span<true>(line, upper, count);
}

#if RASTER_EMIT_AVX512
namespace {

// 64 pixels at a time with the byte tests in mask registers; what is left
// of the line (under 64 pixels) in the 16-pixel form.
__attribute__((target("avx512bw"), always_inline)) inline void raster_merge_planes_64_body(uint8_t* line,
                                                                                           const uint8_t* upper,
                                                                                           int count, bool shadow) {
  const __m512i priority = _mm512_set1_epi8(0x40), colour = _mm512_set1_epi8(0x0F);
  const __m512i low7 = _mm512_set1_epi8(0x7F), taken = _mm512_set1_epi8(char(0x80));
  int x = 0;
  for (; x + 64 <= count; x += 64) {
    const __m512i b = _mm512_loadu_si512(line + x);
    const __m512i a = _mm512_loadu_si512(upper + x);
    const __mmask64 pri_b = _mm512_test_epi8_mask(b, priority), pri_a = _mm512_test_epi8_mask(a, priority);
    const __mmask64 clear_b = _mm512_testn_epi8_mask(b, colour), clear_a = _mm512_testn_epi8_mask(a, colour);
    // B shows where it is in front and opaque, or where A is transparent and
    // not behind it.
    const __mmask64 b_front = pri_b & ~pri_a;
    const __mmask64 pick_b = (~clear_b & b_front) | (~b_front & clear_a);
    __m512i r = _mm512_and_si512(_mm512_mask_blend_epi8(pick_b, a, b), low7);
    r = _mm512_maskz_mov_epi8(~(clear_a & clear_b), r);
    if (shadow) r = _mm512_or_si512(r, _mm512_maskz_mov_epi8(pri_a | pri_b, taken));
    _mm512_storeu_si512(line + x, r);
  }
  if (shadow) raster_merge_planes_span<true>(line + x, upper + x, count - x);
  else raster_merge_planes_span<false>(line + x, upper + x, count - x);
}

}  // namespace

__attribute__((target("avx512bw"))) void raster_merge_planes_64(uint8_t* line, const uint8_t* upper, int count) {
  raster_merge_planes_64_body(line, upper, count, false);
}
__attribute__((target("avx512bw"))) void raster_merge_planes_64_shadow(uint8_t* line, const uint8_t* upper, int count) {
  raster_merge_planes_64_body(line, upper, count, true);
}
#endif

void raster_planes_mode5(int line) { raster_planes<false, false>(line); }
void raster_planes_mode5_column_vscroll(int line) { raster_planes<false, true>(line); }
void raster_planes_mode5_interlace(int line) { raster_planes<true, false>(line); }
void raster_planes_mode5_interlace_column_vscroll(int line) { raster_planes<true, true>(line); }

void raster_window_split(uint32_t value, uint32_t h40) {
  const uint8_t width = static_cast<uint8_t>(16 + 4 * (h40 & 1));
  const uint8_t pos = static_cast<uint8_t>(value & 0x1F);
  const bool right = (value & 0x80) != 0;
  raster_plane_span& a = raster_plane_spans[0];
  raster_plane_span& win = raster_plane_spans[1];
  bool window_only;
  if (pos == 0 || pos > width) {
    // No split: one of the two takes the whole line.
    window_only = (pos == 0) == right;
    a = {0, width, static_cast<uint8_t>(!window_only)};
    win = {0, width, static_cast<uint8_t>(window_only)};
  } else if (right) {
    a = {0, pos, 1};
    win = {pos, width, 1};
  } else {
    win = {0, pos, 1};
    a = {pos, width, 1};
  }
}
