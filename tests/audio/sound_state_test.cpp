// A save state taken mid-note: loaded back into the running core or into a
// fresh one, the sound that follows is the same, and it continues the sound
// of the uninterrupted run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/opn2.h"
#include "audio/sn76489.h"
#include "cartridge/force_crc.h"
#include "console/core_session.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "libretro/host_process.h"

namespace cs = core_session;

namespace {

std::vector<int16_t> captured;  // interleaved stereo
size_t capture(const int16_t* data, size_t frames) {
  captured.insert(captured.end(), data, data + 2 * frames);
  return frames;
}

std::vector<int16_t> run_captured(int frames) {
  captured.clear();
  cs::run(frames);
  return captured;
}

std::vector<int16_t> wav_samples(const std::string& path) {
  const std::string bytes = host_test::read_text(path);
  std::vector<int16_t> s;
  for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
    s.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
  return s;
}

// Mean and RMS of the left side over stereo frames [from, to).
struct window_stats {
  double mean = 0, rms = 0;
};
window_stats stats(const std::vector<int16_t>& s, size_t from, size_t to) {
  window_stats w;
  for (size_t k = from; k < to; ++k) {
    w.mean += s[2 * k];
    w.rms += double(s[2 * k]) * s[2 * k];
  }
  w.mean /= double(to - from);
  w.rms = std::sqrt(w.rms / double(to - from));
  return w;
}

// The sound block of a Mega Drive state image.
std::vector<uint8_t> sound_block(const std::vector<uint8_t>& state) {
  const size_t at = cs::MD_CPU68K_BLOCK - 3572;
  return {state.begin() + long(at), state.begin() + long(at + 3572)};
}

// The sound the tests capture goes back to the session's sink afterwards.
class SoundState : public core_session::HostOptions {
 protected:
  void TearDown() override {
    retro_set_audio_sample_batch(cs::audio);
    HostOptions::TearDown();
  }
};

TEST_F(SoundState, AStateTakenMidNoteGivesTheSameFollowingSound) {
  const std::string cart = std::string(QUENDEL_BINARY_DIR) + "/tests/audio/mixed_notes.bin";
  ASSERT_TRUE(cs::load(cart));
  retro_set_audio_sample_batch(capture);
  cs::run(53);  // the note that started at frame 48 is sounding
  const std::vector<uint8_t> mid = cs::serialize();
  ASSERT_FALSE(mid.empty());

  const std::vector<int16_t> straight = run_captured(60);
  const std::vector<uint8_t> straight_end = cs::serialize();
  ASSERT_TRUE(retro_unserialize(mid.data(), mid.size()));
  const std::vector<int16_t> reloaded = run_captured(60);
  const std::vector<uint8_t> reloaded_end = cs::serialize();
  retro_set_audio_sample_batch(cs::audio);

  host_test::temp_dir dir;
  const std::string state_file = dir.write("mid.state", mid);
  const auto r = host_test::run_host({"--no-log", "--load-state", state_file, "--frames", "60", "--wav",
                                      dir.file("fresh.wav"), "--save-state", dir.file("fresh_end.state")},
                                     cart);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int16_t> fresh = wav_samples(dir.file("fresh.wav"));
  const std::string fresh_end_text = host_test::read_text(dir.file("fresh_end.state"));
  const std::vector<uint8_t> fresh_end(fresh_end_text.begin(), fresh_end_text.end());

  // Loaded into the running core or into a fresh one: the same samples.
  EXPECT_EQ(fresh, reloaded);
  EXPECT_EQ(fresh_end, reloaded_end);
  // And the chips went on exactly as in the uninterrupted run.
  EXPECT_EQ(sound_block(reloaded_end), sound_block(straight_end));

  // The output stage starts afresh at a load (its sub-sample phase is not in
  // the state), so the samples themselves may sit a fraction of a sample
  // apart; their level, and the level held at the moment of the load, match.
  ASSERT_GE(straight.size(), 2 * size_t(60 * 735));
  ASSERT_GE(fresh.size(), 2 * size_t(60 * 735));
  for (size_t from = 0; from + 441 <= 60 * 735; from += 441) {
    const window_stats a = stats(straight, from, from + 441), b = stats(fresh, from, from + 441);
    EXPECT_NEAR(b.rms, a.rms, 0.03 * a.rms + 20) << "10 ms window from frame " << from / 735.95;
    EXPECT_NEAR(b.mean, a.mean, 150) << "10 ms window from frame " << from / 735.95;
  }
}

}  // namespace

namespace {

// "YM2612 DAC quantization" reaches the chip at the load, and a state read
// afterwards takes the current setting, not the one it was saved with.
TEST_F(SoundState, DacQuantizationOptionReachesTheChip) {
  const std::string cart = std::string(QUENDEL_BINARY_DIR) + "/tests/audio/fm_envelope.bin";
  cs::options["dac_bits"] = "enabled";
  ASSERT_TRUE(cs::load(cart));
  cs::run(20);
  EXPECT_EQ(opn2_output_mask, 0xFFFFFFE0u);
  EXPECT_EQ(opn2_chip.pan_mask[0][0], 0xFFFFFFE0u);
  const std::vector<uint8_t> saved = cs::serialize();

  cs::options["dac_bits"] = "disabled";
  ASSERT_TRUE(cs::load(cart));
  ASSERT_TRUE(retro_unserialize(saved.data(), saved.size()));
  EXPECT_EQ(opn2_chip.pan_mask[0][0], 0xFFFFFFFFu);
  cs::options.erase("dac_bits");
}

}  // namespace

namespace {

// The PSG's noise generator is the model's, also when the game table makes an
// 8-bit game an SG-1000 after the output stage attached the PSG; a state read
// back then writes the same sound block.
TEST_F(SoundState, NoiseGeneratorFollowsTheModelTheGameTableGives) {
  struct {
    const char* file;
    int64_t crc;
    uint8_t model;
    int32_t taps, width;
  } cases[] = {
      {"noise_row.sms", 0xDD4A661B, MODEL_SG1000, 6, 15},  // a table row of the SG-1000
      {"noise.sg", -1, MODEL_SG1000, 6, 15},
      {"noise.sms", -1, MODEL_SMS_II, 9, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> image(0x8000, 0);
    if (c.crc >= 0) force_crc(image.data(), uint32_t(image.size()), uint32_t(c.crc));
    const std::string path = cs::scratch_dir() + "/" + c.file;
    cs::write_shared_file(path, std::vector<char>(image.begin(), image.end()));
    ASSERT_TRUE(cs::load(path));
    ASSERT_EQ(machine_model, c.model);
    EXPECT_EQ(sn_state.noise_taps, c.taps);
    EXPECT_EQ(sn_state.lfsr_width, c.width);
    cs::run(2);
    const std::vector<uint8_t> saved = cs::serialize();
    ASSERT_TRUE(retro_unserialize(saved.data(), saved.size()));
    EXPECT_TRUE(cs::serialize() == saved) << "the state read back writes another";
  }
}

}  // namespace
