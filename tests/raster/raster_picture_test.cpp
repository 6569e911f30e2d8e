// Our picture cartridges run through the headless host; the PNG it writes must
// match the checked-in reference exactly (RGB565).
#include <gtest/gtest.h>

#include "libretro/host_process.h"
#include "raster_fixture.h"

namespace {

struct picture_case {
  const char* program;
  int frames;
  std::vector<std::string> options;
};

void check_picture(const picture_case& c) {
  host_test::temp_dir dir;
  const std::string png = dir.file("picture.png");
  std::vector<std::string> args = {"--no-log", "--frames", std::to_string(c.frames), "--png", png};
  for (const std::string& o : c.options) {
    args.push_back("--option");
    args.push_back(o);
  }
  const std::string game = std::string(QUENDEL_BINARY_DIR) + "/tests/raster/" + c.program + ".bin";
  const host_test::host_result r = host_test::run_host(args, game);
  ASSERT_EQ(r.status, 0) << r.err;
  raster_test::picture got;
  ASSERT_TRUE(raster_test::png_read(png, got)) << png;
  const std::string failure = raster_test::match_reference(c.program, got);
  EXPECT_TRUE(failure.empty()) << c.program << ": " << failure;
}

// Six frames: the set-up runs through the first two, the display is switched
// on last, and interlaced pictures need both fields drawn.
TEST(RasterPictures, Planes) { check_picture({"picture_planes", 6, {}}); }
TEST(RasterPictures, ScrollModes) { check_picture({"picture_scroll_modes", 6, {}}); }
TEST(RasterPictures, WindowWithBorders) { check_picture({"picture_window", 6, {"overscan=full"}}); }
TEST(RasterPictures, Sprites) { check_picture({"picture_sprites", 6, {}}); }
TEST(RasterPictures, ShadowHighlight) { check_picture({"picture_shadow", 6, {}}); }
TEST(RasterPictures, InterlaceDoubleField) { check_picture({"picture_interlace", 6, {"render=double field"}}); }

}  // namespace
