// Little-endian field writer and reader for save-state images: every block is
// written field by field, so the image is the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct snapshot_writer {
  uint8_t* p;
  void put8(uint32_t v) { *p++ = static_cast<uint8_t>(v); }
  void put16(uint32_t v) {
    put8(v);
    put8(v >> 8);
  }
  void put32(uint32_t v) {
    put16(v);
    put16(v >> 16);
  }
  void bytes(const uint8_t* src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
};

struct snapshot_reader {
  const uint8_t* p;
  uint32_t get8() { return *p++; }
  uint32_t get16() {
    uint32_t lo = get8();
    return lo | get8() << 8;
  }
  uint32_t get32() {
    uint32_t lo = get16();
    return lo | get16() << 16;
  }
  void bytes(uint8_t* dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
};
