// The output size handed to the host, from the viewport, the filter and double-field output.
#include <gtest/gtest.h>

#include "console/kept_settings.h"
#include "libretro/settings.h"
#include "vdp/vdp.h"

// What the measure reads and writes, put back after the test.
class MeasureOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    reg12 = vdp_regs[12];
    interlace = vdp_interlace;
    width = output_width;
    height = output_height;
  }
  void TearDown() override {
    vdp_regs[12] = reg12;
    vdp_interlace = interlace;
    output_width = width;
    output_height = height;
  }
  core_test::kept_settings kept;  // the picture record and the settings
  uint8_t reg12{}, interlace{};
  int32_t width{}, height{};
};

TEST_F(MeasureOutput, SizeFromViewportFilterAndFields) {
  struct {
    int32_t view_w, view_x, view_h, view_y;
    uint8_t filter, reg12, doubled, interlace;
    int32_t width, height;
  } rows[] = {
      {320, 0, 224, 0, 0, 0x81, 0, 0, 320, 224},
      {256, 0, 192, 0, 0, 0x00, 0, 0, 256, 192},
      {320, 14, 224, 8, 0, 0x81, 0, 0, 348, 240},
      {160, -48, 144, -24, 0, 0x00, 0, 0, 64, 96},  // the Game Gear window crops
      {320, 0, 224, 0, 1, 0x81, 0, 0, 640, 224},    // ((320 - 3) / 4) * 8 + 8
      {256, 0, 224, 0, 1, 0x00, 0, 0, 602, 224},    // (256 / 3 + 1) * 7
      {320, 14, 224, 0, 1, 0x81, 0, 0, 696, 224},
      {320, 0, 224, 0, 0, 0x81, 1, 1, 320, 448},
      {320, 0, 224, 0, 0, 0x81, 1, 0, 320, 224},  // double field only when interlaced
      {320, 0, 224, 0, 0, 0x81, 0, 1, 320, 224},
  };
  output_width = output_height = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.view_w << "x" << r.view_h << " filter " << int(r.filter));
    frame_surface.view_w = r.view_w;
    frame_surface.view_x = r.view_x;
    frame_surface.view_h = r.view_h;
    frame_surface.view_y = r.view_y;
    user_settings.cvid_enabled = r.filter;
    user_settings.interlace_double = r.doubled;
    vdp_regs[12] = r.reg12;
    vdp_interlace = r.interlace;
    int32_t before_w = output_width, before_h = output_height;
    EXPECT_EQ(host_measure_output(), before_w != r.width || before_h != r.height);
    EXPECT_EQ(output_width, r.width);
    EXPECT_EQ(output_height, r.height);
    EXPECT_FALSE(host_measure_output());  // measured again: no change
  }
}
