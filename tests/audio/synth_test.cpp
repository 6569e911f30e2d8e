// The sound manager: lazy FM rendering, the frame close and the output stage.
#include <algorithm>
#include <vector>

#include "audio/sound_fixture.h"

using namespace sound_test;

namespace {

// A chip that counts what it is asked to render and answers a fixed level.
std::vector<int32_t> render_calls;
int32_t spy_level = 0;
void spy_render(int32_t* out, int32_t count) {
  render_calls.push_back(count);
  for (int32_t i = 0; i < 2 * count; ++i) out[i] = spy_level;
}

class SoundManager : public Sound {
 protected:
  void SetUp() override {
    boot(MODEL_MD);
    render_calls.clear();
    spy_level = 0;
    synth_fm_render_hook = spy_render;
  }
  void TearDown() override {
    synth_fm_render_hook = opn2_render_block;
    Sound::TearDown();
  }
};

TEST_F(SoundManager, DataWritesCatchUpOnceAPeriodAndAddressWritesNever) {
  synth_fm_catch_up(5000);  // samples at 0, 1008, ..., 4032
  EXPECT_EQ(render_calls, std::vector<int32_t>{5});
  EXPECT_EQ(synth_fm_state.time, 5040u);
  synth_fm_catch_up(5040);  // the same period: nothing more
  synth_fm_catch_up(3000);  // earlier than the chip: never backwards
  EXPECT_EQ(render_calls.size(), 1u);

  render_calls.clear();
  synth_fm_write_hook(0, 0x28);  // address write through the hook alone
  EXPECT_TRUE(render_calls.empty());
  EXPECT_EQ(synth_fm_status_at(4000), 0);
  EXPECT_TRUE(render_calls.empty());
  synth_fm_reset_at(6000);
  EXPECT_EQ(render_calls, std::vector<int32_t>{1});
}

TEST_F(SoundManager, FrameCloseRendersTheRestAndCarriesTheOvershoot) {
  EXPECT_EQ(frame(), 735);
  EXPECT_EQ(render_calls, std::vector<int32_t>{889});  // 896,040 / 1008 = 888.9
  EXPECT_EQ(synth_fm_start, 72u);
  EXPECT_EQ(synth_fm_state.time, 72u);
  EXPECT_EQ(synth_fm_state.write_ptr, synth_fm_samples);
  render_calls.clear();
  frame();
  EXPECT_EQ(render_calls, std::vector<int32_t>{889});  // (896,040 - 72) / 1008 = 888.9
  EXPECT_EQ(synth_fm_start, 144u);
}

TEST_F(SoundManager, SamplesRenderedPastTheFrameEndOpenTheNextFrame) {
  spy_level = 100;
  synth_fm_catch_up(frame_length() + 1500);  // a write that overshot the frame end
  frame();
  EXPECT_EQ(render_calls.size(), 1u);
  EXPECT_EQ(synth_fm_start, 72u);
  EXPECT_EQ(synth_fm_state.time, 72u + 2 * 1008u);
  EXPECT_EQ(synth_fm_state.write_ptr, synth_fm_samples + 4);  // two pairs carried
  EXPECT_EQ(synth_fm_samples[0], 100);
}

TEST_F(SoundManager, FramesGiveTheirShareOf44100Hz) {
  for (bool pal : {false, true}) {
    boot(MODEL_MD, pal);
    int total = 0;
    std::vector<int> sizes;
    for (int f = 0; f < 100; ++f) {
      sizes.push_back(frame());
      total += sizes.back();
    }
    const int lo = pal ? 887 : 735;
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [lo](int n) { return n == lo || n == lo + 1; }));
    EXPECT_NEAR(total / 100.0, pal ? 887.30 : 735.95, 0.011);
  }
}

TEST_F(SoundManager, FmGainTruncatesTowardZero) {
  user_settings.fm_gain = 150;
  spy_level = -1;
  frame();
  EXPECT_EQ(synth_fm_state.last_left, -1);  // -1.5
  spy_level = 1000;
  frame();
  EXPECT_EQ(synth_fm_state.last_right, 1500);
}

// Both step kinds place the same FM edges at the same times; the fast one adds
// no band limiting, so every sample's share lands on two taps.
TEST_F(SoundManager, FastFmStepsGoThroughTheTwoTapStep) {
  std::vector<int32_t> taps[2];
  for (uint8_t full : {1, 0}) {
    user_settings.fm_full_steps = full;
    restart();
    spy_level = 4000;
    line_start_clock = frame_length();
    synth_frame_close();
    const bbuf* b = pcmout_record.main_left;
    taps[full].assign(b->samples, b->samples + 20);
  }
  EXPECT_EQ(taps[0][6], 0);  // fast: the first edge only touches taps 7 and 8
  EXPECT_NE(taps[1][6], 0);
  int64_t sum[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    for (int32_t v : taps[k]) sum[k] += v;
  EXPECT_EQ(sum[0], int64_t(4000) * 32768);
}

TEST_F(SoundManager, SaveBlockLengths) {
  std::vector<uint8_t> block(8000);
  EXPECT_EQ(synth_snapshot_write(block.data()), 3572u);
  EXPECT_EQ(synth_snapshot_read(block.data()), 3572u);
  boot(MODEL_SMS);
  EXPECT_EQ(synth_snapshot_write(block.data()), 6172u);
  EXPECT_EQ(synth_snapshot_read(block.data()), 6172u);
}

TEST_F(SoundManager, AClosedOutputGivesSilentFramesOfTheRightLength) {
  pcmout_close();
  sn_port_byte(0x90, 1000);  // tone 0 at full volume, nowhere to go
  sn_port_byte(0x81, 2000);
  synth_fm_catch_up(3000);
  int total = 0;
  for (int f = 0; f < 10; ++f) {
    const int n = frame();
    total += n;
    EXPECT_TRUE(std::all_of(&pcmout_frame_buffer[0][0], &pcmout_frame_buffer[n][0], [](int16_t v) { return v == 0; }));
  }
  EXPECT_EQ(total, 7359);
}

TEST_F(SoundManager, AnotherOpenDiscardsTheBufferedSound) {
  bbuf_add_step(pcmout_record.main_left, 8000, 1000);
  pcmout_open(FPS_NTSC);
  synth_select_chips();
  restart();
  synth_fm_render_hook = spy_render;
  frame();
  EXPECT_TRUE(std::all_of(&pcmout_frame_buffer[0][0], &pcmout_frame_buffer[735][0], [](int16_t v) { return v == 0; }));
}

TEST_F(SoundManager, MegaCdBuffersMixInWithSaturation) {
  boot(MODEL_MCD);
  synth_fm_render_hook = spy_render;
  ASSERT_NE(pcmout_record.pcm_left, nullptr);
  bbuf* pcm = pcmout_record.pcm_left;
  bbuf_set_clock_ratio(pcm, 44100, 44100);  // what the PCM chip would have set
  bbuf_clear(pcm);
  bbuf_add_step_fast(pcmout_record.main_left, 30000, 0);
  bbuf_add_step_fast(pcm, 10000, 0);
  bbuf_end_frame(pcm, 800);  // more than the frame needs: nothing more rendered
  const int n = frame();
  EXPECT_EQ(pcmout_frame_buffer[20][0], 32767);
  EXPECT_EQ(pcmout_frame_buffer[20][1], 0);  // the right side holds nothing
  EXPECT_GT(n, 700);

  boot(MODEL_MD);
  EXPECT_EQ(pcmout_record.pcm_left, nullptr);
  EXPECT_EQ(pcmout_record.cdda_right, nullptr);
}

class PostFilter : public Sound {
 protected:
  void SetUp() override { boot(MODEL_MD); }
  static void fill(int n, int16_t left, int16_t right) {
    for (int k = 0; k < n; ++k) pcmout_frame_buffer[k][0] = left, pcmout_frame_buffer[k][1] = right;
  }
};

TEST_F(PostFilter, LowPassSettlesRoundingDownAndCarriesItsHistory) {
  user_settings.output_filter = 3;  // the low-pass wins over the equaliser
  fill(200, 1000, -1000);
  pcmout_post_filter(200);
  EXPECT_EQ(pcmout_frame_buffer[199][0], 998);
  EXPECT_EQ(pcmout_frame_buffer[199][1], -1000);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 400);  // 1000 x 0.4 from a history of 0

  fill(1, 0, 0);
  pcmout_post_filter(1);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 598);  // the history went on
  pcmout_flush();
  fill(1, 1000, 0);
  pcmout_post_filter(1);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 400);
}

TEST_F(PostFilter, MonoAveragesTowardZero) {
  user_settings.mono_output = 1;
  fill(1, 3, -4);
  pcmout_post_filter(1);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 0);
  EXPECT_EQ(pcmout_frame_buffer[0][1], 0);
}

TEST_F(PostFilter, EqualiserWithDefaultGainsIsOnePercentOfTheInput) {
  EXPECT_DOUBLE_EQ(tone_eq_record.low_coef, 0.12529665183961552);
  EXPECT_DOUBLE_EQ(tone_eq_record.high_coef, 0.697411186256382);
  user_settings.output_filter = 2;
  fill(400, 10000, -10000);
  pcmout_post_filter(400);
  // The three bands add back to the input (delayed by the high split's two
  // samples), scaled by 0.01 each.
  EXPECT_NEAR(pcmout_frame_buffer[399][0], 100, 1);
  EXPECT_NEAR(pcmout_frame_buffer[399][1], -100, 1);
}

}  // namespace
