#pragma once
// Disc images and audio files the Mega CD tests write for themselves.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libretro/host_process.h"

namespace disc_files {

// The byte a data sector holds at user offset i: the sector's LBA is readable from it.
inline uint8_t data_byte(int32_t lba, uint32_t i) {
  if (i < 4) return static_cast<uint8_t>(lba >> (24 - 8 * i));
  return static_cast<uint8_t>(lba * 7 + i);
}

// The stereo sample an audio frame holds (left at even, right at odd k).
inline int16_t audio_sample(int32_t frame, uint32_t k) {
  return static_cast<int16_t>(((frame * 588 + int32_t(k / 2)) % 1000) * ((k & 1) ? -16 : 16));
}

// Sector 0's user data: the system area with its signature, region byte and product code.
inline std::vector<uint8_t> system_area(const std::string& product_code, char region = 'U') {
  std::vector<uint8_t> s(2048, ' ');
  const std::string sig = "SEGADISCSYSTEM  ";
  std::copy(sig.begin(), sig.end(), s.begin());
  const std::string console = "SEGA MEGA DRIVE ";
  std::copy(console.begin(), console.end(), s.begin() + 0x100);
  const std::string media = "GM ";
  std::copy(media.begin(), media.end(), s.begin() + 0x180);
  std::copy(product_code.begin(), product_code.end(), s.begin() + 0x183);
  s[0x1F0] = static_cast<uint8_t>(region);
  s[0x20B] = region == 'E' ? 'd' : region == 'U' ? 'z' : 'J';
  return s;
}

inline void append_sector(std::vector<uint8_t>& out, int32_t lba, int sector_size, const std::vector<uint8_t>* sys) {
  if (sector_size == 2352) {
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    out.insert(out.end(), sync, sync + 12);
    out.insert(out.end(), {0, 2, 0, 1});
  }
  for (uint32_t i = 0; i < 2048; ++i) out.push_back(sys && lba == 0 ? (*sys)[i] : data_byte(lba, i));
  if (sector_size == 2352) out.insert(out.end(), 288, 0);
}

inline void append_audio_frames(std::vector<uint8_t>& out, int32_t first, int32_t count) {
  for (int32_t f = first; f < first + count; ++f)
    for (uint32_t k = 0; k < 1176; ++k) {
      int16_t v = audio_sample(f, k);
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// A data image of `frames` sectors; with sparse set, only sector 0 is written and the
// rest of the file is a hole (for images of realistic size).
inline std::vector<uint8_t> data_image(int32_t frames, int sector_size, const std::string& code = "T-00000 -00",
                                       char region = 'U') {
  std::vector<uint8_t> out;
  std::vector<uint8_t> sys = system_area(code, region);
  for (int32_t lba = 0; lba < frames; ++lba) append_sector(out, lba, sector_size, &sys);
  return out;
}

inline void write_sparse_image(const std::string& path, int32_t frames, int sector_size,
                               const std::string& code = "T-00000 -00") {
  std::vector<uint8_t> first;
  std::vector<uint8_t> sys = system_area(code);
  append_sector(first, 0, sector_size, &sys);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(first.data(), 1, first.size(), f);
  std::fclose(f);
  if (truncate(path.c_str(), off_t(frames) * sector_size) != 0) std::perror("truncate");
}

inline std::vector<uint8_t> wav_file(const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> w;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put32(static_cast<uint32_t>(36 + pcm.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(176400);
  put16(4);
  put16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(static_cast<uint32_t>(pcm.size()));
  w.insert(w.end(), pcm.begin(), pcm.end());
  return w;
}

inline void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Ogg Vorbis tracks encoded at build time (tests/megacd/CMakeLists.txt).
inline std::string built_ogg(const std::string& name) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/" + name + ".ogg";
}

inline int open_fd_count() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace disc_files
