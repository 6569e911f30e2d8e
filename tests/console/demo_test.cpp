#include <gtest/gtest.h>

#include <set>

#include "console/core_session.h"

namespace cs = core_session;

namespace {

// What a newcomer sees first: the bundled demo draws planes and sprites and
// keeps them moving.
TEST(Demo, ShowsAMovingPicture) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(60);
  auto first = cs::last_picture;
  EXPECT_EQ(cs::last_width, 320u);
  EXPECT_EQ(cs::last_height, 224u);
  std::set<uint16_t> colours(first.begin(), first.end());
  EXPECT_GE(colours.size(), 4u) << "planes and sprites in several colours";
  cs::run(15);
  EXPECT_NE(cs::last_picture, first) << "the picture moves";
}

}  // namespace
