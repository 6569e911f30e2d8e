// Mode 5 sprites: the one-line-ahead table walk with its per-line limit, and
// the four renderers (plain, shadow/highlight, and both in interlace mode 2)
// with the pixel budget, masking and collision.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

namespace {

constexpr uint64_t RASTER_BYTES_80 = UINT64_C(0x8080808080808080);

int raster_view_width() {
  const int w = frame_surface.view_w;
  return w < 0 ? 0 : (w > 320 ? 320 : w);
}

inline uint32_t raster_vram16(uint32_t addr) {
  uint16_t v;
  std::memcpy(&v, vdp_vram + (addr & 0xFFFE), 2);
  return v;
}

// PAIRS: without shadow/highlight, two cells of a sprite merged at once (one
// 16-byte merge); one cell at a time is the reference it is tested against.
template <bool SHADOW, bool IM2, bool PAIRS> void raster_sprites(int parity) {
  const int view_w = raster_view_width();
  const int budget = raster_sprite_budget;
  uint8_t* lb1 = raster_line_pixels[0] + RASTER_LINE_ORIGIN;
  uint8_t* lb2 = raster_line_pixels[1] + RASTER_LINE_ORIGIN;
  uint8_t* out = SHADOW ? lb2 : lb1;

  // Clear the overdraw margins (the whole sprite buffer with shadow/highlight)
  // so nothing left from an earlier line counts as a sprite pixel.
  if constexpr (SHADOW) {
    // Always the widest line and both margins (nothing reads buffer 2 beyond
    // view_w + 31), as plain wide stores: a string instruction takes longer
    // to start than these take to finish.
#if defined(__SSE2__)
    __m128i* clear = reinterpret_cast<__m128i*>(raster_line_pixels[1]);
#pragma GCC unroll 24
    for (int i = 0; i < (320 + 64) / 16; i++) _mm_store_si128(clear + i, _mm_setzero_si128());
#else
    std::memset(raster_line_pixels[1], 0, 320 + 64);
#endif
  } else {
    std::memset(lb1 - 32, 0, 32);
    std::memset(lb1 + view_w, 0, 32);
  }

  const int list = parity & 1;
  int count = raster_sprite_count[list];
  if (count > RASTER_SPRITES_PER_LIST) count = RASTER_SPRITES_PER_LIST;
  const uint32_t field = vdp_odd_field & 1;
  uint64_t taken = 0;  // bit 7 of every earlier sprite pixel an opaque pixel met
  int w = 0;
  bool masked = false;
  bool ended = false;

  for (int i = 0; i < count; i++) {
    const raster_sprite_entry& e = raster_sprite_lists[list][i];
    if (e.x != 0) raster_sprite_carry = 1;
    else if (raster_sprite_carry) masked = true;
    int width = (((e.size >> 2) & 3) + 1) * 8;
    const int xs = static_cast<int>(e.x & 0x1FF) - 128;
    w += width;

    if (xs + width > 0 && xs < view_w && !masked) {
      if (w > budget) width -= w - budget;
      const int columns = width > 0 ? width / 8 : 0;
      const uint32_t attr = e.attr;
      const uint32_t row = e.row & 31;
      const uint32_t hflip = (attr >> 11) & 1, vflip = (attr >> 12) & 1;
      const uint32_t cell_base =
          (vflip << 9) | (hflip << 8) | ((e.size & 0x0C) << 4) | ((e.size & 3) << 4) | (((row >> 3) & 3) << 2);
      const uint64_t colour_bits = ((attr >> 9) & 0x70) * UINT64_C(0x0101010101010101);
      // Column j's pattern row.
      const auto pattern_row = [&](int j) {
        const uint32_t cell = raster_sprite_cells[cell_base | static_cast<uint32_t>(j)];
        uint32_t off;
        if constexpr (IM2) {
          const uint32_t pattern = (((attr & 0x3FF) + cell) * 2) & 0x7FF;
          off = ((pattern | (attr & 0x1800)) * 64 + ((((row & 7) << 1) | field) * 8)) ^ (vflip << 6);
        } else {
          const uint32_t pattern = ((attr & 0x7FF) + cell) & 0x7FF;
          off = (pattern | (attr & 0x1800)) * 64 + (row & 7) * 8;
        }
        uint64_t px;
        std::memcpy(&px, raster_tile_cache + off, 8);
        return px;
      };
      int j = 0;
#if defined(__SSE2__)
      if constexpr (PAIRS && !SHADOW) {
        const __m128i colour = _mm_set1_epi64x(static_cast<long long>(colour_bits));
        for (; j + 1 < columns; j += 2) {
          const uint64_t px0 = pattern_row(j), px1 = pattern_row(j + 1);
          if (!(px0 | px1)) continue;
          uint8_t* dst = out + xs + 8 * j;
          const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
          const __m128i px = _mm_set_epi64x(static_cast<long long>(px1), static_cast<long long>(px0));
          const __m128i opaque = _mm_xor_si128(
              _mm_cmpeq_epi8(_mm_and_si128(px, _mm_set1_epi8(0x0F)), _mm_setzero_si128()), _mm_set1_epi8(-1));
          const __m128i met = _mm_and_si128(prev, opaque);
          taken |= static_cast<uint64_t>(_mm_cvtsi128_si64(met)) |
                   static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(met, met)));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), raster_merge_sprite16(prev, _mm_or_si128(px, colour)));
        }
      }
#endif
      for (; j < columns; j++) {
        uint64_t px = pattern_row(j);
        if (!px) continue;
        uint8_t* dst = out + xs + 8 * j;
        uint64_t prev;
        std::memcpy(&prev, dst, 8);
        // Bytes 0xFF where the sprite pixel is opaque (pattern pixels are 0-15).
        const uint64_t opaque = (((px | (px >> 1) | (px >> 2) | (px >> 3)) & UINT64_C(0x0101010101010101)) * 0xFF);
        taken |= prev & opaque;
        px |= colour_bits;
        uint64_t merged = 0;
        if constexpr (SHADOW) {
          // The sprite buffer only ever holds 0 or pixels already taken (bit
          // 7 set, colour not 0); for those the table keeps a taken pixel
          // and gives an opaque one over 0 with bit 7 set.
          const uint64_t taken_here = ((prev & RASTER_BYTES_80) >> 7) * 0xFF;
          merged = prev | ((px | RASTER_BYTES_80) & opaque & ~taken_here);
        } else {
#if defined(__SSE2__)
          merged = static_cast<uint64_t>(_mm_cvtsi128_si64(raster_merge_sprite16(
              _mm_cvtsi64_si128(static_cast<long long>(prev)), _mm_cvtsi64_si128(static_cast<long long>(px)))));
#else
          const uint8_t* table = raster_layer_tables.raster_merge_sprite;
          for (int k = 0; k < 64; k += 8)
            merged |= uint64_t{table[(((prev >> k) & 0xFF) << 8) | ((px >> k) & 0xFF)]} << k;
#endif
        }
        std::memcpy(dst, &merged, 8);
      }
    }
    if (w >= budget) {
      raster_sprite_carry = w >= view_w ? 1 : 0;
      ended = true;
      break;
    }
  }
  if (!ended) raster_sprite_carry = 0;
  if (taken & UINT64_C(0x8080808080808080)) vdp_status |= VDP_STATUS_COLLISION;

  if constexpr (SHADOW) raster_merge_sh_final_span(lb1, lb2, view_w);
}

}  // namespace

namespace {

// The walk of the linked sprite table depends only on the table's first 80
// entries and on the width, step limit, index mask and Y halving it was made
// with; those rarely change between lines. The walk is therefore made once
// per change of either, and each line only tests the kept Y ranges against
// its own line, in walk order.
struct raster_walk_record {
  uint32_t serial;      // vdp_sat_serial when walked
  uint32_t key;         // view_w, steps, index mask and Y shift of the walk
  int length;           // entries visited
  uint8_t entry[80];    // entry visited at each step
  uint8_t size[80];     // its size byte & 0x0F
  uint16_t y[80];       // its Y (halved in interlace mode 2) & 0x1FF
  uint16_t height[80];  // its height in lines
};
constinit raster_walk_record raster_walk{};

void raster_walk_build(uint32_t key, int view_w, int steps, uint32_t entry_mask, uint32_t shift) {
  raster_walk_record& w = raster_walk;
  w.serial = vdp_sat_serial;
  w.key = key;
  uint32_t index = 0;
  int k = 0;
  for (;;) {
    uint32_t v;  // Y in bits 0-15, link in bits 16-23, size in bits 24-31
    std::memcpy(&v, vdp_sat_cache + ((index * 8) & entry_mask), 4);
    w.entry[k] = static_cast<uint8_t>(index);
    w.size[k] = static_cast<uint8_t>((v >> 24) & 0x0F);
    w.y[k] = static_cast<uint16_t>(((v & 0xFFFF) >> shift) & 0x1FF);
    w.height[k] = static_cast<uint16_t>((((v >> 24) & 3) + 1) * 8);
    k++;
    const uint32_t next = (v >> 16) & 0x7F;
    if (next == 0 || static_cast<int>(next * 4) >= view_w || k >= steps) break;
    index = next;
  }
  w.length = k;
}

}  // namespace

void raster_sprite_scan_mode5(int line) {
  const int view_w = raster_view_width();
  const int limit = view_w / 16;
  int steps = raster_sprite_budget / 4;
  if (steps > 80) steps = 80;
  if (steps < 1) steps = 1;
  const uint32_t shift = vdp_im2 ? 1 : 0;
  const uint32_t entry_mask = vdp_sat_index_mask & 0x3F8u;
  const uint32_t key =
      static_cast<uint32_t>(view_w) | static_cast<uint32_t>(steps) << 9 | entry_mask << 16 | shift << 26;
  if (key != raster_walk.key || vdp_sat_serial != raster_walk.serial)
    raster_walk_build(key, view_w, steps, entry_mask, shift);

  const raster_walk_record& w = raster_walk;
  const uint32_t target = static_cast<uint32_t>(line + 129);
  const int list = (line + 1) & 1;
  raster_sprite_entry* out = raster_sprite_lists[list];
  // Bit k: step k's sprite covers the line.
  uint64_t covers[2] = {0, 0};
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
  const __m128i zero = _mm_setzero_si128();
  // Steps k to k + 7, one bit each.
  const auto covers8 = [&](int k) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.y + k));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.height + k));
    // height - (target - y), saturated: non-zero exactly where target - y < height.
    const __m128i inside = _mm_subs_epu16(h, _mm_sub_epi16(t, y));
    const __m128i outside = _mm_cmpeq_epi16(inside, zero);
    return uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(outside, zero))) & 0xFF};
  };
  // Both halves gathered in registers (an OR into the array each step
  // waits for the last one's store).
  uint64_t low = 0, high = 0;
  const int first = w.length < 64 ? w.length : 64;
  for (int k = 0; k < first; k += 8) low |= covers8(k) << k;
  for (int k = 64; k < w.length; k += 8) high |= covers8(k) << (k - 64);
  covers[0] = low;
  covers[1] = high;
#else
  for (int k = 0; k < w.length; k++) covers[k >> 6] |= uint64_t{(target - w.y[k]) < w.height[k]} << (k & 63);
#endif
  // Steps beyond the walk's length are not part of it.
  if (w.length < 64) {
    covers[0] &= (uint64_t{1} << w.length) - 1;
    covers[1] = 0;
  } else {
    covers[1] &= (uint64_t{1} << (w.length - 64)) - 1;
  }

  int n = 0;
  for (int half = 0; half < 2; half++) {
    for (uint64_t bits = covers[half]; bits; bits &= bits - 1) {
      const int k = 64 * half + __builtin_ctzll(bits);
      if (n >= limit) {
        vdp_status |= VDP_STATUS_OVERFLOW;
        half = 2;
        break;
      }
      const uint32_t at = vdp_sat_base + w.entry[k] * 8u;
      raster_sprite_entry& e = out[n++];
      e.row = static_cast<uint16_t>(target - w.y[k]);
      e.attr = static_cast<uint16_t>(raster_vram16(at + 4));
      e.x = static_cast<uint16_t>(raster_vram16(at + 6) & 0x1FF);
      e.size = w.size[k];
    }
  }
  raster_sprite_count[list] = static_cast<uint8_t>(n);
}

void raster_sprites_mode5(int parity) { raster_sprites<false, false, true>(parity); }
void raster_sprites_mode5_shadow(int parity) { raster_sprites<true, false, true>(parity); }
void raster_sprites_mode5_interlace(int parity) { raster_sprites<false, true, true>(parity); }
void raster_sprites_mode5_interlace_shadow(int parity) { raster_sprites<true, true, true>(parity); }
void raster_sprites_mode5_plain(int parity) { raster_sprites<false, false, false>(parity); }
void raster_sprites_mode5_interlace_plain(int parity) { raster_sprites<false, true, false>(parity); }
