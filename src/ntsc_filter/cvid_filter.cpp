// Composite filter line filtering: every output pixel is the sum of the table
// values of the input pixels that reach it, clamped and packed to RGB565.
// Sums are formed four output pixels at a time; the offsets below are the
// table positions that each input pixel of a block gives to those four.
#include <cstring>

#include "console/settings.h"
#include "ntsc_filter/cvid.h"
#include "vdp/raster.h"

namespace {

typedef uint32_t cvid_v4 __attribute__((vector_size(16)));
typedef uint16_t cvid_v4h __attribute__((vector_size(8)));

// The widest lines whose output still fits a frame row.
constexpr int CVID_MD_MAX_INPUT = FRAME_WIDTH / 8 * 4;             // 360 pixels, 720 out
constexpr int CVID_SMS_MAX_INPUT = (FRAME_WIDTH / 7 - 1) * 3 + 2;  // 305 pixels, 714 out

cvid_v4 cvid_load4(const int32_t* p) {
  cvid_v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Values p[2], p[3] into lanes 0-1, the others 0 (the load stays inside the entry).
cvid_v4 cvid_load_low(const int32_t* p) { return __builtin_shufflevector(cvid_load4(p), cvid_v4{}, 2, 3, 4, 4); }
// Values p[0], p[1] into lanes 2-3, the others 0.
cvid_v4 cvid_load_high(const int32_t* p) { return __builtin_shufflevector(cvid_v4{}, cvid_load4(p), 0, 0, 4, 5); }

// The clamp of every channel to 512..767 in parallel: t holds each channel's
// top two bits, and a - t is a mask of the channel when it was in range, of
// nothing when it was below and of all ones (through the or) when above.
cvid_v4 cvid_pack4(cvid_v4 s) {
  const cvid_v4 t = (s >> 9) & 0x300C03u;
  const cvid_v4 a = 0x20280A02u - t;
  s = (s | a) & (a - t);
  return ((s >> 13) & 0xF800u) | ((s >> 8) & 0x07E0u) | ((s >> 4) & 0x001Fu);
}

void cvid_store4(uint16_t* dst, cvid_v4 s) {
  const cvid_v4h h = __builtin_convertvector(cvid_pack4(s), cvid_v4h);
  std::memcpy(dst, &h, sizeof h);
}

uint16_t* cvid_output_row(int row) {
  if (row < 0 || row >= frame_surface.height || row >= FRAME_HEIGHT || !frame_surface.pixels) return nullptr;
  return frame_surface.pixels + static_cast<size_t>(row) * (static_cast<size_t>(frame_surface.pitch) / 2);
}

// Top 3 bits of red, green and blue.
const int32_t* cvid_md_entry(uint16_t v) {
  return cvid_md_table + (((v >> 13) & 7) | ((v >> 5) & 0x38) | ((v << 4) & 0x1C0)) * CVID_MD_ENTRY;
}
// Top 4 bits of red, green and blue.
const int32_t* cvid_sms_entry(uint16_t v) {
  return cvid_sms_table + ((v >> 12) | ((v >> 3) & 0xF0) | ((v << 7) & 0xF00)) * CVID_SMS_ENTRY;
}

// Outputs 8b + j, j = 0..3, of a 320-wide block b: input x = 4b - 4 + i
// (e[i], i = 0..8) adds its row (x odd: 0, even: 1) value j - 2i + 14 where
// that lies within 0..15. Outputs 4..7 are the same with e + 2.
cvid_v4 cvid_md_quad(const int32_t* const* e) {
  return cvid_load_low(e[0] + 28) + cvid_load4(e[1] + 12) + cvid_load4(e[2] + 26) + cvid_load4(e[3] + 8) +
         cvid_load4(e[4] + 22) + cvid_load4(e[5] + 4) + cvid_load4(e[6] + 18) + cvid_load4(e[7]) +
         cvid_load_high(e[8] + 16);
}

}  // namespace

uint16_t cvid_pack(uint32_t sum) {
  const cvid_v4 s = {sum, 0, 0, 0};
  return static_cast<uint16_t>(cvid_pack4(s)[0]);
}

int cvid_md_output_width(int width) {
  if (width < 0) return 0;
  if (width > CVID_MD_MAX_INPUT) width = CVID_MD_MAX_INPUT;
  return width / 4 * 8;
}

int cvid_sms_output_width(int width) {
  if (width < 0) return 0;
  if (width > CVID_SMS_MAX_INPUT) width = CVID_SMS_MAX_INPUT;
  return (width / 3 + 1) * 7;
}

// Input x covers outputs 2x - 6 .. 2x + 9; outside pixels 0 .. 4 x blocks - 1
// the line continues in the edge colour (line pixel 0's).
void cvid_md_filter_line(const uint8_t* pixels, int width, int row) {
  const int out = cvid_md_output_width(width);
  uint16_t* dst = cvid_output_row(row);
  if (!dst || out == 0) return;
  if (!cvid_md_table) {
    std::memset(dst, 0, static_cast<size_t>(out) * 2);
    return;
  }
  const int inputs = out / 2;
  const int32_t* entries[4 + CVID_MD_MAX_INPUT + 7];  // inputs -4 .. inputs + 6
  const int32_t* edge = cvid_md_entry(raster_rgb565_map[0]);
  for (int i = 0; i < 4; i++) entries[i] = edge;
  for (int x = 0; x < inputs; x++) entries[4 + x] = cvid_md_entry(raster_rgb565_map[pixels[x]]);
  for (int i = 0; i < 7; i++) entries[4 + inputs + i] = edge;

  for (int b = 0; b < out / 8; b++) {
    const int32_t* const* e = entries + 4 * b;
    cvid_store4(dst + 8 * b, cvid_md_quad(e));
    cvid_store4(dst + 8 * b + 4, cvid_md_quad(e + 2));
  }
}

// Input x covers outputs floor(7x / 3) .. + 13 with row x mod 3. The line's
// first w mod 3 pixels go before input 0; what remains of inputs -2 and -1 is
// black, and beyond that the line continues in the edge colour.
void cvid_sms_filter_line(int width, const uint8_t* pixels, int row) {
  const int out = cvid_sms_output_width(width);
  uint16_t* dst = cvid_output_row(row);
  if (!dst || out == 0) return;
  if (!cvid_sms_table) {
    std::memset(dst, 0, static_cast<size_t>(out) * 2);
    return;
  }
  const int blocks = out / 7 - 1;
  const int used = width < CVID_SMS_MAX_INPUT ? width : CVID_SMS_MAX_INPUT;
  const int lead = used - 3 * blocks;
  const int32_t* entries[5 + CVID_SMS_MAX_INPUT + 3];  // inputs -5 .. 3 x blocks + 2
  const int32_t* edge = cvid_sms_entry(raster_rgb565_map[0]);
  for (int i = 0; i < 3; i++) entries[i] = edge;
  entries[3] = entries[4] = cvid_sms_table;  // colour 0, black
  for (int x = -lead; x < 3 * blocks; x++) entries[5 + x] = cvid_sms_entry(raster_rgb565_map[pixels[lead + x]]);
  for (int i = 0; i < 3; i++) entries[5 + 3 * blocks + i] = edge;

  // Outputs 7b + j of block b: input x = 3b + i (e[i + 5], i = -5..2) adds
  // its row (x mod 3) value j - floor(7i / 3) where that lies within 0..13.
  for (int b = 0; b <= blocks; b++) {
    const int32_t* const* e = entries + 3 * b;
    const cvid_v4 first = cvid_load_low(e[0] + 24) + cvid_load4(e[1] + 38) + cvid_load4(e[2] + 7) +
                          cvid_load4(e[3] + 19) + cvid_load4(e[4] + 31) + cvid_load4(e[5]) + cvid_load_high(e[6] + 14);
    const cvid_v4 second = cvid_load4(e[2] + 11) + cvid_load4(e[3] + 23) + cvid_load4(e[4] + 35) +
                           cvid_load4(e[5] + 4) + cvid_load4(e[6] + 16) + cvid_load4(e[7] + 28);
    uint16_t* o = dst + 7 * b;
    cvid_store4(o, first);
    const cvid_v4 last = cvid_pack4(second);  // lane 3 belongs to the next block
    o[4] = static_cast<uint16_t>(last[0]);
    o[5] = static_cast<uint16_t>(last[1]);
    o[6] = static_cast<uint16_t>(last[2]);
  }
}
