#pragma once
// 8-bit game-table rows are reached by giving an image of ours the row's CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "cartridge/crc_forge.h"

// Appends nothing: overwrites the image's last four bytes so that its CRC-32
// becomes `target`.
inline void force_crc(uint8_t* image, uint32_t size, uint32_t target) {
  crc_forge(image, size, target);
  ASSERT_EQ(crc32(0, image, size), target);
}
