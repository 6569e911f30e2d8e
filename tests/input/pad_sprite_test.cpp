// A game of ours moves a sprite with the pad; the picture shows where the
// presses took it.
#include <gtest/gtest.h>

#include "console/core_session.h"
#include "libretro/libretro_api.h"

namespace cs = core_session;

namespace {

struct box {
  int left, top, right, bottom;  // inclusive; left > right when nothing is lit
};

box lit_pixels() {
  box b{int(cs::last_width), int(cs::last_height), -1, -1};
  for (int y = 0; y < int(cs::last_height); ++y)
    for (int x = 0; x < int(cs::last_width); ++x)
      if (cs::last_picture[size_t(y) * cs::last_width + x]) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

void hold(uint16_t joypad_bits, int frames) {
  cs::pad_buttons = joypad_bits;
  cs::run(frames);
  cs::pad_buttons = 0;
  cs::run(1);  // the picture after the last move
}

TEST(PadSprite, ThePadMovesTheSprite) {
  ASSERT_TRUE(cs::load(std::string(QUENDEL_BINARY_DIR) + "/tests/input/pad_sprite.bin"));
  cs::run(5);
  ASSERT_EQ(cs::last_width, 320u);
  auto expect_at = [](int x, int y) {
    const box b = lit_pixels();
    EXPECT_EQ(b.left, x);
    EXPECT_EQ(b.top, y);
    EXPECT_EQ(b.right, x + 7);
    EXPECT_EQ(b.bottom, y + 7);
  };
  expect_at(100, 50);
  hold(1u << lr::JOYPAD_RIGHT, 30);
  expect_at(130, 50);
  hold(1u << lr::JOYPAD_DOWN, 20);
  expect_at(130, 70);
  hold(1u << lr::JOYPAD_UP | 1u << lr::JOYPAD_LEFT | 1u << lr::JOYPAD_B, 10);
  expect_at(120, 60);
  hold(1u << lr::JOYPAD_START | 1u << lr::JOYPAD_A, 10);  // no direction: it stays
  expect_at(120, 60);
  hold(1u << lr::JOYPAD_UP | 1u << lr::JOYPAD_RIGHT, 250);  // as far as the edges
  expect_at(312, 0);
}

}  // namespace
