#pragma once
// Test cartridge images built around one of our assembled programs: header
// fields and checksums patched in, every 64 KB page and 32 KB block marked so
// that a read through a bank window names what it shows.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core_session.h"

namespace cart_image {

// Word at page offset 0xFFF0: 0xA000 | page; at block offset 0x7FE0: 0xB000 | block.
inline constexpr uint32_t PAGE_MARK_AT = 0xFFF0;
inline constexpr uint32_t BLOCK_MARK_AT = 0x7FE0;
inline constexpr uint16_t page_mark(uint32_t page) { return uint16_t(0xA000 | page); }
inline constexpr uint16_t block_mark(uint32_t block) { return uint16_t(0xB000 | block); }

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string cartridge_program(const char* name) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/cartridge/" + name + ".bin";
}

struct header {
  const char* name_domestic = nullptr;
  const char* name_overseas = nullptr;
  const char* media_type = nullptr;    // 2 characters
  const char* product_code = nullptr;  // up to 12 characters
  int header_checksum = -1;            // -1: keep
  int computed_checksum = -1;          // -1: whatever the image sums to
};

inline void put_word(std::vector<uint8_t>& image, uint32_t at, uint16_t w) {
  image[at] = uint8_t(w >> 8);
  image[at + 1] = uint8_t(w);
}

inline uint16_t get_word(const std::vector<uint8_t>& image, uint32_t at) {
  return uint16_t(image[at] << 8 | image[at + 1]);
}

inline void put_text(std::vector<uint8_t>& image, uint32_t at, const char* text, size_t field) {
  if (!text) return;
  std::memset(&image[at], ' ', field);
  std::memcpy(&image[at], text, std::strlen(text) < field ? std::strlen(text) : field);
}

inline uint16_t checksum(const std::vector<uint8_t>& image) {
  uint16_t sum = 0;
  for (size_t i = 0x200; i + 1 < image.size(); i += 2) sum = uint16_t(sum + get_word(image, uint32_t(i)));
  return sum;
}

// The program padded to size with page and block marks, the header patched,
// and the last word chosen so that the words from 0x200 on sum to the wanted
// computed checksum.
inline std::vector<uint8_t> build(const std::vector<uint8_t>& program, uint32_t size, const header& h) {
  std::vector<uint8_t> image(size, 0);
  std::memcpy(image.data(), program.data(), program.size() < size ? program.size() : size);
  for (uint32_t page = 0; page * 0x10000 + PAGE_MARK_AT < size; ++page)
    put_word(image, page * 0x10000 + PAGE_MARK_AT, page_mark(page));
  for (uint32_t block = 0; block * 0x8000 + BLOCK_MARK_AT < size; ++block)
    put_word(image, block * 0x8000 + BLOCK_MARK_AT, block_mark(block));
  put_text(image, 0x120, h.name_domestic, 48);
  put_text(image, 0x150, h.name_overseas, 48);
  put_text(image, 0x180, h.media_type, 2);
  put_text(image, 0x182, h.product_code, 12);
  if (h.header_checksum >= 0) put_word(image, 0x18E, uint16_t(h.header_checksum));
  if (h.computed_checksum >= 0) {
    put_word(image, size - 2, 0);
    put_word(image, size - 2, uint16_t(h.computed_checksum - checksum(image)));
  }
  return image;
}

inline std::string write(const std::string& name, const std::vector<uint8_t>& image) {
  const std::string path = core_session::scratch_dir() + "/" + name;
  core_session::write_shared_file(path, std::vector<char>(image.begin(), image.end()));
  return path;
}

}  // namespace cart_image
