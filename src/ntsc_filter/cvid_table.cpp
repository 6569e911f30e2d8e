// Composite filter tables: for every colour, the pre-filtered contribution of
// one input pixel of that colour to each output pixel it reaches.
#include <cmath>

#include "ntsc_filter/cvid.h"

constinit int32_t* cvid_md_table = nullptr;
constinit int32_t* cvid_sms_table = nullptr;

namespace {

// The parameters of the last build of each variant.
constinit cvid_params cvid_md_params{};
constinit cvid_params cvid_sms_params{};

// Per table row: the kernel position of its first tap, the colour carrier's
// sign and the weights of a pixel's four sub-samples (+I, +Q, -I, -Q).
struct cvid_phase {
  int start;
  float sign;
  float w[4];
};
constexpr cvid_phase cvid_md_phases[2] = {{21, 1.0f, {0.1f, 0.9f, 0.9f, 0.1f}}, {21, -1.0f, {0.1f, 0.9f, 0.9f, 0.1f}}};
constexpr cvid_phase cvid_sms_phases[3] = {{353, 1.0f, {1.0f, 1.0f, 0.6667f, 0.0f}},
                                           {22, -1.0f, {0.3333f, 1.0f, 1.0f, 0.3333f}},
                                           {154, 1.0f, {0.0f, 0.6667f, 1.0f, 1.0f}}};
constexpr int CVID_MD_TAPS = 16;
constexpr int CVID_SMS_TAPS = 14;
constexpr uint32_t CVID_BLACK_DOUBLED = 0x40100400;  // 2 x (512, 512, 512) packed

// Truncation toward zero; saturating first keeps a caller's odd colour matrix
// from an undefined conversion.
int32_t cvid_trunc(float v) { return static_cast<int32_t>(std::fmin(std::fmax(v, -65536.0f), 65536.0f)); }

// Doubled packed colour of a YIQ signal through the matrix.
uint32_t cvid_packed(const float* m, float y, float i, float q) {
  const uint32_t r = static_cast<uint32_t>(cvid_trunc(y + m[0] * i + m[1] * q));
  const uint32_t g = static_cast<uint32_t>(cvid_trunc(y + m[2] * i + m[3] * q));
  const uint32_t b = static_cast<uint32_t>(cvid_trunc(y + m[4] * i + m[5] * q));
  return 2u * ((r << 20) | (g << 10) | b);
}

template <int Taps, bool Resampled> void cvid_rows(int32_t* entry, const cvid_params* p, const cvid_phase* phases,
                                                   int rows, float big_y, float big_i, float big_q) {
  const float* k = p->kernels;
  const float y = big_y - 512.5f;
  for (int r = 0; r < rows; r++) {
    const cvid_phase& ph = phases[r];
    const float yc = y * p->fringe_gain * ph.sign;
    const float ic = big_i * p->artifact_gain * ph.sign;
    const float qc = big_q * p->artifact_gain * ph.sign;
    const float a0 = (big_i + yc) * ph.w[0], a1 = (big_q + yc) * ph.w[1];
    const float a2 = (big_i - yc) * ph.w[2], a3 = (big_q - yc) * ph.w[3];
    const float b0 = (y + ic) * ph.w[0], b1 = (y + qc) * ph.w[1];
    const float b2 = (y - ic) * ph.w[2], b3 = (y - qc) * ph.w[3];
    int pos = ph.start;
    for (int t = 0; t < Taps; t++) {
      const float it = a0 * k[pos] + a2 * k[pos + 2];
      const float qt = a1 * k[pos + 1] + a3 * k[pos + 3];
      const float yt = b0 * k[pos + 33] + b1 * k[pos + 34] + b2 * k[pos + 35] + b3 * k[pos + 36] + 512.5f;
      entry[r * Taps + t] = static_cast<int32_t>(cvid_packed(p->rgb_matrix, yt, it, qt) - CVID_BLACK_DOUBLED);
      // The 256-wide kernel moves 9/8 tap per output (10/8 when it wraps
      // from the last shifted copy to the first): 8/7 on average.
      if (Resampled) pos = pos < 396 ? pos + 65 : pos - 398;
      else pos -= 1;
    }
  }
}

// value = flat - (sum of the others in the group), 32-bit wrap-around.
void cvid_fix(int32_t* e, int target, uint32_t flat, const int (&others)[7], int count) {
  uint32_t sum = 0;
  for (int i = 0; i < count; i++) sum += static_cast<uint32_t>(e[others[i]]);
  e[target] = static_cast<int32_t>(flat - sum);
}

void cvid_md_fix_sums(int32_t* e, uint32_t flat) {
  static const int groups[4][7] = {
      {0, 4, 8, 12, 18, 26, 30}, {1, 5, 9, 13, 19, 27, 31}, {2, 6, 10, 14, 16, 20, 28}, {3, 7, 11, 15, 17, 21, 29}};
  for (int g = 0; g < 4; g++) cvid_fix(e, 22 + g, flat, groups[g], 7);
}

void cvid_dump(uint8_t* out, uint32_t flat) {
  for (int c = 0; c < 3; c++) {
    const int v = static_cast<int>((flat >> (21 - 10 * c)) & 0x3FF);
    out[c] = static_cast<uint8_t>(v < 512 ? 0 : (v > 767 ? 255 : v - 512));
  }
}

// Entries of every colour; bits is the width of one component in col.
template <void (*Row)(int32_t*, const cvid_params*, float, float, float), void (*Fix)(int32_t*, uint32_t)>
void cvid_fill(int32_t* table, const cvid_params* p, const cvid_setup* s, int colours, int entry_size, int bits) {
  const int mask = (1 << bits) - 1;
  for (int col = 0; col < colours; col++) {
    const float r = p->levels[col & mask];
    const float g = p->levels[(col >> bits) & mask];
    const float b = p->levels[col >> (2 * bits)];
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float i = 0.596f * r - 0.275f * g - 0.321f * b;
    const float q = 0.212f * r - 0.523f * g + 0.311f * b;
    // What a uniform area of col must show.
    const uint32_t flat = cvid_packed(p->rgb_matrix, y, i, q);
    int32_t* e = table + col * entry_size;
    Row(e, p, y, i, q);
    Fix(e, flat);
    if (s->rgb_dump) cvid_dump(s->rgb_dump + 3 * col, flat);
  }
}

}  // namespace

void cvid_md_colour_row(int32_t* entry, const cvid_params* params, float y, float i, float q) {
  cvid_rows<CVID_MD_TAPS, false>(entry, params, cvid_md_phases, 2, y, i, q);
}

void cvid_sms_colour_row(int32_t* entry, const cvid_params* params, float y, float i, float q) {
  cvid_rows<CVID_SMS_TAPS, true>(entry, params, cvid_sms_phases, 3, y, i, q);
}

// Each group is what one output phase (output index mod 7) adds up over a
// uniform area; its replaced member makes that sum the flat colour exactly.
void cvid_sms_fix_sums(int32_t* e, uint32_t flat) {
  static const int groups[7][7] = {{0, 7, 19, 26, 38},  {1, 8, 20, 27, 39},  {2, 9, 14, 21, 40}, {3, 10, 15, 22, 41},
                                   {4, 11, 16, 23, 28}, {5, 12, 17, 24, 29}, {6, 13, 18, 25, 30}};
  for (int g = 0; g < 7; g++) cvid_fix(e, 31 + g, flat, groups[g], 5);
}

void cvid_md_build(const cvid_setup* setup) {
  cvid_md_prepare(&cvid_md_params, setup);
  if (cvid_md_table)
    cvid_fill<cvid_md_colour_row, cvid_md_fix_sums>(cvid_md_table, &cvid_md_params, setup, CVID_MD_COLOURS,
                                                    CVID_MD_ENTRY, 3);
}

void cvid_sms_build(const cvid_setup* setup) {
  cvid_sms_prepare(&cvid_sms_params, setup);
  if (cvid_sms_table)
    cvid_fill<cvid_sms_colour_row, cvid_sms_fix_sums>(cvid_sms_table, &cvid_sms_params, setup, CVID_SMS_COLOURS,
                                                      CVID_SMS_ENTRY, 4);
}

void cvid_build_preset(int preset) {
  if (preset < 0 || preset >= CVID_PRESET_COUNT) return;
  cvid_sms_build(&cvid_sms_presets[preset]);
  cvid_md_build(&cvid_md_presets[preset]);
}
