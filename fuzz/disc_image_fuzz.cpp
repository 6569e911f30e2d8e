// Disc mounting on arbitrary cue sheets, data images and audio files: the parser, the
// name rules, the WAV and Ogg Vorbis probes, the track table and positioning in it.
// Input: u16 cue length, the cue sheet, u16 audio length, the audio file (written as
// both a.wav and a.ogg), then the data image (disc.bin).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "megacd/cddrv.h"

namespace {

std::string work_dir;
uint8_t header[0x400];

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen((work_dir + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

size_t take(const uint8_t*& data, size_t& size, size_t limit) {
  if (size < 2) return 0;
  size_t n = (data[0] | data[1] << 8) % (limit + 1);
  data += 2;
  size -= 2;
  return n < size ? n : size;
}

void exercise_disc() {
  for (int t = 0; t <= cddrv_toc.track_count; ++t) {
    cddrv_position(t, cddrv_toc.tracks[t].start_lba);
    cddrv_position(t, cddrv_toc.tracks[t].end_lba - 1);
  }
  cddrv.lba = 0;
  uint8_t sector[2048];
  if (cddrv_toc.tracks[0].file) cddrv_fetch_user_data(sector);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/quendel-fuzz-disc-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  work_dir = tmpl;
  std::atexit([] {
    for (const char* name : {"disc.cue", "disc.bin", "a.wav", "a.ogg", "disc 01.ogg", "disc_1.wav"})
      std::remove((work_dir + "/" + name).c_str());
    rmdir(work_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t cue_len = take(data, size, 8192);
  write_file("disc.cue", data, cue_len);
  data += cue_len, size -= cue_len;
  size_t audio_len = take(data, size, 1 << 16);
  for (const char* name : {"a.wav", "a.ogg", "disc 01.ogg", "disc_1.wav"}) write_file(name, data, audio_len);
  data += audio_len, size -= audio_len;
  write_file("disc.bin", data, size);

  // As a cue sheet, as an image with its companion sheet, and as an image with
  // numbered audio files beside it.
  if (cddrv_mount_image((work_dir + "/disc.cue").c_str(), header) == 1) exercise_disc();
  if (cddrv_mount_image((work_dir + "/disc.bin").c_str(), header) == 1) exercise_disc();
  std::remove((work_dir + "/disc.cue").c_str());
  if (cddrv_mount_image((work_dir + "/disc.bin").c_str(), header) == 1) exercise_disc();
  cddrv_eject_image();
  return 0;
}
