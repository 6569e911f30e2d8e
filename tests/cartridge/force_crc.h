#pragma once
// 8-bit game-table rows are reached by giving an image of ours the row's CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <utility>

// Appends nothing: overwrites the image's last four bytes so that its CRC-32
// becomes `target` (the CRC is affine in those bits).
inline void force_crc(uint8_t* image, uint32_t size, uint32_t target) {
  const uLong head = crc32(0, image, size - 4);
  auto tail_crc = [&](uint32_t x) {
    uint8_t b[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return static_cast<uint32_t>(crc32(head, b, 4));
  };
  const uint32_t base = tail_crc(0);
  uint32_t col[32], bit[32];
  for (int i = 0; i < 32; ++i) {
    col[i] = tail_crc(1u << i) ^ base;
    bit[i] = 1u << i;
  }
  uint32_t want = target ^ base;
  // Gaussian elimination over GF(2): reduce columns to distinct pivots.
  uint32_t x = 0;
  for (int b = 31; b >= 0; --b) {
    int p = -1;
    for (int i = 31 - b; i < 32 && p < 0; ++i)
      if (col[i] >> b & 1) p = i;
    ASSERT_GE(p, 0);
    std::swap(col[p], col[31 - b]);
    std::swap(bit[p], bit[31 - b]);
    for (int i = 0; i < 32; ++i)
      if (i != 31 - b && (col[i] >> b & 1)) {
        col[i] ^= col[31 - b];
        bit[i] ^= bit[31 - b];
      }
  }
  for (int b = 31; b >= 0; --b)
    if (want >> b & 1) x ^= bit[31 - b];
  for (int i = 0; i < 4; ++i) image[size - 4 + i] = uint8_t(x >> (8 * i));
  ASSERT_EQ(crc32(0, image, size), target);
}
