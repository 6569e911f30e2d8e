// Graphics ASIC: stamps rotated, mirrored and scaled into an image buffer in word RAM,
// its timing and interrupt, and a whole rotated map compared with a reference picture.
#include "megacd/stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace {

constexpr uint32_t MAP_BYTE = 0x20000, BUFFER_BYTE = 0x30000, TRACE_BYTE = 0x38000;

uint8_t& wram_byte(uint32_t b) { return reinterpret_cast<uint8_t*>(mcd_unit.mcd_word_ram)[(b & 0x3FFFF) ^ 1]; }
void wram_word(uint32_t b, uint16_t v) { mcd_unit.mcd_word_ram[(b & 0x3FFFF) >> 1] = v; }
uint32_t nibble(uint32_t p) { return (p & 1) ? wram_byte(p >> 1) & 0xF : wram_byte(p >> 1) >> 4; }
void set_nibble(uint32_t p, uint32_t v) {
  uint8_t& b = wram_byte(p >> 1);
  b = (p & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
}

class Stamp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(mcd_unit.mcd_gate_regs, 0, sizeof mcd_unit.mcd_gate_regs);
    std::memset(mcd_unit.mcd_word_ram, 0, sizeof mcd_unit.mcd_word_ram);
    mcd_unit.mcd_irq_pending_bits = 0;
    cpu68k_sub.wait_state = 0;
    stamp_build_tables();
    mcd_reg16(0x5A) = MAP_BYTE / 4;
    mcd_reg16(0x5E) = BUFFER_BYTE / 4;
  }
  // Pixel (c, r) of 16 x 16 stamp n; cells run down each column.
  static void stamp_pixel(uint32_t n, uint32_t c, uint32_t r, uint32_t v) {
    set_nibble(n * 256 + ((c >> 3) * 2 + (r >> 3)) * 64 + (r & 7) * 8 + (c & 7), v);
  }
  static void map_entry(uint32_t col, uint32_t row, uint16_t e, uint32_t width = 16) {
    wram_word(MAP_BYTE + 2 * (row * width + col), e);
  }
  static void trace(uint32_t line, uint16_t x, uint16_t y, int16_t dx, int16_t dy) {
    uint32_t b = TRACE_BYTE + 8 * line;
    wram_word(b, x);
    wram_word(b + 2, y);
    wram_word(b + 4, static_cast<uint16_t>(dx));
    wram_word(b + 6, static_cast<uint16_t>(dy));
  }
  // Buffer of `cells` cells high; pixel (x, y) of the image.
  static uint32_t buffer_pixel(uint32_t x, uint32_t y, uint32_t cells) {
    return nibble(BUFFER_BYTE * 2 + (x >> 3) * cells * 64 + y * 8 + (x & 7));
  }
  // Runs a whole operation of h x v dots with a buffer `cells` cells high.
  static void run(uint32_t h, uint32_t v, uint32_t cells, uint8_t size_bits = 0) {
    mcd_reg8(0x59) = size_bits;
    mcd_reg8(0x5D) = static_cast<uint8_t>(cells - 1);
    mcd_reg16(0x62) = static_cast<uint16_t>(h);
    mcd_reg8(0x65) = static_cast<uint8_t>(v);
    stamp_begin(TRACE_BYTE / 4, 0);
    stamp_render_until(0x7FFFFFFF);
  }
};

TEST_F(Stamp, OrientationOfOneStamp) {
  auto design = [](uint32_t c, uint32_t r) { return (c * 3 + r * 5 + (c > r)) & 15; };
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t c = 0; c < 16; ++c) stamp_pixel(1, c, r, design(c, r));
  for (uint32_t line = 0; line < 16; ++line) trace(line, 0, static_cast<uint16_t>(line << 3), 0x800, 0);
  for (uint16_t o = 0; o < 8; ++o) {
    map_entry(0, 0, static_cast<uint16_t>(1 | o << 13));
    run(16, 16, 2);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        // Mirror (bit 2) flips x; bit 1 turns by 180 degrees; bit 0 by 90: (x, y) -> (y ^ 15, x).
        uint32_t c = x, r = y;
        if (o & 4) c ^= 15;
        if (o & 2) c ^= 15, r ^= 15;
        if (o & 1) {
          uint32_t t = c;
          c = r ^ 15;
          r = t;
        }
        ASSERT_EQ(buffer_pixel(x, y, 2), design(c, r)) << "orientation " << o << " at " << x << "," << y;
      }
  }
  // The corners the orientations bring to the top left: rotation 1 column 15 row 0,
  // rotation 2 column 15 row 15, the mirror alone column 15 row 0.
  map_entry(0, 0, 0x2001);
  run(16, 16, 2);
  EXPECT_EQ(buffer_pixel(0, 0, 2), design(15, 0));
  map_entry(0, 0, 0x4001);
  run(16, 16, 2);
  EXPECT_EQ(buffer_pixel(0, 0, 2), design(15, 15));
  map_entry(0, 0, 0x8001);
  run(16, 16, 2);
  EXPECT_EQ(buffer_pixel(0, 0, 2), design(15, 0));
}

TEST_F(Stamp, StampZeroThroughThePriorityModes) {
  std::memset(reinterpret_cast<uint8_t*>(mcd_unit.mcd_word_ram) + BUFFER_BYTE, 0x77, 0x1000);
  trace(0, 0, 0, 0x800, 0);
  mcd_reg8(0x03) = 2 << 3;  // mode 2: a 0 pixel is transparent
  run(16, 1, 2);
  EXPECT_EQ(buffer_pixel(3, 0, 2), 7u);
  mcd_reg8(0x03) = 0;  // mode 0: written as 0
  run(16, 1, 2);
  EXPECT_EQ(buffer_pixel(3, 0, 2), 0u);
  EXPECT_EQ(buffer_pixel(3, 1, 2), 7u);
}

TEST_F(Stamp, RepeatAndTheEdgeOfTheMap) {
  stamp_pixel(1, 0, 0, 9);
  map_entry(0, 0, 1);
  // From the map's last pixel column, one pixel to the right at a time.
  trace(0, 255 << 3, 0, 0x800, 0);
  run(2, 1, 2);
  EXPECT_EQ(buffer_pixel(1, 0, 2), 0u);  // outside the map: 0
  trace(0, 255 << 3, 0, 0x800, 0);
  run(2, 1, 2, 0x01);  // RPT: the map repeats
  EXPECT_EQ(buffer_pixel(1, 0, 2), 9u);
}

TEST_F(Stamp, BufferColumnsStepByTheirHeight) {
  for (uint32_t c = 0; c < 16; ++c) stamp_pixel(1, c, 0, c & 15);
  map_entry(0, 0, 1);
  trace(0, 0, 0, 0x800, 0);
  run(16, 1, 4);  // four cells high: pixel 8 lies 3 x 64 + 57 + 7 = 256 pixels on
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(nibble(BUFFER_BYTE * 2 + (x >> 3) * 256 + (x & 7)), x) << x;
}

TEST_F(Stamp, LinesTakeTheirTimeAndTheEndRaisesLevelOne) {
  mcd_reg8(0x33) = 0x02;
  mcd_reg16(0x62) = 32;
  mcd_reg8(0x65) = 8;
  stamp_begin(TRACE_BYTE / 4, 1000);
  EXPECT_EQ(mcd_reg8(0x58), 0x80);
  stamp_render_until(1000);  // nothing has begun
  EXPECT_EQ(mcd_reg8(0x65), 8);
  stamp_render_until(1000 + 7 * 640);
  EXPECT_EQ(mcd_reg8(0x65), 1);
  EXPECT_EQ(mcd_reg8(0x58), 0x80);
  cpu68k_sub.wait_state = 0x0100;  // parked on the graphics status
  mcd_unit.mcd_line_base = 7777;
  stamp_render_until(1000 + 7 * 640 + 1);
  EXPECT_EQ(mcd_reg8(0x65), 0);
  EXPECT_EQ(mcd_reg8(0x58), 0);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x02);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.clock, 7777u);
  // In the 1M layout a start is ignored.
  mcd_reg8(0x03) = 0x04;
  stamp_begin(TRACE_BYTE / 4, 0);
  EXPECT_EQ(mcd_reg8(0x58), 0);
  // An H dot size of 0 draws the whole operation at the next call; with level 1 masked
  // its end raises nothing.
  mcd_reg8(0x03) = 0;
  mcd_reg8(0x33) = 0;
  mcd_unit.mcd_irq_pending_bits = 0;
  mcd_reg16(0x62) = 0;
  mcd_reg8(0x65) = 5;
  stamp_begin(TRACE_BYTE / 4, 50);
  stamp_render_until(51);
  EXPECT_EQ(mcd_reg8(0x58), 0);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0);
}

TEST_F(Stamp, SnapshotRoundTrip) {
  mcd_reg8(0x59) = 0x06;
  mcd_reg16(0x62) = 100;
  mcd_reg8(0x65) = 10;
  stamp_begin(0x1234, 999);
  stamp_render_until(999 + 2001);
  std::vector<uint8_t> a(STAMP_SNAPSHOT_SIZE), b(STAMP_SNAPSHOT_SIZE);
  ASSERT_EQ(stamp_snapshot_write(a.data()), STAMP_SNAPSHOT_SIZE);
  stamp_build_tables();
  ASSERT_EQ(stamp_snapshot_read(a.data()), STAMP_SNAPSHOT_SIZE);
  stamp_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(stamp.trace_ptr, 0x1234u * 4 + 2 * 8);
}

// A 256 x 256 map of 16 x 16 stamps (four designs), turned by 30 degrees and
// magnified 1.5 times into a 96 x 64 image buffer: compared with the picture in
// tests/megacd/stamp_rotated.pgm, which was looked at and judged right. Run with
// QUENDEL_STAMP_PICTURE=path to write the picture rendered now.
TEST_F(Stamp, RotatedMapMatchesTheReferencePicture) {
  for (uint32_t n = 1; n <= 4; ++n)
    for (uint32_t r = 0; r < 16; ++r)
      for (uint32_t c = 0; c < 16; ++c) {
        uint32_t v = 0;
        if (n == 1) v = (r == 0 || c == 0) ? 15 : (r == c ? 12 : 0);       // corner and diagonal
        if (n == 2) v = ((r / 4 + c / 4) & 1) ? 9 : 3;                     // checks
        if (n == 3) v = (c >= 6 && c < 10) || (r >= 6 && r < 10) ? 6 : 0;  // cross
        if (n == 4) v = r < 8 ? 14 : (c < 8 ? 4 : 0);                      // arrow-less flag
        stamp_pixel(n, c, r, v);
      }
  for (uint32_t row = 0; row < 16; ++row)
    for (uint32_t col = 0; col < 16; ++col) {
      uint16_t n = static_cast<uint16_t>(1 + (row * 3 + col) % 5);
      if (n == 5) n = 0;  // some holes
      uint16_t o = static_cast<uint16_t>(((row + col) % 4) << 13);
      map_entry(col, row, static_cast<uint16_t>(n | o));
    }
  const uint32_t w = 96, h = 64;
  const double angle = 30 * 3.14159265358979 / 180, scale = 1 / 1.5;
  const double cx = 128, cy = 128;
  for (uint32_t line = 0; line < h; ++line) {
    double sx = cx + (0 - w / 2.0) * scale * std::cos(angle) - (line - h / 2.0) * scale * std::sin(angle);
    double sy = cy + (0 - w / 2.0) * scale * std::sin(angle) + (line - h / 2.0) * scale * std::cos(angle);
    trace(line, static_cast<uint16_t>(std::lround(sx * 8)), static_cast<uint16_t>(std::lround(sy * 8)),
          static_cast<int16_t>(std::lround(scale * std::cos(angle) * 2048)),
          static_cast<int16_t>(std::lround(scale * std::sin(angle) * 2048)));
  }
  run(w, h, h / 8, 0x01);

  std::string picture = "P5\n96 64\n15\n";
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) picture.push_back(static_cast<char>(buffer_pixel(x, y, h / 8)));
  if (const char* out = std::getenv("QUENDEL_STAMP_PICTURE")) std::ofstream(out, std::ios::binary) << picture;
  std::ifstream ref(std::string(QUENDEL_SOURCE_DIR) + "/tests/megacd/stamp_rotated.pgm", std::ios::binary);
  std::string want((std::istreambuf_iterator<char>(ref)), std::istreambuf_iterator<char>());
  EXPECT_EQ(picture == want, true) << "the rendered picture differs from tests/megacd/stamp_rotated.pgm";
}

}  // namespace
