// Our filter picture cartridges run through the headless host with a filter
// preset; the PNG it writes must match the checked-in reference exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "libretro/host_process.h"
#include "raster/raster_fixture.h"

namespace {

struct filter_picture {
  const char* program;  // with its file extension
  const char* preset;
  int width, height;  // what the host is told
};

raster_test::picture run_picture(const filter_picture& c) {
  host_test::temp_dir dir;
  const std::string png = dir.file("picture.png");
  const std::string game = std::string(QUENDEL_BINARY_DIR) + "/tests/ntsc_filter/" + c.program;
  const host_test::host_result r = host_test::run_host(
      {"--no-log", "--frames", "10", "--png", png, "--option", std::string("tessel_ntsc_filter=") + c.preset}, game);
  raster_test::picture got;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(raster_test::png_read(png, got)) << png;
  return got;
}

void check(const filter_picture& c) {
  const raster_test::picture got = run_picture(c);
  EXPECT_EQ(got.width, c.width);
  EXPECT_EQ(got.height, c.height);
  std::string name = c.program;
  name = name.substr(0, name.find('.')) + "_" + c.preset;
  const std::string failure = raster_test::match_reference(name, got, "ntsc_filter/pictures");
  EXPECT_TRUE(failure.empty()) << name << ": " << failure;
}

}  // namespace

// Bars in H40 through the 320-wide filter: "composite" softens the edges
// with colour bleed, "monochrome" shows only the bars' luma.
TEST(CvidPictures, ColourBars) {
  check({"filter_bars.bin", "composite", 640, 224});
  check({"filter_bars.bin", "monochrome", 640, 224});
  // Monochrome has no chroma at all: every pixel is grey.
  const raster_test::picture mono = run_picture({"filter_bars.bin", "monochrome", 640, 224});
  for (uint16_t p : mono.px) {
    ASSERT_EQ(p >> 11, (p >> 6) & 31) << std::hex << p;
    ASSERT_EQ(p >> 11, p & 31) << std::hex << p;
  }
}

// Single-pixel columns: through "composite" black and white turn into an
// artifact colour and a lone white column fringes; "rgb" keeps them sharp.
TEST(CvidPictures, FineVerticalLines) {
  check({"filter_lines.bin", "composite", 640, 224});
  check({"filter_lines.bin", "rgb", 640, 224});
}

// H32 through the 256-wide filter: one-pixel checks show coloured dots
// through "composite" and stay grey through "svideo"; both bleed colour at
// the red and cyan cell edges.
TEST(CvidPictures, Checkerboards) {
  check({"filter_checker.bin", "composite", 602, 224});
  check({"filter_checker.bin", "svideo", 602, 224});
}

// The lower half is drawn while register 12 says H32 over a 320-pixel
// viewport: the 256-wide filter takes the 305 pixels that fit the row.
TEST(CvidPictures, MidFrameWidthChange) { check({"filter_width_change.bin", "composite", 640, 224}); }

// The 8-bit machines' Mode 4 through the 256-wide filter: one-pixel columns
// and checks turn into rainbow artifacts, the bars bleed at their edges; the
// Game Gear's 160-pixel window gives 378 pixels.
TEST(CvidPictures, MasterSystemAndGameGear) {
  check({"filter_m4_sms.sms", "composite", 602, 192});
  check({"filter_m4_gg.gg", "composite", 378, 144});
}
