// The renderer's own tables and working state: layer-merge tables, colour
// tables, decoded pattern cache and sprite lists. Built once per machine set-up
// (tables) or kept per line (lists); none of it is saved.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Layer-merge tables, indexed [(first << 8) | second]. Mode 5 pixels carry
// colour in bits 0-3, palette in bits 4-5, priority in bit 6; bit 7 marks a
// pixel already taken by a sprite (in the shadow plane merge: either plane had
// priority).
struct raster_layer_tables_record {
  uint8_t raster_merge_planes[65536];     // plane B, plane A/window
  uint8_t raster_merge_sprite[65536];     // merged line, sprite
  uint8_t raster_merge_planes_sh[65536];  // plane B, plane A/window (shadow/highlight)
  uint8_t raster_merge_sprite_sh[65536];  // sprite buffer, sprite (shadow/highlight)
  uint8_t raster_merge_sh_final[65536];   // shadow plane merge, sprite buffer
  uint8_t raster_merge_sprite_m4[65536];  // Mode 4 / TMS line pixel, sprite colour
};
extern raster_layer_tables_record raster_layer_tables;

struct raster_colour_tables_record {
  uint16_t raster_md_colours[3][512];  // 9-bit BBBGGGRRR at shadow, normal, highlight
  uint16_t raster_sms_colours[64];     // 6-bit BBGGRR
};
extern raster_colour_tables_record raster_colour_tables;
extern const uint16_t raster_tms_rgb565[16];
extern const uint8_t raster_tms_to_sms[16];

// [vflip << 9 | hflip << 8 | hsize << 6 | vsize << 4 | row << 2 | col]: offset of
// the displayed cell from the sprite's first pattern, 0xFF outside the sprite.
extern uint8_t raster_sprite_cells[1024];
// [b]: the eight bits of a Mode 4 bitplane byte as bit 0 of eight bytes,
// leftmost (bit 7) in byte 0; 2 KB, so the pattern decode stays in the first
// level cache.
extern uint64_t raster_bitplane_bytes[256];

// Decoded patterns, one byte per pixel, in four orientations (plain, mirrored
// left-right, top-bottom, both). Mode 5: orientation f of pattern t at
// f * 131072 + t * 64; Mode 4: f * 32768 + t * 64.
constexpr uint32_t RASTER_TILE_CACHE_SIZE = 524288;
extern uint8_t raster_tile_cache[RASTER_TILE_CACHE_SIZE];

// One sprite kept by the parser for the next line. Mode 4 keeps the pattern
// number in attr; the TMS modes the name in attr and the colour byte in size.
struct raster_sprite_entry {
  uint16_t row;   // line within the sprite, 0 = its top line
  uint16_t x;     // X position & 0x1FF
  uint16_t attr;  // attribute word
  uint16_t size;  // size byte & 0x0F
};
constexpr int RASTER_SPRITES_PER_LIST = 20;
extern raster_sprite_entry raster_sprite_lists[2][RASTER_SPRITES_PER_LIST];

// Plane pixel attribute bits by name-table entry >> 13, replicated in 8 bytes.
extern const uint64_t raster_attr_fill[8];

// Game Gear in its own mode without the extended screen: line pixels 0-255
// outside the 160 x 144 LCD take the border colour.
void raster_gg_window(uint8_t* px);

uint8_t raster_shadow_merge_pixel(uint32_t sprite_px, uint32_t line_px);
void raster_build_colour_tables();
void raster_build_sprite_cell_table();
void raster_build_bitplane_table();

// Picture pixel 0 sits at this byte of each line buffer.
constexpr int RASTER_LINE_ORIGIN = 32;
constexpr int RASTER_LINE_BYTES = 512;

// line[x] = table[(line[x] << 8) | upper[x]] for x = 0 .. count - 1 (count a
// multiple of 16): the index pairs of 16 pixels are formed at once, then one
// lookup each.
inline void raster_merge_span(uint8_t* line, const uint8_t* upper, const uint8_t* table, int count) {
  for (int x = 0; x < count; x += 16) {
    uint64_t index[4];  // four 16-bit indexes each
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
    const __m128i first = _mm_unpacklo_epi8(hi, lo);
    const __m128i second = _mm_unpackhi_epi8(hi, lo);
    index[0] = static_cast<uint64_t>(_mm_cvtsi128_si64(first));
    index[1] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)));
    index[2] = static_cast<uint64_t>(_mm_cvtsi128_si64(second));
    index[3] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(second, second)));
#else
    for (int q = 0; q < 4; q++) {
      index[q] = 0;
      for (int k = 0; k < 4; k++)
        index[q] |= uint64_t{static_cast<uint16_t>((line[x + 4 * q + k] << 8) | upper[x + 4 * q + k])} << (16 * k);
    }
#endif
    uint64_t out[2] = {0, 0};
    for (int k = 0; k < 4; k++) {
      out[0] |= uint64_t{table[(index[0] >> (16 * k)) & 0xFFFF]} << (8 * k);
      out[0] |= uint64_t{table[(index[1] >> (16 * k)) & 0xFFFF]} << (8 * k + 32);
      out[1] |= uint64_t{table[(index[2] >> (16 * k)) & 0xFFFF]} << (8 * k);
      out[1] |= uint64_t{table[(index[3] >> (16 * k)) & 0xFFFF]} << (8 * k + 32);
    }
    std::memcpy(line + x, out, 16);
  }
}

#if defined(__SSE2__)
// Sixteen-pixel forms of the plane merge and of the final shadow/highlight
// merge, giving exactly what the tables give for every pair of bytes; the
// tables stay the definition and the fallback.
inline __m128i raster_bytes(int v) { return _mm_set1_epi8(static_cast<char>(v)); }

// 0xFF where (v & bits) == bits.
inline __m128i raster_has_bits(__m128i v, int bits) {
  const __m128i b = raster_bytes(bits);
  return _mm_cmpeq_epi8(_mm_and_si128(v, b), b);
}

// 0xFF where the colour (bits 0-3) is 0.
inline __m128i raster_clear_colour(__m128i v) {
  return _mm_cmpeq_epi8(_mm_and_si128(v, raster_bytes(0x0F)), _mm_setzero_si128());
}

// m ? x : y, bytewise.
inline __m128i raster_select(__m128i m, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y));
}

// Plane B pixels b against plane A / window pixels a.
template <bool SHADOW> inline __m128i raster_merge_planes16(__m128i b, __m128i a) {
  const __m128i pri_b = raster_has_bits(b, 0x40);
  const __m128i pri_a = raster_has_bits(a, 0x40);
  const __m128i clear_b = raster_clear_colour(b);
  const __m128i clear_a = raster_clear_colour(a);
  // B shows where it is in front and opaque, or where A is transparent and
  // not behind it.
  const __m128i b_front = _mm_andnot_si128(pri_a, pri_b);
  const __m128i pick_b = _mm_or_si128(_mm_andnot_si128(clear_b, b_front), _mm_andnot_si128(b_front, clear_a));
  __m128i r = _mm_and_si128(raster_select(pick_b, b, a), raster_bytes(0x7F));
  r = _mm_andnot_si128(_mm_and_si128(clear_a, clear_b), r);
  if constexpr (SHADOW) r = _mm_or_si128(r, _mm_and_si128(_mm_or_si128(pri_a, pri_b), raster_bytes(0x80)));
  return r;
}

// Line pixels f under sprite pixels s (no shadow/highlight).
inline __m128i raster_merge_sprite16(__m128i f, __m128i s) {
  const __m128i keep = _mm_or_si128(raster_clear_colour(s), _mm_cmplt_epi8(f, _mm_setzero_si128()));
  const __m128i f_opaque_pri = _mm_andnot_si128(raster_clear_colour(f), raster_has_bits(f, 0x40));
  const __m128i f_front = _mm_andnot_si128(raster_has_bits(s, 0x40), f_opaque_pri);
  const __m128i r = _mm_or_si128(_mm_and_si128(raster_select(f_front, f, s), raster_bytes(0x3F)), raster_bytes(0x80));
  return raster_select(keep, f, r);
}

// Mode 4 / TMS line pixels f under sprite pattern pixels s (0-15), as
// raster_merge_sprite_m4 gives them.
inline __m128i raster_merge_sprite_m4_16(__m128i f, __m128i s) {
  const __m128i taken = _mm_cmplt_epi8(f, _mm_setzero_si128());
  const __m128i keep = _mm_or_si128(raster_clear_colour(s), taken);
  const __m128i f_front = _mm_andnot_si128(raster_clear_colour(f), raster_has_bits(f, 0x20));
  const __m128i shown = raster_select(f_front, _mm_or_si128(_mm_and_si128(f, raster_bytes(0x3F)), raster_bytes(0x80)),
                                      _mm_or_si128(_mm_and_si128(s, raster_bytes(0x0F)), raster_bytes(0x90)));
  return raster_select(keep, f, shown);
}

// Plane merge pixels f (shadow form) under sprite buffer pixels s.
inline __m128i raster_merge_sh_final16(__m128i f, __m128i s) {
  const __m128i x40 = raster_bytes(0x40);
  const __m128i lit = _mm_cmplt_epi8(f, _mm_setzero_si128());  // bit 7
  const __m128i lit40 = _mm_and_si128(lit, x40);
  const __m128i pri_s = raster_has_bits(s, 0x40);
  const __m128i f_clear = raster_clear_colour(f);
  const __m128i f_opaque_pri = _mm_andnot_si128(f_clear, raster_has_bits(f, 0x40));
  const __m128i behind = _mm_or_si128(raster_clear_colour(s), _mm_andnot_si128(pri_s, f_opaque_pri));
  const __m128i sc = _mm_and_si128(s, raster_bytes(0x3F));
  const __m128i shadow_op = _mm_cmpeq_epi8(sc, raster_bytes(0x3F));
  const __m128i highlight_op = _mm_cmpeq_epi8(sc, raster_bytes(0x3E));
  // Where the plane pixel shows (behind the sprite, or under an operator)
  // it keeps its colour, none if it has colour 0, and takes an intensity:
  // behind, normal if lit; the shadow operator, shadow; the highlight
  // operator, one step up.
  const __m128i fb = _mm_andnot_si128(f_clear, _mm_and_si128(f, raster_bytes(0x3F)));
  const __m128i raised = _mm_and_si128(highlight_op, _mm_add_epi8(x40, lit40));
  const __m128i plane = _mm_or_si128(fb, raster_select(behind, lit40, raised));
  // Elsewhere the sprite's colour, normal if prioritised, over a lit pixel
  // or colour 14.
  const __m128i normal =
      _mm_or_si128(_mm_or_si128(pri_s, lit), _mm_cmpeq_epi8(_mm_and_si128(s, raster_bytes(0x0F)), raster_bytes(0x0E)));
  const __m128i sprite = _mm_or_si128(sc, _mm_and_si128(normal, x40));
  return raster_select(_mm_or_si128(behind, _mm_or_si128(shadow_op, highlight_op)), plane, sprite);
}
#endif

// The plane merge of a line: plane B in line, plane A / window in upper,
// through raster_merge_planes or, with shadow/highlight, raster_merge_planes_sh.
template <bool SHADOW> inline void raster_merge_planes_span(uint8_t* line, const uint8_t* upper, int count) {
#if defined(__SSE2__)
  for (int x = 0; x < count; x += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), raster_merge_planes16<SHADOW>(b, a));
  }
#else
  raster_merge_span(line, upper,
                    SHADOW ? raster_layer_tables.raster_merge_planes_sh : raster_layer_tables.raster_merge_planes,
                    count);
#endif
}

// The final shadow/highlight merge of a line: plane merge in line, sprite
// buffer in sprites.
inline void raster_merge_sh_final_span(uint8_t* line, const uint8_t* sprites, int count) {
#if defined(__SSE2__)
  for (int x = 0; x < count; x += 16) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sprites + x));
    __m128i r;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())) == 0xFFFF) {
      r = _mm_or_si128(_mm_and_si128(f, raster_bytes(0x3F)),
                       _mm_and_si128(_mm_cmplt_epi8(f, _mm_setzero_si128()), raster_bytes(0x40)));
      r = _mm_andnot_si128(_mm_and_si128(raster_clear_colour(r), raster_bytes(0x3F)), r);
    } else {
      r = raster_merge_sh_final16(f, s);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), r);
  }
#else
  raster_merge_span(line, sprites, raster_layer_tables.raster_merge_sh_final, count);
#endif
}
