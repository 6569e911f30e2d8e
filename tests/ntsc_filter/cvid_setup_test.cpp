// Derived parameters and kernels of the eight preset records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ntsc_filter/cvid.h"

namespace {

struct derived_case {
  const char* name;
  bool md;
  int preset;
  float artifact_gain, fringe_gain, r, r32, step, chroma_o, chroma_scale;
};

// The values the presets must give, rounded as published.
const derived_case derived_cases[] = {
    {"md monochrome", true, CVID_MONOCHROME, 0.32f, 0.24f, 1.0064f, 1.2265f, 0.038759f, -0.96875f, 0},
    {"md composite", true, CVID_COMPOSITE, 0.4f, 0.3f, 1, 1, 0.038759f, -0.03125f, 1},
    {"md svideo", true, CVID_SVIDEO, 0, 0, 1, 1, 0.047286f, -0.03125f, 1},
    {"md rgb", true, CVID_RGB, 0, 0, 1.0064f, 1.2265f, 0.075387f, -0.96875f, 1},
    {"sms monochrome", false, CVID_MONOCHROME, 0.32f, 0.64f, 1.0064f, 1.2265f, 0.047909f, -0.96875f, 0},
    {"sms composite", false, CVID_COMPOSITE, 0.4f, 0.8f, 1, 1, 0.050315f, -0.03125f, 1},
    {"sms svideo", false, CVID_SVIDEO, 0, 0, 1, 1, 0.050315f, -0.03125f, 1},
    {"sms rgb", false, CVID_RGB, 0, 0, 1.0064f, 1.2265f, 0.076380f, -0.96875f, 1},
};

const float builtin_matrix[6] = {0.956f, 0.621f, -0.272f, -0.647f, -1.105f, 1.702f};

cvid_params prepared(bool md, const cvid_setup* s) {
  cvid_params p{};
  (md ? cvid_md_prepare : cvid_sms_prepare)(&p, s);
  return p;
}

// The 33 chroma taps: each interleaved half sums to 1. The 33 luma taps: sum
// to 1, window zero at both ends.
void expect_kernel_set(const float* k) {
  float even = 0, odd = 0, luma = 0;
  for (int j = 0; j < 33; j++) {
    (j & 1 ? odd : even) += k[j];
    luma += k[33 + j];
  }
  EXPECT_NEAR(even, 1.0f, 1e-5f);
  EXPECT_NEAR(odd, 1.0f, 1e-5f);
  EXPECT_NEAR(luma, 1.0f, 1e-5f);
  EXPECT_NEAR(k[33], 0.0f, 1e-6f);
  EXPECT_NEAR(k[65], 0.0f, 1e-6f);
}

}  // namespace

TEST(CvidSetup, PresetsGiveTheirDerivedValues) {
  for (const derived_case& c : derived_cases) {
    SCOPED_TRACE(c.name);
    const cvid_setup* s = &(c.md ? cvid_md_presets : cvid_sms_presets)[c.preset];
    const cvid_params p = prepared(c.md, s);
    const cvid_kernel_shape k = (c.md ? cvid_md_kernel_shape : cvid_sms_kernel_shape)(s);
    EXPECT_NEAR(p.artifact_gain, c.artifact_gain, 5e-6f);
    EXPECT_NEAR(p.fringe_gain, c.fringe_gain, 5e-6f);
    EXPECT_NEAR(k.r, c.r, 5e-5f);
    EXPECT_NEAR(k.r32, c.r32, 5e-5f);
    EXPECT_NEAR(k.step, c.step, 5e-7f);
    EXPECT_FLOAT_EQ(k.chroma_o, c.chroma_o);
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(p.rgb_matrix[i], builtin_matrix[i] * c.chroma_scale) << i;

    EXPECT_FLOAT_EQ(p.level_bias, 512.5f);
    EXPECT_FLOAT_EQ(p.level_scale, 256.0f);
    const int top = c.md ? 7 : 15;
    for (int i = 0; i <= top; i++)
      EXPECT_NEAR(p.levels[i], 512.5f + std::pow(float(i) / float(top), 1.1333f) * 256.0f, 2e-3f) << i;
    EXPECT_FLOAT_EQ(p.levels[top], 768.5f);
    if (c.md) expect_kernel_set(p.kernels);
  }
}

TEST(CvidSetup, KernelShapesOfTheLimitCases) {
  // All parameters 0: the luma centre is the fixed 32 before the window, about
  // 0.392 after it.
  const cvid_params composite = prepared(true, &cvid_md_presets[CVID_COMPOSITE]);
  EXPECT_NEAR(composite.kernels[33 + 16], 0.392f, 5e-4f);
  // A wide chroma Gaussian: exp(-0.03125 d^2) between taps.
  EXPECT_NEAR(composite.kernels[18] / composite.kernels[16], std::exp(-0.03125f * 4), 1e-5f);
  // spread -1: a narrow one, about 0.96 at its centre.
  const cvid_params mono = prepared(true, &cvid_md_presets[CVID_MONOCHROME]);
  EXPECT_NEAR(mono.kernels[16], 0.96f, 5e-3f);
  EXPECT_NEAR(mono.kernels[18] / mono.kernels[16], std::exp(-0.96875f * 4), 1e-5f);
}

// The 256-wide kernels are seven copies of one set t, copy n delayed by
// (n + 1) / 8 tap: out[j] = m t[j] + (1 - m) t[j - 1] with m = 1 - (n + 1) / 8,
// the carry running from the chroma into the luma taps. t is recovered from
// copy 0 and must itself be a proper kernel set.
TEST(CvidSetup, ShiftedCopiesOfThe256WideKernel) {
  for (int preset = 0; preset < CVID_PRESET_COUNT; preset++) {
    SCOPED_TRACE(preset);
    const cvid_params p = prepared(false, &cvid_sms_presets[preset]);
    double t[CVID_KERNEL_SET];
    for (int j = 0; j < CVID_KERNEL_SET; j++) t[j] = (p.kernels[j] - (j ? 0.125 * t[j - 1] : 0.0)) / 0.875;
    float tf[CVID_KERNEL_SET];
    for (int j = 0; j < CVID_KERNEL_SET; j++) tf[j] = float(t[j]);
    expect_kernel_set(tf);
    for (int n = 0; n < CVID_SMS_COPIES; n++) {
      const double m = 1.0 - (n + 1) / 8.0;
      for (int j = 0; j < CVID_KERNEL_SET; j++) {
        const double want = m * t[j] + (j ? (1 - m) * t[j - 1] : 0.0);
        ASSERT_NEAR(p.kernels[n * CVID_KERNEL_SET + j], want, 1e-6) << "copy " << n << " tap " << j;
      }
    }
  }
}

// A record of the caller's own: its colour matrix turns by the extra 1/12 turn
// of the carrier; hue turns the built-in one.
TEST(CvidSetup, ColourMatrixRotation) {
  const float own[6] = {1, 0, 0, 1, 1, 1};
  cvid_setup s = cvid_md_presets[CVID_COMPOSITE];
  s.yiq_matrix = own;
  const cvid_params p = prepared(true, &s);
  const float c = std::cos(3.14159265f / 12), sn = std::sin(3.14159265f / 12);
  const float want[6] = {c, sn, -sn, c, c - sn, sn + c};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(p.rgb_matrix[i], want[i], 1e-6f) << i;

  s.yiq_matrix = nullptr;
  s.hue_adj = 0.5;  // a quarter turn: (g, h) becomes (-h, g)
  const cvid_params q = prepared(true, &s);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(q.rgb_matrix[2 * i], -builtin_matrix[2 * i + 1], 1e-6f);
    EXPECT_NEAR(q.rgb_matrix[2 * i + 1], builtin_matrix[2 * i], 1e-6f);
  }
}

// Adjustments beyond -1..1 (or not numbers) act as the nearest bound (or 0):
// the same parameters, nothing undefined on the way (the sanitizer build).
TEST(CvidSetup, AdjustmentsAreBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const cvid_setup wild = {1e9, -1e9, 50, -50, nan, 1e300, -7, 3, -3, 1e9, nullptr, nullptr};
  const cvid_setup bound = {1, -1, 1, -1, 0, 1, -1, 1, -1, 1, nullptr, nullptr};
  for (bool md : {true, false}) {
    const cvid_params a = prepared(md, &wild), b = prepared(md, &bound);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << (md ? "md" : "sms");
  }
}
