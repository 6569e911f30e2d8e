#pragma once
// Gives an image of ours a chosen CRC-32, so that it reaches a game-table row
// keyed by one. Free of the test framework: the fuzz targets use it too.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

// Overwrites the image's last four bytes so that its CRC-32 becomes `target`.
// The CRC of a fixed prefix followed by 32 free bits is affine in those bits:
// one solve over GF(2).
inline void crc_forge(uint8_t* image, size_t size, uint32_t target) {
  const size_t n = size - 4;
  const uLong prefix = crc32(0, image, static_cast<uInt>(n));
  auto with_tail = [prefix](uint32_t x) {
    const uint8_t b[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return static_cast<uint32_t>(crc32(prefix, b, 4));
  };
  const uint32_t base = with_tail(0);
  uint32_t pivot_value[32] = {}, pivot_bits[32] = {};  // by highest set bit
  for (int i = 0; i < 32; ++i) {
    uint32_t v = with_tail(1u << i) ^ base, m = 1u << i;
    for (int b = 31; b >= 0 && v; --b)
      if (v >> b & 1) {
        if (!pivot_value[b]) {
          pivot_value[b] = v;
          pivot_bits[b] = m;
          v = 0;
        } else {
          v ^= pivot_value[b];
          m ^= pivot_bits[b];
        }
      }
  }
  uint32_t want = target ^ base, x = 0;
  for (int b = 31; b >= 0; --b)
    if ((want >> b & 1) && pivot_value[b]) {
      want ^= pivot_value[b];
      x ^= pivot_bits[b];
    }
  for (int k = 0; k < 4; ++k) image[n + k] = uint8_t(x >> (8 * k));
}
