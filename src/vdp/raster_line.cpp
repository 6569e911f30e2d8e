// Line driver: runs the current mode's renderers for one line, keeps the
// decoded pattern cache current and turns line pixels into RGB565 rows.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "console/machine.h"
#include "console/settings.h"
#include "ntsc_filter/cvid.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

constinit raster_plane_span raster_plane_spans[2]{};
alignas(64) constinit uint8_t raster_line_pixels[2][512]{};
constinit uint16_t raster_rgb565_map[256]{};
constinit uint8_t raster_tile_dirty_rows[2048]{};
constinit uint16_t raster_tile_dirty_list[2048]{};
constinit uint16_t raster_tile_dirty_count = 0;
constinit uint16_t raster_sprite_budget = 256;
constinit uint16_t raster_collision_pos = 0;
constinit uint8_t raster_sprite_carry = 0;
constinit uint8_t raster_sprite_count[2]{};
constinit raster_sprite_entry raster_sprite_lists[2][RASTER_SPRITES_PER_LIST]{};
alignas(64) constinit uint8_t raster_tile_cache[RASTER_TILE_CACHE_SIZE]{};

void (*raster_tile_cache_hook)(int) = raster_tile_cache_mode4;
void (*raster_bg_hook)(int) = raster_bg_tms_graphic1;
void (*raster_sprite_hook)(int) = raster_sprites_tms;
void (*raster_sprite_scan_hook)(int) = raster_sprite_scan_tms;
void (*raster_emit_pixels)(const uint8_t*, uint16_t*, int) = raster_emit_pixels_plain;

namespace {

constexpr int RASTER_MARGIN = RASTER_LINE_ORIGIN;
// Rightmost pixel (exclusive) a fill may reach, relative to picture pixel 0.
constexpr int RASTER_LINE_END = RASTER_LINE_BYTES - RASTER_LINE_ORIGIN;

// Fills line buffer 1 with the border pixel over [start, start + count),
// clipped to the buffer.
void raster_fill_border(int start, int count) {
  int end = start + count;
  if (start < -RASTER_MARGIN) start = -RASTER_MARGIN;
  if (end > RASTER_LINE_END) end = RASTER_LINE_END;
  if (end <= start) return;
  std::memset(raster_line_pixels[0] + RASTER_LINE_ORIGIN + start, 0x40, static_cast<size_t>(end - start));
}

inline void raster_store_rows(uint32_t base, uint32_t flip_stride, uint32_t r, uint64_t px) {
  uint64_t mirrored = __builtin_bswap64(px);
  uint8_t* c = raster_tile_cache;
  std::memcpy(c + base + r * 8, &px, 8);
  std::memcpy(c + base + r * 8 + flip_stride, &mirrored, 8);
  std::memcpy(c + base + (7 - r) * 8 + 2 * flip_stride, &px, 8);
  std::memcpy(c + base + (7 - r) * 8 + 3 * flip_stride, &mirrored, 8);
}

// The line last drawn and the sprite masking state it began with: a line drawn
// again after a mid-line change must mask its sprites as the first drawing
// did, by the previous line, not by the state this line itself left.
int raster_carry_line = -1;
uint8_t raster_carry_at_start = 0;

int raster_clamp_count(int count) {
  if (count < 0) return 0;
  return count > 2048 ? 2048 : count;
}

}  // namespace

void raster_tile_cache_mode5(int count) {
  count = raster_clamp_count(count);
  for (int i = 0; i < count; i++) {
    const uint32_t t = raster_tile_dirty_list[i] & 0x7FF;
    uint32_t rows = raster_tile_dirty_rows[t];
    raster_tile_dirty_rows[t] = 0;
    for (uint32_t r = 0; rows; r++, rows >>= 1) {
      if (!(rows & 1)) continue;
      uint32_t w;
      std::memcpy(&w, vdp_vram + t * 32 + r * 4, 4);
      // Host-order words: nibbles from bit 0 are pixels 3, 2, 1, 0, 7, 6, 5, 4.
      // With the bytes of each word swapped, byte k holds pixels 2k (high
      // nibble) and 2k + 1; each byte is spread to 16 bits, then its nibbles
      // to bytes.
      uint64_t px = ((w >> 8) & 0x00FF00FFu) | ((w & 0x00FF00FFu) << 8);
      px = (px | (px << 16)) & UINT64_C(0x0000FFFF0000FFFF);
      px = (px | (px << 8)) & UINT64_C(0x00FF00FF00FF00FF);
      px = ((px >> 4) & UINT64_C(0x000F000F000F000F)) | ((px & UINT64_C(0x000F000F000F000F)) << 8);
      raster_store_rows(t * 64, 131072, r, px);
    }
  }
}

void raster_tile_cache_mode4(int count) {
  count = raster_clamp_count(count);
  for (int i = 0; i < count; i++) {
    const uint32_t t = raster_tile_dirty_list[i] & 0x7FF;
    uint32_t rows = raster_tile_dirty_rows[t];
    raster_tile_dirty_rows[t] = 0;
    // Mode 4 VRAM holds 512 patterns; anything above would land in another
    // orientation's area.
    if (t >= 512) continue;
    for (uint32_t r = 0; rows; r++, rows >>= 1) {
      if (!(rows & 1)) continue;
      const uint8_t* b = vdp_vram + t * 32 + r * 4;
      const uint64_t* spread = raster_bitplane_bytes;
      const uint64_t px = spread[b[0]] | spread[b[1]] << 1 | spread[b[2]] << 2 | spread[b[3]] << 3;
      raster_store_rows(t * 64, 32768, r, px);
    }
  }
}

void raster_draw_line(int line) {
  const int view_w = frame_surface.view_w;
  const int view_x = frame_surface.view_x;
  if (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_DISPLAY_ON) {
    if (raster_tile_dirty_count) {
      raster_tile_cache_hook(raster_tile_dirty_count);
      raster_tile_dirty_count = 0;
    }
    raster_bg_hook(line);
    if (line == raster_carry_line) {
      // The 8-bit VDPs keep status bits pending here, which must not return.
      if (model_has_md_vdp(machine_model) && (vdp_regs[VDP_REG_MODE2] & VDP_MODE2_MODE5))
        raster_sprite_carry = raster_carry_at_start;
    } else {
      raster_carry_line = line;
      raster_carry_at_start = raster_sprite_carry;
    }
    raster_sprite_hook(line & 1);
    if ((vdp_regs[VDP_REG_MODE1] & 0x20) && model_has_mode4(machine_model)) raster_fill_border(0, 8);
    if (line < frame_surface.view_h - 1) raster_sprite_scan_hook(line);
    if (view_x > 0) {
      raster_fill_border(-view_x, view_x);
      raster_fill_border(view_w, view_x);
    }
  } else {
    raster_carry_line = line;
    raster_carry_at_start = raster_sprite_carry;
    if (!model_has_md_vdp(machine_model)) {
      vdp_status |= raster_sprite_carry;
      raster_sprite_carry = 0;
      raster_sprite_scan_hook(line);
    }
    raster_fill_border(-view_x, view_w + 2 * view_x);
  }
  raster_emit_line(line);
}

void raster_emit_line(int line) {
  int width = frame_surface.view_w + 2 * frame_surface.view_x;
  const int offset = RASTER_LINE_ORIGIN - frame_surface.view_x;
  if (width <= 0 || offset < 0 || offset + width > RASTER_LINE_BYTES || width > FRAME_WIDTH) return;
  const uint8_t* src = raster_line_pixels[0] + offset;

  int row = line + frame_surface.view_y;
  if (vdp_frame_lines) row %= static_cast<int>(vdp_frame_lines);
  if (row < 0) return;
  if (vdp_interlace && user_settings.interlace_double) row = 2 * row + (vdp_odd_field & 1);
  if (row >= frame_surface.height || row >= FRAME_HEIGHT || !frame_surface.pixels) return;

  if (user_settings.cvid_enabled) {
    // The register, not the viewport, chooses: after a mid-frame width change
    // the filters bound the line to what fits the row.
    if (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40) cvid_md_filter_line(src, width, row);
    else cvid_sms_filter_line(width, src, row);
    return;
  }
  uint16_t* dst = frame_surface.pixels + static_cast<size_t>(row) * (static_cast<size_t>(frame_surface.pitch) / 2);
  raster_emit_pixels(src, dst, width);
}

void raster_emit_pixels_plain(const uint8_t* src, uint16_t* dst, int width) {
  const uint16_t* map = raster_rgb565_map;
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= width; i += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, 8);
    __m128i out = _mm_cvtsi32_si128(map[v & 0xFF]);
    out = _mm_insert_epi16(out, map[(v >> 8) & 0xFF], 1);
    out = _mm_insert_epi16(out, map[(v >> 16) & 0xFF], 2);
    out = _mm_insert_epi16(out, map[(v >> 24) & 0xFF], 3);
    out = _mm_insert_epi16(out, map[(v >> 32) & 0xFF], 4);
    out = _mm_insert_epi16(out, map[(v >> 40) & 0xFF], 5);
    out = _mm_insert_epi16(out, map[(v >> 48) & 0xFF], 6);
    out = _mm_insert_epi16(out, map[v >> 56], 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
#endif
  for (; i < width; i++) dst[i] = map[src[i]];
}

#if RASTER_EMIT_AVX512
// The 256-entry map held in eight registers: each two-register permute looks
// up 32 pixels among 64 entries, index bits 6 and 7 pick among the four.
__attribute__((target("avx512bw"))) void raster_emit_pixels_avx512(const uint8_t* src, uint16_t* dst, int width) {
  const uint16_t* map = raster_rgb565_map;
  __m512i t[8];
  for (int k = 0; k < 8; k++) t[k] = _mm512_loadu_si512(map + 32 * k);
  const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80);
  int i = 0;
  for (; i + 32 <= width; i += 32) {
    const __m512i idx = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    const __mmask32 m6 = _mm512_test_epi16_mask(idx, bit6), m7 = _mm512_test_epi16_mask(idx, bit7);
    const __m512i lo = _mm512_mask_blend_epi16(m6, _mm512_permutex2var_epi16(t[0], idx, t[1]),
                                               _mm512_permutex2var_epi16(t[2], idx, t[3]));
    const __m512i hi = _mm512_mask_blend_epi16(m6, _mm512_permutex2var_epi16(t[4], idx, t[5]),
                                               _mm512_permutex2var_epi16(t[6], idx, t[7]));
    _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi16(m7, lo, hi));
  }
  for (; i < width; i++) dst[i] = map[src[i]];
}
#endif

void raster_select_emit() {
#if RASTER_EMIT_AVX512
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) {
    raster_emit_pixels = raster_emit_pixels_avx512;
    raster_merge_planes[0] = raster_merge_planes_64;
    raster_merge_planes[1] = raster_merge_planes_64_shadow;
    return;
  }
#endif
  raster_emit_pixels = raster_emit_pixels_plain;
  raster_merge_planes[0] = raster_merge_planes_plain;
  raster_merge_planes[1] = raster_merge_planes_plain_shadow;
}

void raster_blank_span(int start, int count, int line) {
  raster_fill_border(start, count);
  raster_emit_line(line);
}

void raster_clear() {
  if (frame_surface.pixels) {
    size_t bytes = static_cast<size_t>(frame_surface.height > 0 ? frame_surface.height : 0) *
                   static_cast<size_t>(frame_surface.pitch > 0 ? frame_surface.pitch : 0);
    if (bytes > sizeof(frame_pixels)) bytes = sizeof(frame_pixels);
    std::memset(frame_surface.pixels, 0, bytes);
  }
  std::memset(raster_line_pixels, 0, sizeof(raster_line_pixels));
  std::memset(raster_rgb565_map, 0, sizeof(raster_rgb565_map));
  std::memset(raster_tile_cache, 0, sizeof(raster_tile_cache));
  raster_sprite_count[0] = raster_sprite_count[1] = 0;
  raster_collision_pos = 0;
  raster_sprite_carry = 0;
  raster_carry_line = -1;
  raster_carry_at_start = 0;
}
