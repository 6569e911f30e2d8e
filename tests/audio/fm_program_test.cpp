// A Z80 program of ours plays two notes on the FM unit; the headless host's
// WAV must carry them at their pitches, and nothing when the unit is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libretro/host_process.h"

namespace {

constexpr double SAMPLES_PER_FRAME = 44100 / 59.92274340431231;

// The left channel of a 16-bit stereo WAV written by the host.
std::vector<int16_t> wav_left(const std::string& path) {
  std::vector<int16_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

struct span {
  double hz;
  int peak;
};

// Frequency by zero crossings and the peak level over frames [from, to).
span measure(const std::vector<int16_t>& s, int from, int to) {
  const size_t a = size_t(from * SAMPLES_PER_FRAME), b = size_t(to * SAMPLES_PER_FRAME);
  int crossings = 0, peak = 0;
  for (size_t i = a + 1; i < b && i < s.size(); ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    peak = std::max(peak, std::abs(int(s[i])));
  }
  return {crossings / 2.0 / (double(b - a) / 44100), peak};
}

std::vector<int16_t> run_notes(const std::string& fm_option, const std::string& region = "auto",
                               const std::string& system = "auto") {
  host_test::temp_dir dir;
  const std::string wav = dir.file("fm.wav");
  const host_test::host_result r =
      host_test::run_host({"--no-log", "--frames", "150", "--wav", wav, "--option", "ym2413=" + fm_option, "--option",
                           "region_detect=" + region, "--option", "system_hw=" + system},
                          std::string(QUENDEL_BINARY_DIR) + "/tests/audio/fm_notes.sms");
  EXPECT_EQ(r.status, 0) << r.err;
  return wav_left(wav);
}

TEST(FmProgram, NotesAtTheirPitches) {
  const std::vector<int16_t> s = run_notes("enabled");
  ASSERT_GT(s.size(), size_t(140 * SAMPLES_PER_FRAME));
  EXPECT_EQ(measure(s, 2, 9).peak, 0);  // before the first note
  const span a4 = measure(s, 20, 65);
  EXPECT_NEAR(a4.hz, 440.0, 2.0);
  EXPECT_GT(a4.peak, 1000);
  const span e5 = measure(s, 90, 135);
  EXPECT_NEAR(e5.hz, 660.0, 2.0);
  EXPECT_GT(e5.peak, 1000);
  EXPECT_EQ(measure(s, 145, 150).peak, 0);  // released
}

// "auto" fits the unit on a Japanese Master System only.
TEST(FmProgram, UnitFittedByTheOption) {
  EXPECT_EQ(measure(run_notes("disabled"), 20, 65).peak, 0);
  EXPECT_EQ(measure(run_notes("auto"), 20, 65).peak, 0);
  EXPECT_NEAR(measure(run_notes("auto", "ntsc-j", "master system"), 20, 65).hz, 440.0, 2.0);
}

}  // namespace
