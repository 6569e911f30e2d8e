// Composite filter tables and line filtering: the vector line filters against
// a plain sum written from the definitions, the bounds on widths and rows, and
// what the presets must show on simple lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/settings.h"
#include "ntsc_filter/cvid.h"
#include "vdp/raster.h"

namespace {

constexpr uint16_t SENTINEL = 0xA5A5;

class CvidFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_surface = frame_surface;
    std::memcpy(saved_map, raster_rgb565_map, sizeof saved_map);
    if (!cvid_sms_table) cvid_sms_table = static_cast<int32_t*>(std::calloc(CVID_SMS_TABLE_SIZE, 1));
    if (!cvid_md_table) cvid_md_table = static_cast<int32_t*>(std::calloc(CVID_MD_TABLE_SIZE, 1));
    frame_surface = {};
    frame_surface.pixels = frame_pixels;
    frame_surface.width = FRAME_WIDTH;
    frame_surface.height = FRAME_HEIGHT;
    frame_surface.pitch = FRAME_PITCH;
    fill_frame();
  }
  void TearDown() override {
    frame_surface = saved_surface;
    std::memcpy(raster_rgb565_map, saved_map, sizeof saved_map);
  }
  static void fill_frame() {
    for (uint16_t& p : frame_pixels) p = SENTINEL;
  }
  static const uint16_t* row_pixels(int row) { return frame_pixels + row * FRAME_WIDTH; }
  // The row holds want, then nothing written.
  static void expect_row(int row, const std::vector<uint16_t>& want) {
    for (size_t o = 0; o < want.size(); o++) ASSERT_EQ(row_pixels(row)[o], want[o]) << "output " << o;
    for (size_t o = want.size(); o < FRAME_WIDTH; o++) ASSERT_EQ(row_pixels(row)[o], SENTINEL) << "output " << o;
  }
  // Pixels written into the row, up to the first sentinel (for lines that
  // cannot give 0xA5A5).
  static int written(int row) {
    int n = 0;
    while (n < FRAME_WIDTH && row_pixels(row)[n] != SENTINEL) n++;
    return n;
  }

  frame_surface_record saved_surface{};
  uint16_t saved_map[256]{};
};

uint32_t lcg = 1;
uint32_t rnd() { return (lcg = lcg * 1664525u + 1013904223u) >> 8; }

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int md_colour(uint16_t v) { return ((v >> 13) & 7) + 8 * ((v >> 8) & 7) + 64 * ((v >> 2) & 7); }
int sms_colour(uint16_t v) { return ((v >> 12) & 15) + 16 * ((v >> 7) & 15) + 256 * ((v >> 1) & 15); }

// Plain form: each output pixel the sum over every input pixel that reaches it.
std::vector<uint16_t> md_reference(const uint8_t* px, int w) {
  if (w > 360) w = 360;
  const int n4 = w / 4 * 4;
  const int edge = md_colour(raster_rgb565_map[0]);
  auto colour = [&](int x) { return x >= 0 && x < n4 ? md_colour(raster_rgb565_map[px[x]]) : edge; };
  std::vector<uint16_t> out(static_cast<size_t>(2 * n4));
  for (int o = 0; o < 2 * n4; o++) {
    uint32_t s = 0;
    for (int x = -8; x < n4 + 8; x++) {
      const int k = o - 2 * x + 6;
      if (k < 0 || k > 15) continue;
      s += static_cast<uint32_t>(cvid_md_table[colour(x) * 32 + ((x & 1) ? 0 : 16) + k]);
    }
    out[o] = cvid_pack(s);
  }
  return out;
}

std::vector<uint16_t> sms_reference(const uint8_t* px, int w) {
  if (w > 305) w = 305;
  const int n = w / 3, rem = w - 3 * n;
  const int edge = sms_colour(raster_rgb565_map[0]);
  auto colour = [&](int x) {
    if (x >= 0 && x < 3 * n) return sms_colour(raster_rgb565_map[px[rem + x]]);
    if (x == -1 || x == -2) return rem + x >= 0 ? sms_colour(raster_rgb565_map[px[rem + x]]) : 0;
    return edge;
  };
  std::vector<uint16_t> out(static_cast<size_t>(7 * (n + 1)));
  for (int o = 0; o < 7 * (n + 1); o++) {
    uint32_t s = 0;
    for (int x = -8; x < 3 * n + 8; x++) {
      const int k = o - floor_div(7 * x, 3);
      if (k < 0 || k > 13) continue;
      const int row = ((x % 3) + 3) % 3;
      s += static_cast<uint32_t>(cvid_sms_table[colour(x) * 42 + row * 14 + k]);
    }
    out[o] = cvid_pack(s);
  }
  return out;
}

void random_map() {
  for (uint16_t& v : raster_rgb565_map) v = static_cast<uint16_t>(rnd());
}

}  // namespace

// Random tables make every misplaced index show; widths cover every
// remainder, the widths that occur and those past the row's bound.
TEST_F(CvidFilter, LineFiltersMatchThePlainSums) {
  lcg = 99;
  for (size_t i = 0; i < CVID_MD_TABLE_SIZE / 4; i++) cvid_md_table[i] = static_cast<int32_t>(rnd() & 0x7FF7FDFE);
  for (size_t i = 0; i < CVID_SMS_TABLE_SIZE / 4; i++) cvid_sms_table[i] = static_cast<int32_t>(rnd() & 0x7FF7FDFE);
  uint8_t line[512];
  for (int w : {0, 3, 4, 5, 6, 7, 160, 256, 284, 318, 319, 320, 321, 322, 323, 348, 360, 364, 400}) {
    SCOPED_TRACE(w);
    random_map();
    for (uint8_t& p : line) p = static_cast<uint8_t>(rnd());
    fill_frame();
    cvid_md_filter_line(line, w, 5);
    expect_row(5, md_reference(line, w));
  }
  for (int w : {0, 1, 2, 3, 4, 5, 160, 255, 256, 257, 284, 303, 304, 305, 306, 320, 348}) {
    SCOPED_TRACE(w);
    random_map();
    for (uint8_t& p : line) p = static_cast<uint8_t>(rnd());
    fill_frame();
    cvid_sms_filter_line(w, line, 7);
    expect_row(7, sms_reference(line, w));
  }
}

// The widths the host is told are the widths written; lines too wide for the
// 720-pixel row are cut to the widest that fits.
TEST_F(CvidFilter, OutputWidths) {
  const struct {
    int w, md, sms;
  } rows[] = {
      {320, 640, 714}, {348, 696, 714}, {256, 512, 602}, {284, 568, 665}, {160, 320, 378},
      {0, 0, 7},       {-5, 0, 0},      {360, 720, 714}, {361, 720, 714}, {100000, 720, 714},
  };
  cvid_build_preset(CVID_COMPOSITE);
  std::memset(raster_rgb565_map, 0, sizeof raster_rgb565_map);  // black lines
  static const uint8_t line[512] = {};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.w);
    EXPECT_EQ(cvid_md_output_width(r.w), r.md);
    EXPECT_EQ(cvid_sms_output_width(r.w), r.sms);
    fill_frame();
    cvid_md_filter_line(line, r.w, 0);
    cvid_sms_filter_line(r.w, line, 1);
    EXPECT_EQ(written(0), r.md);
    EXPECT_EQ(written(1), r.sms);
    EXPECT_EQ(row_pixels(2)[0], SENTINEL);
  }
}

// Rows outside the picture are skipped; a missing table shows black.
TEST_F(CvidFilter, RowsAndMissingTables) {
  cvid_build_preset(CVID_COMPOSITE);
  static const uint8_t line[512] = {};
  frame_surface.height = 240;
  for (int row : {-1, 240, 575, 576, 100000}) {
    cvid_md_filter_line(line, 320, row);
    cvid_sms_filter_line(256, line, row);
  }
  frame_surface.pixels = nullptr;
  cvid_md_filter_line(line, 320, 0);
  frame_surface.pixels = frame_pixels;
  for (uint16_t p : frame_pixels) ASSERT_EQ(p, SENTINEL);

  int32_t* md = cvid_md_table;
  int32_t* sms = cvid_sms_table;
  cvid_md_table = cvid_sms_table = nullptr;
  cvid_build_preset(CVID_RGB);  // skips the writes
  cvid_md_filter_line(line, 320, 0);
  cvid_sms_filter_line(256, line, 1);
  cvid_md_table = md;
  cvid_sms_table = sms;
  EXPECT_EQ(written(0), 640);
  EXPECT_EQ(written(1), 602);
  for (int o = 0; o < 602; o++) ASSERT_EQ(row_pixels(0)[o] | row_pixels(1)[o], 0) << o;
}

// The bit-parallel clamp is the plain one for every channel value 0..1023.
TEST(CvidPack, ClampsEachChannel) {
  auto plain = [](uint32_t r, uint32_t g, uint32_t b) {
    auto c = [](uint32_t v) { return v < 512 ? 0u : (v > 767 ? 255u : v - 512); };
    return static_cast<uint16_t>((c(r) >> 3) << 11 | (c(g) >> 2) << 5 | c(b) >> 3);
  };
  const uint32_t others[] = {0, 511, 512, 600, 767, 768, 1023};
  for (uint32_t v = 0; v < 1024; v++)
    for (uint32_t o : others) {
      ASSERT_EQ(cvid_pack(v << 21 | o << 11 | o << 1), plain(v, o, o)) << v << " " << o;
      ASSERT_EQ(cvid_pack(o << 21 | v << 11 | o << 1), plain(o, v, o)) << v << " " << o;
      ASSERT_EQ(cvid_pack(o << 21 | o << 11 | v << 1), plain(o, o, v)) << v << " " << o;
    }
  EXPECT_EQ(cvid_pack(0), 0);
  EXPECT_EQ(cvid_pack(1023u << 21 | 1023u << 11 | 1023u << 1), 0xFFFF);
}

namespace {

struct preset_case {
  const char* name;
  int preset;
};
const preset_case presets[] = {
    {"monochrome", CVID_MONOCHROME}, {"composite", CVID_COMPOSITE}, {"svideo", CVID_SVIDEO}, {"rgb", CVID_RGB}};

// Sum of the values one output phase adds over a uniform area.
uint32_t phase_sum(const int32_t* e, bool md, int phase) {
  uint32_t s = 0;
  if (md) {
    for (int x = -8; x < 16; x++) {
      const int k = 8 + phase - 2 * x + 6;
      if (k >= 0 && k <= 15) s += static_cast<uint32_t>(e[((x & 1) ? 0 : 16) + k]);
    }
  } else {
    for (int x = -8; x < 16; x++) {
      const int k = 14 + phase - floor_div(7 * x, 3);
      if (k >= 0 && k <= 13) s += static_cast<uint32_t>(e[(((x % 3) + 3) % 3) * 14 + k]);
    }
  }
  return s;
}

}  // namespace

// Over a uniform area every output phase adds up to the same flat colour:
// white at the top level (0xFFFF), black at level 0.
TEST_F(CvidFilter, UniformAreasShowTheirFlatColour) {
  for (const preset_case& c : presets) {
    SCOPED_TRACE(c.name);
    cvid_build_preset(c.preset);
    for (bool md : {true, false}) {
      const int colours = md ? CVID_MD_COLOURS : CVID_SMS_COLOURS, size = md ? CVID_MD_ENTRY : CVID_SMS_ENTRY;
      const int32_t* table = md ? cvid_md_table : cvid_sms_table;
      for (int col = 0; col < colours; col++) {
        const int32_t* e = table + col * size;
        const uint32_t flat = phase_sum(e, md, 0);
        for (int phase = 1; phase < (md ? 4 : 7); phase++)
          ASSERT_EQ(phase_sum(e, md, phase), flat) << (md ? "md" : "sms") << " colour " << col << " phase " << phase;
        if (col == 0) {
          EXPECT_EQ(cvid_pack(flat), 0x0000);
        } else if (col == colours - 1) {
          EXPECT_EQ(cvid_pack(flat), 0xFFFF);
        }
      }
    }
    // A whole line of one colour: every pixel but those near the ends.
    raster_rgb565_map[0] = 0;
    raster_rgb565_map[1] = 0xFFFF;
    static uint8_t white[512];
    std::memset(white, 1, sizeof white);
    cvid_md_filter_line(white, 320, 0);
    cvid_sms_filter_line(256, white, 1);
    for (int o = 16; o < 640 - 16; o++) ASSERT_EQ(row_pixels(0)[o], 0xFFFF) << o;
    for (int o = 16; o < 602 - 16; o++) ASSERT_EQ(row_pixels(1)[o], 0xFFFF) << o;
  }
}

namespace {

int r5(uint16_t p) { return p >> 11; }
int g6(uint16_t p) { return (p >> 5) & 63; }
int b5(uint16_t p) { return p & 31; }
// How far the pixel is from grey, in 5-bit steps.
int chroma(uint16_t p) {
  const int r = r5(p), g = g6(p) >> 1, b = b5(p);
  return std::max({r, g, b}) - std::min({r, g, b});
}

}  // namespace

// What the presets say: luma leaks into chroma only through "composite"
// (fine grey lines fringe with colour), "monochrome" has no chroma at all,
// and a lone colour bleeds widely through the composite kernels but stays
// narrow through "rgb".
TEST_F(CvidFilter, FringesAndBleedByPreset) {
  raster_rgb565_map[0] = 0x0000;
  raster_rgb565_map[1] = 0xFFFF;
  raster_rgb565_map[2] = 0xF800;  // red
  uint8_t stripes[512], lone[512] = {};
  for (int x = 0; x < 512; x++) stripes[x] = static_cast<uint8_t>(x & 1);
  lone[160] = lone[161] = 2;
  struct {
    int preset;
    bool fringes;
  } rows[] = {{CVID_MONOCHROME, false}, {CVID_COMPOSITE, true}, {CVID_SVIDEO, false}, {CVID_RGB, false}};
  int bleed[CVID_PRESET_COUNT][2] = {};
  for (const auto& r : rows) {
    SCOPED_TRACE(presets[r.preset].name);
    cvid_build_preset(r.preset);
    cvid_md_filter_line(stripes, 320, 0);
    cvid_sms_filter_line(256, stripes, 1);
    int most[2] = {0, 0};
    for (int o = 16; o < 560; o++) {
      most[0] = std::max(most[0], chroma(row_pixels(0)[o]));
      most[1] = std::max(most[1], chroma(row_pixels(1)[o]));
    }
    if (r.fringes) {
      EXPECT_GE(most[0], 4);
      EXPECT_GE(most[1], 4);
    } else {
      EXPECT_LE(most[0], r.preset == CVID_MONOCHROME ? 0 : 1);
      EXPECT_LE(most[1], r.preset == CVID_MONOCHROME ? 0 : 1);
    }

    cvid_md_filter_line(lone, 320, 2);
    cvid_sms_filter_line(256, lone, 3);
    for (int v = 0; v < 2; v++)
      for (int o = 0; o < 600; o++) {
        const uint16_t p = row_pixels(2 + v)[o];
        if (r.preset == CVID_MONOCHROME) {
          ASSERT_EQ(chroma(p), 0) << o;
        }
        bleed[r.preset][v] += r5(p) > 0;
      }
  }
  // Two red pixels reach about 16 output pixels through the wide chroma
  // kernel, 6 or 7 through the narrow one.
  for (int v = 0; v < 2; v++) {
    EXPECT_GE(bleed[CVID_COMPOSITE][v], bleed[CVID_RGB][v] + 6) << v;
    EXPECT_GE(bleed[CVID_SVIDEO][v], bleed[CVID_RGB][v] + 6) << v;
  }
}

// Every preset option value builds both tables; the last one built stays.
TEST_F(CvidFilter, PresetBuildsReplaceBothTables) {
  std::vector<int32_t> md[CVID_PRESET_COUNT], sms[CVID_PRESET_COUNT];
  for (int p = 0; p < CVID_PRESET_COUNT; p++) {
    cvid_build_preset(p);
    md[p].assign(cvid_md_table, cvid_md_table + CVID_MD_TABLE_SIZE / 4);
    sms[p].assign(cvid_sms_table, cvid_sms_table + CVID_SMS_TABLE_SIZE / 4);
  }
  for (int p = 0; p < CVID_PRESET_COUNT; p++)
    for (int q = p + 1; q < CVID_PRESET_COUNT; q++) {
      EXPECT_NE(md[p], md[q]) << p << " " << q;
      EXPECT_NE(sms[p], sms[q]) << p << " " << q;
    }
  cvid_build_preset(CVID_PRESET_COUNT);  // outside the list: nothing
  cvid_build_preset(-1);
  EXPECT_TRUE(std::equal(md[CVID_RGB].begin(), md[CVID_RGB].end(), cvid_md_table));
  cvid_build_preset(CVID_SVIDEO);
  EXPECT_TRUE(std::equal(sms[CVID_SVIDEO].begin(), sms[CVID_SVIDEO].end(), cvid_sms_table));
}

// The dump receives every colour's flat value as bytes.
TEST_F(CvidFilter, RgbDumpOfTheFlatColours) {
  std::vector<uint8_t> dump(3 * CVID_MD_COLOURS + 1, 0xEE);
  cvid_setup s = cvid_md_presets[CVID_COMPOSITE];
  s.rgb_dump = dump.data();
  cvid_md_build(&s);
  EXPECT_EQ(dump[0], 0);
  EXPECT_EQ(dump[1], 0);
  EXPECT_EQ(dump[2], 0);
  EXPECT_EQ(dump[3 * 511], 255);
  EXPECT_EQ(dump[3 * 511 + 1], 255);
  EXPECT_EQ(dump[3 * 511 + 2], 255);
  EXPECT_GT(dump[3 * 7], 200);      // red at the top level
  EXPECT_LT(dump[3 * 7 + 1], 100);  // with little green
  EXPECT_EQ(dump[3 * CVID_MD_COLOURS], 0xEE);
  for (int col = 0; col < CVID_MD_COLOURS; col++) {
    const uint16_t flat = cvid_pack(phase_sum(cvid_md_table + col * 32, true, 0));
    ASSERT_EQ(flat >> 11, dump[3 * col] >> 3) << col;
    ASSERT_EQ(flat & 31, dump[3 * col + 2] >> 3) << col;
  }
}
