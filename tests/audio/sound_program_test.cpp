// Sound programs of our own (68000, and Z80 drivers started by them) run
// through the headless host; the sound is measured from the WAV it writes and
// the programs' own readings from the save state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "libretro/host_process.h"

namespace {

using host_test::run_host;
using host_test::temp_dir;

std::string cartridge(const char* name) { return std::string(QUENDEL_BINARY_DIR) + "/tests/audio/" + name + ".bin"; }

struct stereo {
  std::vector<int16_t> left, right;
};

stereo read_wav(const std::string& path) {
  const std::string bytes = host_test::read_text(path);
  stereo s;
  for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    auto sample = [&](size_t i) { return int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8); };
    s.left.push_back(sample(at));
    s.right.push_back(sample(at + 2));
  }
  return s;
}

// Runs a cartridge for a number of frames; the WAV and the state image it leaves.
struct run_result {
  stereo sound;
  std::string state;
};
run_result run_cartridge(const char* name, int frames) {
  temp_dir dir;
  const auto r = run_host({"--no-log", "--frames", std::to_string(frames), "--wav", dir.file("out.wav"), "--save-state",
                           dir.file("out.state")},
                          cartridge(name));
  EXPECT_EQ(r.status, 0) << r.err;
  return {read_wav(dir.file("out.wav")), host_test::read_text(dir.file("out.state"))};
}

// The samples of frames [from, to), at 44,100 / 59.92 per frame.
std::vector<int16_t> frames(const std::vector<int16_t>& s, double from, double to) {
  const auto a = size_t(from * 735.95), b = std::min(s.size(), size_t(to * 735.95));
  return a < b ? std::vector<int16_t>(s.begin() + long(a), s.begin() + long(b)) : std::vector<int16_t>{};
}

struct measure {
  int max = 0, min = 0;
  double rises_per_second = 0;  // upward crossings of the midpoint
  double duty = 0;              // share of samples above the midpoint
};
measure analyse(const std::vector<int16_t>& w) {
  measure m;
  if (w.empty()) return m;
  m.max = *std::max_element(w.begin(), w.end());
  m.min = *std::min_element(w.begin(), w.end());
  const double mid = (m.max + m.min) / 2.0;
  int rises = 0, above = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    above += w[i] > mid;
    if (i && w[i - 1] < mid && w[i] >= mid) ++rises;
  }
  m.rises_per_second = rises / (double(w.size()) / 44100);
  m.duty = double(above) / double(w.size());
  return m;
}

// A 68000 work-RAM byte from a Mega Drive state image (words stored little-endian).
uint8_t ram_byte(const std::string& state, uint32_t offset) { return uint8_t(state.at(0x10 + (offset ^ 1))); }
uint16_t ram_le16(const std::string& state, uint32_t offset) {
  return uint16_t(ram_byte(state, offset) | ram_byte(state, offset + 1) << 8);
}

TEST(SoundPrograms, PsgToneLevelsAndNoiseOfBothKinds) {
  const run_result r = run_cartridge("psg_sequence", 258);
  ASSERT_GT(r.sound.left.size(), size_t(258 * 735));
  EXPECT_EQ(r.sound.left, r.sound.right);  // every channel on both sides

  const measure loud = analyse(frames(r.sound.left, 20, 60));
  EXPECT_NEAR(loud.rises_per_second, 3579545.0 / 32 / 254, 1.5);  // 440.4 Hz
  EXPECT_NEAR(loud.max, 2274, 150);                               // 150 % of 1516
  EXPECT_NEAR(loud.min, -2274, 150);
  EXPECT_NEAR(loud.duty, 0.5, 0.02);

  const measure soft = analyse(frames(r.sound.left, 80, 120));
  EXPECT_NEAR(soft.rises_per_second, loud.rises_per_second, 0.5);
  EXPECT_NEAR(double(soft.max) / loud.max, 603.0 / 1516, 0.02);  // attenuation 4: 8 dB

  // Periodic noise: one pulse every 16 shifts of 2 x 16 steps.
  const measure periodic = analyse(frames(r.sound.left, 140, 180));
  EXPECT_NEAR(periodic.rises_per_second, 3579545.0 / 16 / 2 / 16 / 16, 2);  // 436.9 Hz
  EXPECT_NEAR(periodic.duty, 1.0 / 16, 0.01);
  EXPECT_NEAR(periodic.max - periodic.min, 4548, 200);  // the boosted noise level

  // White noise at the same shift rate: about half the shifts change the bit.
  const measure white = analyse(frames(r.sound.left, 200, 240));
  EXPECT_NEAR(white.duty, 0.5, 0.05);
  EXPECT_NEAR(white.rises_per_second, 3579545.0 / 16 / 2 / 16 / 4, 250);

  const measure off = analyse(frames(r.sound.left, 254, 258));
  EXPECT_LT(off.max - off.min, 200);
}

TEST(SoundPrograms, FmEnvelopeAttackDecaySustainRelease) {
  const run_result r = run_cartridge("fm_envelope", 100);
  auto peak = [&](double from, double to) {
    const measure m = analyse(frames(r.sound.left, from, to));
    return std::max(m.max, -m.min);
  };
  EXPECT_EQ(peak(2, 9), 0);  // before the key on
  // Attack: from silence to the full level within a few frames, rising.
  int key_on = 9, full = 0;
  while (key_on < 20 && peak(key_on, key_on + 1) == 0) ++key_on;
  for (int f = key_on; f < key_on + 10; ++f) {
    if (peak(f, f + 1) >= 8000) {
      full = f;
      break;
    }
    EXPECT_LE(peak(f, f + 1), peak(f + 1, f + 2) + 8);
  }
  EXPECT_GT(full, key_on);
  EXPECT_LE(full - key_on, 6);
  // Decay to SL 4 (-12 dB), where D2R 0 holds it.
  EXPECT_NEAR(peak(30, 68), 8168 / 4, 40);
  EXPECT_NEAR(peak(30, 40), peak(58, 68), 5);
  EXPECT_NEAR(analyse(frames(r.sound.left, 30, 68)).rises_per_second, 440.1, 1.5);
  // Release after the key off at frame 70: gone within half a second.
  EXPECT_LT(peak(72, 74), 8168 / 4);
  EXPECT_LT(peak(96, 100), 20);
}

TEST(SoundPrograms, Z80DriverCountsTimerOverflows) {
  const run_result r = run_cartridge("fm_timers", 125);
  ASSERT_EQ(ram_byte(r.state, 0x20), 0x60);  // done: 0x600D
  ASSERT_EQ(ram_byte(r.state, 0x21), 0x0D);
  // Six bytes from Z80 RAM: counts of timer A and B (little-endian), quiet OR.
  const int a60 = ram_le16(r.state, 0x10), b60 = ram_le16(r.state, 0x12);
  const int a120 = ram_le16(r.state, 0x18), b120 = ram_le16(r.state, 0x1A);
  EXPECT_EQ(ram_byte(r.state, 0x14), 0) << "no flag while its enable bit is clear";
  const double frame_mclk = 262 * 3420;
  EXPECT_NEAR(a120 - a60, 60 * frame_mclk / (32 * 1008), 1.0);   // 32 samples
  EXPECT_NEAR(b120 - b60, 60 * frame_mclk / (256 * 1008), 1.0);  // 16 x 16 samples
  EXPECT_GT(a60, 1000);
}

TEST(SoundPrograms, Z80SampleLoopPlaysThroughTheDac) {
  const run_result r = run_cartridge("dac_loop", 30);
  const measure m = analyse(frames(r.sound.left, 5, 29));
  EXPECT_NEAR(m.rises_per_second, 53693175.0 / 15 / 2636, 4);  // 1358 Hz
  EXPECT_NEAR(m.max, 8128, 500);
  EXPECT_NEAR(m.min, -8192, 500);
  EXPECT_NEAR(m.duty, 0.5, 0.02);
}

}  // namespace
