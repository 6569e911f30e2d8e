// Runs the Mega CD benchmark BIOS (bench_bios.s) through the core's entry
// points, booted from a small disc image with the BIOS in a system directory
// of its own, pinned to one CPU, and prints the cost of a frame.
//
// With --busy it runs busy_bios.s instead, on the same disc with a WAV audio
// track beside it: CD audio, eight PCM channels and the graphics ASIC all work
// during the timed frames, and the run fails when one of them does not.
//
//   bench_megacd [--frames N] [--cpu K] [--busy]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_host.h"
#include "console/machine.h"
#include "megacd/cddrv.h"
#include "megacd/megacd.h"
#include "megacd/rf5c164.h"

namespace {

std::string system_dir;

bool environment(unsigned cmd, void* data) {
  if (cmd == lr::ENV_SET_PIXEL_FORMAT) return true;
  if (cmd == lr::ENV_GET_SYSTEM_DIRECTORY) {
    *static_cast<const char**>(data) = system_dir.c_str();
    return true;
  }
  return false;
}
long loud_samples;  // output samples away from silence
size_t audio(const int16_t* data, size_t frames) {
  for (size_t i = 0; i < 2 * frames; ++i) loud_samples += data[i] > 256 || data[i] < -256;
  return frames;
}

bool write_file(const std::string& path, const std::vector<char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Sixteen 2048-byte sectors; sector 0 holds the disc's system area.
std::vector<char> disc_image() {
  std::vector<char> image(16 * 2048, 0);
  std::memset(image.data(), ' ', 0x200);
  std::memcpy(&image[0x000], "SEGADISCSYSTEM  ", 16);
  std::memcpy(&image[0x100], "SEGA MEGA DRIVE ", 16);
  std::memcpy(&image[0x180], "GM 00000000-00", 14);
  image[0x1F0] = 'U';
  image[0x20B] = 'z';  // the region byte of a disc: overseas NTSC
  return image;
}

// Ten seconds of a two-tone chord, for the CD-audio track of --busy.
std::vector<char> wav_track() {
  const uint32_t frames = 441000;
  std::vector<char> w = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',        'E', 'f', 'm',  't',
                         ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, char(0xAC), 0,   0,   0x10, char(0xB1),
                         2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,          0,   0,   0};
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t l = int16_t((i % 100 < 50 ? 6000 : -6000) + (i % 147 < 73 ? 3000 : -3000));
    int16_t r = int16_t(-l);
    w.insert(w.end(), {char(l), char(l >> 8), char(r), char(r >> 8)});
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 3000;
  int cpu = -1;
  bool busy = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--busy")) busy = true;
  }
  if (frames <= 0) return 2;
  if (cpu >= 0) bench_host::pin_cpu(cpu);

  char dir_template[] = "/tmp/bench_megacd.XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  system_dir = dir;
  std::vector<char> bios;
  if (FILE* f = std::fopen(busy ? QUENDEL_MEGACD_BUSY_BIOS : QUENDEL_MEGACD_BENCH_BIOS, "rb")) {
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) bios.insert(bios.end(), b, b + n);
    std::fclose(f);
  }
  const std::string image = dir + "/bench.iso", track = dir + "/bench.wav", cue = dir + "/bench.cue";
  const std::string sheet =
      "FILE \"bench.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
      "FILE \"bench.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  const std::string disc = busy ? cue : image;
  if (bios.empty() || !write_file(dir + "/bios_CD_U.bin", bios) || !write_file(image, disc_image()) ||
      (busy && (!write_file(track, wav_track()) || !write_file(cue, std::vector<char>(sheet.begin(), sheet.end()))))) {
    std::fprintf(stderr, "bench_megacd: cannot set up %s\n", dir.c_str());
    return 1;
  }

  bench_host::start(environment, audio);
  lr::game_info info{disc.c_str(), nullptr, 0, nullptr};
  const bool loaded = retro_load_game(&info);
  std::remove((dir + "/bios_CD_U.bin").c_str());
  for (const std::string& file : {image, track, cue}) std::remove(file.c_str());  // open files stay readable
  rmdir(dir.c_str());
  if (!loaded || machine_model != MODEL_MCD) {
    std::fprintf(stderr, "bench_megacd: the disc did not boot the Mega CD\n");
    return 1;
  }

  for (int i = 0; i < 60; ++i) retro_run();  // the sub program loaded and running
  auto rounds = [] { return uint32_t(system_ram[1] << 24 | system_ram[0] << 16 | system_ram[3] << 8 | system_ram[2]); };
  const uint32_t rounds_before = rounds();
  const double seconds = bench_host::time_frames(frames);
  const double per_round = double(rounds() - rounds_before) / double(frames);
  if (busy) {
    // The busy BIOS counts its graphics operations in PRG-RAM at 010000.
    const uint32_t operations = uint32_t(mcd_unit.mcd_prg_ram[0x8000]) << 16 | mcd_unit.mcd_prg_ram[0x8001];
    const bool working = cddrv.drive_status == CDD_PLAYING && !mcd_reg8(0x36) && rf5c164.enable &&
                         rf5c164.on_mask == 0xFF && operations > 0 && loud_samples > frames * 100;
    std::printf(
        "bench_megacd --busy: %ld frames in %.3f s: %.4f ms per frame (%.0f frames/s) with CD audio, eight PCM"
        " channels and %.2f graphics operations per frame\n",
        frames, seconds, 1000.0 * seconds / double(frames), double(frames) / seconds,
        double(operations) / double(frames + 60));
    return working ? 0 : 1;
  }

  std::printf(
      "bench_megacd: %ld frames in %.3f s: %.4f ms per frame (%.0f frames/s), %.1f hand-over rounds per frame\n",
      frames, seconds, 1000.0 * seconds / double(frames), double(frames) / seconds, per_round);
  return per_round > 0 ? 0 : 1;
}
