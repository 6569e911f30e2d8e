// Composite filter set-up: presets, derived parameters and filter kernels.
// Everything here runs only when options are applied, in single precision.
#include <cmath>

#include "ntsc_filter/cvid.h"

// hue, saturation, contrast, brightness, sharpness, gamma, detail, artifact, fringe, spread
const cvid_setup cvid_md_presets[CVID_PRESET_COUNT] = {
    {0, -1, 0, 0, 0.2, 0, 0, -0.2, -0.2, -1, nullptr, nullptr},  // monochrome
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr},            // composite
    {0, 0, 0, 0, 0, 0, 0.2, -1, -1, 0, nullptr, nullptr},        // svideo
    {0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1, nullptr, nullptr},     // rgb
};
const cvid_setup cvid_sms_presets[CVID_PRESET_COUNT] = {
    {0, -1, 0, 0, 0.2, 0, 0.2, -0.2, -0.2, -1, nullptr, nullptr},
    {0, 0, 0, 0, 0, 0, 0.25, 0, 0, 0, nullptr, nullptr},
    {0, 0, 0, 0, 0, 0, 0.25, -1, -1, 0, nullptr, nullptr},
    {0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1, nullptr, nullptr},
};

namespace {

struct cvid_variant {
  int levels;
  float artifact_boost;  // positive artifact_adj is scaled by this
  float fringe_scale;    // positive fringe_adj is scaled by this, and so is the gain
  float luma_step;
};
constexpr cvid_variant cvid_md_variant = {8, 0.6f, 0.3f, 0.019379700581584336f};
constexpr cvid_variant cvid_sms_variant = {16, 0.80000007f, 0.8f, 0.019634954923912207f};

// The adjustments in single precision, each within -1..1 (the presets' range):
// larger values drive the levels and kernels out of the 10-bit channels and
// float-to-integer conversions out of range.
struct cvid_adjust {
  float hue, saturation, contrast, brightness, sharpness, gamma, detail, artifact, fringe, spread;
};

float cvid_bounded(double v) {
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v));
}

cvid_adjust cvid_adjustments(const cvid_setup* s) {
  return {cvid_bounded(s->hue_adj),        cvid_bounded(s->saturation_adj), cvid_bounded(s->contrast_adj),
          cvid_bounded(s->brightness_adj), cvid_bounded(s->sharpness_adj),  cvid_bounded(s->gamma_adj),
          cvid_bounded(s->detail_adj),     cvid_bounded(s->artifact_adj),   cvid_bounded(s->fringe_adj),
          cvid_bounded(s->spread_adj)};
}

cvid_kernel_shape cvid_shape(const cvid_adjust& a, const cvid_variant& v) {
  cvid_kernel_shape k;
  k.r = 1.0f + 0.032f * a.sharpness;
  k.r32 = std::pow(k.r, 32.0f);
  const float d = a.detail + 1.0f;
  k.step = (d * d + 1.0f) * v.luma_step;
  const float b = a.spread;
  const float w = b >= 0.0f ? b : -46.153847f * std::pow(b, 8.0f);
  k.chroma_o = -0.03125f - w * -0.0203125f;
  return k;
}

// One kernel set: 33 chroma taps (a Gaussian whose even and odd taps each sum
// to 1), then 33 luma taps (32 rolled-off cosines under a Blackman window,
// summing to 1).
void cvid_kernel_set(float out[CVID_KERNEL_SET], const cvid_kernel_shape& k) {
  const float pi = 3.14159265358979f;
  float* ch = out;
  float* lu = out + 33;
  // Where R is near 1 the sum's closed form is 0/0 at the centre.
  const bool centre_fixed = k.r32 >= 0.981f && k.r32 <= 1.056f;
  for (int i = -16; i <= 16; i++) {
    if (i == 0 && centre_fixed) {
      lu[16] = 32.0f;
      continue;
    }
    const float x = static_cast<float>(i) * k.step;
    const float c = std::cos(x);
    const float num = 1.0f - k.r * c - k.r32 * std::cos(32.0f * x) + k.r32 * k.r * std::cos(31.0f * x);
    lu[i + 16] = num / (1.0f - 2.0f * k.r * c + k.r * k.r) - 0.5f;
  }
  float sum = 0.0f;
  for (int j = 0; j < 33; j++) {
    const float t = static_cast<float>(j) * pi / 16.0f;
    lu[j] *= 0.42f - 0.5f * std::cos(t) + 0.08f * std::cos(2.0f * t);
    sum += lu[j];
  }
  for (int j = 0; j < 33; j++) lu[j] /= sum;

  float even = 0.0f, odd = 0.0f;
  for (int j = 0; j < 33; j++) {
    const float dj = static_cast<float>(j - 16);
    ch[j] = std::exp(k.chroma_o * dj * dj);
    (j & 1 ? odd : even) += ch[j];
  }
  for (int j = 0; j < 33; j++) ch[j] /= (j & 1) ? odd : even;
}

void cvid_prepare(cvid_params* p, const cvid_setup* s, const cvid_variant& v) {
  const cvid_adjust a = cvid_adjustments(s);
  p->level_bias = a.brightness * 128.0f + 512.5f;
  p->level_scale = a.contrast * 128.0f + 256.0f;

  float art = a.artifact;
  if (art > 0.0f) art *= v.artifact_boost;
  p->artifact_gain = art * 0.4f + 0.4f;
  float fr = a.fringe;
  if (fr > 0.0f) fr *= v.fringe_scale;
  p->fringe_gain = fr * v.fringe_scale + v.fringe_scale;

  const float e = 1.1333f - a.gamma * 0.5f;
  const float unit = 1.0f / static_cast<float>(v.levels - 1);
  for (int i = 0; i < 16; i++)
    p->levels[i] = i < v.levels ? std::pow(static_cast<float>(i) * unit, e) * p->level_scale + p->level_bias : 0.0f;

  static const float builtin[6] = {0.956f, 0.621f, -0.272f, -0.647f, -1.105f, 1.702f};
  const float pi = 3.14159265358979f;
  const float* base = s->yiq_matrix ? s->yiq_matrix : builtin;
  const float angle = s->yiq_matrix ? pi * a.hue + pi / 12.0f : (pi * a.hue + pi / 12.0f) - pi / 12.0f;
  const float kc = std::cos(angle) * (a.saturation + 1.0f);
  const float ks = std::sin(angle) * (a.saturation + 1.0f);
  for (int c = 0; c < 3; c++) {
    const float g = base[2 * c], h = base[2 * c + 1];
    p->rgb_matrix[2 * c] = g * kc - h * ks;
    p->rgb_matrix[2 * c + 1] = g * ks + h * kc;
  }
}

}  // namespace

cvid_kernel_shape cvid_md_kernel_shape(const cvid_setup* setup) {
  return cvid_shape(cvid_adjustments(setup), cvid_md_variant);
}

cvid_kernel_shape cvid_sms_kernel_shape(const cvid_setup* setup) {
  return cvid_shape(cvid_adjustments(setup), cvid_sms_variant);
}

void cvid_md_make_kernels(cvid_params* params, const cvid_setup* setup) {
  cvid_kernel_set(params->kernels, cvid_md_kernel_shape(setup));
}

// Seven copies of the set, copy n delayed by (n + 1) / 8 tap through linear
// interpolation; the delay runs across the chroma-to-luma boundary as the
// line filter's kernel positions do.
void cvid_sms_make_kernels(cvid_params* params, const cvid_setup* setup) {
  float t[CVID_KERNEL_SET];
  cvid_kernel_set(t, cvid_sms_kernel_shape(setup));
  float m = 1.0f;
  for (int n = 0; n < CVID_SMS_COPIES; n++) {
    m -= 0.125f;
    float* out = params->kernels + n * CVID_KERNEL_SET;
    float carried = 0.0f;
    for (int j = 0; j < CVID_KERNEL_SET; j++) {
      out[j] = m * t[j] + carried;
      carried = (1.0f - m) * t[j];
    }
  }
}

void cvid_md_prepare(cvid_params* params, const cvid_setup* setup) {
  cvid_prepare(params, setup, cvid_md_variant);
  cvid_md_make_kernels(params, setup);
}

void cvid_sms_prepare(cvid_params* params, const cvid_setup* setup) {
  cvid_prepare(params, setup, cvid_sms_variant);
  cvid_sms_make_kernels(params, setup);
}
