#include <gtest/gtest.h>

#include <set>
#include <string>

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

// The frame loops reach the host's input through the hook the shell installs:
// one poll per frame on every machine family.
TEST(Demo, EveryFramePollsTheHostOnce) {
  for (const std::string& game : {cs::demo_path(), cs::pico_demo(), cs::sms_blank()}) {
    SCOPED_TRACE(game);
    ASSERT_TRUE(cs::load(game));
    const int before = cs::poll_count;
    cs::run(5);
    EXPECT_EQ(cs::poll_count - before, 5);
  }
}

}  // namespace
