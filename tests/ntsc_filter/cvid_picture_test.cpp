// Our filter picture cartridges run through the headless host with a filter
// preset; the PNG it writes must match the checked-in reference exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "libretro/host_process.h"
#include "raster/raster_fixture.h"

namespace {

struct filter_picture {
  const char* program;  // with its file extension
  const char* preset;
  int width, height;  // what the host is told
};

std::string program_path(const char* program) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/ntsc_filter/" + program;
}

raster_test::picture run_picture(const filter_picture& c, const std::vector<std::string>& more = {}) {
  host_test::temp_dir dir;
  const std::string png = dir.file("picture.png");
  std::vector<std::string> args = {
      "--no-log", "--frames", "10", "--png", png, "--option", std::string("tessel_ntsc_filter=") + c.preset};
  args.insert(args.end(), more.begin(), more.end());
  const host_test::host_result r = host_test::run_host(args, program_path(c.program));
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

// The Game Gear's window (160 pixels from pixel 48, lines 24-167) and the
// extended screen both go through the 256-wide filter, in the same phase: 48
// pixels are 16 blocks, 112 output pixels. Away from the window's ends, where
// its edge colour and leading black enter, it is the extended picture's middle.
TEST(CvidPictures, GameGearWindowIsTheExtendedScreensMiddle) {
  const raster_test::picture window = run_picture({"filter_m4_gg.gg", "composite", 378, 144});
  const raster_test::picture full =
      run_picture({"filter_m4_gg.gg", "composite", 602, 192}, {"--option", "gg_extra=enabled"});
  ASSERT_EQ(window.width, 378);
  ASSERT_EQ(window.height, 144);
  ASSERT_EQ(full.width, 602);
  ASSERT_EQ(full.height, 192);
  for (int y = 0; y < 144; y++)
    for (int x = 9; x < 371; x++)
      ASSERT_EQ(window.px[y * 378 + x], full.px[(y + 24) * 602 + x + 112]) << x << ", " << y;
}

namespace {

struct geometry {
  unsigned width, height;
  long frame;
};

std::vector<geometry> geometry_reports(const std::string& err) {
  std::vector<geometry> found;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    geometry g{};
    if (std::sscanf(line.c_str(), "env: 37 SET_GEOMETRY %ux%u max 720x576 aspect %*f frame %ld", &g.width, &g.height,
                    &g.frame) == 3)
      found.push_back(g);
  }
  return found;
}

}  // namespace

// The option switches the filter while the game runs: on asks for the filtered
// width before its first picture, a preset change rebuilds the tables without
// a new geometry, off asks for the plain width again.
TEST(CvidPictures, SwitchedWhileRunning) {
  host_test::temp_dir dir;
  const std::string png = dir.file("frame.png");
  const host_test::host_result r = host_test::run_host(
      {"--trace-env", "--frames", "10", "--png", png, "--png-every", "1", "--option", "tessel_ntsc_filter=disabled",
       "--option-at", "3:tessel_ntsc_filter=composite", "--option-at", "5:tessel_ntsc_filter=svideo", "--option-at",
       "7:tessel_ntsc_filter=disabled"},
      program_path("filter_bars.bin"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<geometry> late;
  for (const geometry& g : geometry_reports(r.err))
    if (g.frame >= 3) late.push_back(g);
  ASSERT_EQ(late.size(), 2u) << r.err;
  EXPECT_EQ(late[0].frame, 4);
  EXPECT_EQ(late[0].width, 640u);
  EXPECT_EQ(late[1].frame, 8);
  EXPECT_EQ(late[1].width, 320u);

  auto frame = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", n);
    raster_test::picture p;
    EXPECT_TRUE(raster_test::png_read(dir.file(name), p)) << name;
    return p;
  };
  // Frame 1 is the program's start in H32.
  const int widths[] = {320, 320, 320, 640, 640, 640, 640, 320, 320};  // frames 2-10
  for (int n = 2; n <= 10; n++) EXPECT_EQ(frame(n).width, widths[n - 2]) << "frame " << n;
  EXPECT_TRUE(raster_test::match_reference("filter_bars_composite", frame(5), "ntsc_filter/pictures").empty());
  const raster_test::picture svideo = run_picture({"filter_bars.bin", "svideo", 640, 224});
  EXPECT_EQ(frame(7).px, svideo.px);
  EXPECT_NE(frame(7).px, frame(5).px);
}
