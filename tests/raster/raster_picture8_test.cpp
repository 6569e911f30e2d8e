// Our 8-bit picture cartridges through the headless host, each mode on the
// machines whose VDPs draw it differently; the PNG must match the reference
// we looked at exactly.
#include <gtest/gtest.h>

#include "libretro/host_process.h"
#include "raster_fixture.h"

namespace {

struct picture8_case {
  const char* image;      // in the build's tests/raster folder
  const char* reference;  // tests/raster/pictures/<reference>.png
  std::vector<std::string> options;
};

void check_picture8(const picture8_case& c) {
  host_test::temp_dir dir;
  const std::string png = dir.file("picture.png");
  // The programs clear all of VRAM first; the picture stands from frame 16 on.
  std::vector<std::string> args = {"--no-log", "--frames", "24", "--png", png};
  for (const std::string& o : c.options) {
    args.push_back("--option");
    args.push_back(o);
  }
  const host_test::host_result r =
      host_test::run_host(args, std::string(QUENDEL_BINARY_DIR) + "/tests/raster/" + c.image);
  ASSERT_EQ(r.status, 0) << r.err;
  raster_test::picture got;
  ASSERT_TRUE(raster_test::png_read(png, got)) << png;
  const std::string failure = raster_test::match_reference(c.reference, got);
  EXPECT_TRUE(failure.empty()) << c.reference << ": " << failure;
}

// Scroll locks, left column blank, flips, priority cells over sprites, both
// palettes; eight zoomed sprites on one line: all zoomed on the Master System
// II, four on the first Master System, none on the Mega Drive.
TEST(RasterPictures8, Mode4MasterSystemII) { check_picture8({"m4_picture_sms.sms", "m4_sms2", {}}); }
TEST(RasterPictures8, Mode4MasterSystem) {
  check_picture8({"m4_picture_sms.sms", "m4_sms1", {"system_hw=master system"}});
}
TEST(RasterPictures8, Mode4MegaDrive) {
  check_picture8({"m4_picture_sms.sms", "m4_md", {"system_hw=mega drive / genesis"}});
}
// The 224-line screen takes its name table from 0x3700.
TEST(RasterPictures8, Mode4With224Lines) { check_picture8({"m4_picture_224.sms", "m4_224", {}}); }
TEST(RasterPictures8, Mode4GameGear) { check_picture8({"m4_picture_gg.gg", "m4_gg", {}}); }
TEST(RasterPictures8, Mode4GameGearExtendedScreen) {
  check_picture8({"m4_picture_gg.gg", "m4_gg_extended", {"gg_extra=enabled"}});
}

// TMS9918 modes with magnified sprites, one on the early clock half off the
// left edge: the SG-1000's fixed palette, and the Master System's colours for
// the same Graphics II picture.
TEST(RasterPictures8, TmsGraphics2) { check_picture8({"tms_picture_g2.sg", "tms_g2_sg", {}}); }
TEST(RasterPictures8, TmsGraphics2OnTheMasterSystem) {
  check_picture8({"tms_picture_g2_sms.sms", "tms_g2_sms", {"system_hw=master system"}});
}
TEST(RasterPictures8, TmsMulticolour) { check_picture8({"tms_picture_mc.sg", "tms_mc", {}}); }
TEST(RasterPictures8, TmsText) { check_picture8({"tms_picture_text.sg", "tms_text", {}}); }

}  // namespace
