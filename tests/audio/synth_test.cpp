// The sound manager: lazy FM rendering, the frame close and the output stage.
#include <algorithm>
#include <vector>

#include "audio/sound_fixture.h"

using namespace sound_test;

namespace {

// A chip that counts what it is asked to render and answers a fixed level.
std::vector<int32_t> render_calls;
// Written to both sides of every pair the spy renders, so a test can predict the mix exactly; 0
// keeps the FM silent.
int32_t spy_level = 0;
// count is in stereo pairs, so 2 * count values are written, left and right alternating. The
// lengths in render_calls are therefore chip samples, each standing for 1008 master clocks.
void spy_render(int32_t* out, int32_t count) {
  render_calls.push_back(count);
  for (int32_t i = 0; i < 2 * count; ++i) out[i] = spy_level;
}

class SoundManager : public Sound {
 protected:
  // The log is cleared and the spy installed after the boot, so render_calls holds what the test
  // itself asks for. A test that boots again and still needs the spy has to install it again.
  void SetUp() override {
    boot(MODEL_MD);
    render_calls.clear();
    spy_level = 0;
    synth_fm_render_hook = spy_render;
  }
  // The hook is a global, so the real renderer goes back before the next fixture runs.
  void TearDown() override {
    synth_fm_render_hook = opn2_render_block;
    Sound::TearDown();
  }
};

TEST_F(SoundManager, DataWritesCatchUpOnceAPeriodAndAddressWritesNever) {
  synth_fm_catch_up(5000);  // samples at 0, 1008, ..., 4032
  EXPECT_EQ(render_calls, std::vector<int32_t>{5});
  // The chip's time is that of the next sample due, not the time asked for: 5 x 1008 = 5040.
  EXPECT_EQ(synth_fm_state.time, 5040u);
  // A sample belongs to a request when its time is strictly before it, so the one due at exactly
  // 5040 stays pending.
  synth_fm_catch_up(5040);  // the same period: nothing more
  synth_fm_catch_up(3000);  // earlier than the chip: never backwards
  EXPECT_EQ(render_calls.size(), 1u);

  render_calls.clear();
  synth_fm_write_hook(0, 0x28);  // address write through the hook alone
  EXPECT_TRUE(render_calls.empty());
  // The status is asked for at 4000, before the chip's 5040, so no sample is due and none may be
  // rendered.
  EXPECT_EQ(synth_fm_status_at(4000), 0);
  EXPECT_TRUE(render_calls.empty());
  // A reset first renders what was due before it: the sample at 5040 lies before 6000, the next
  // one at 6048 does not.
  synth_fm_reset_at(6000);
  EXPECT_EQ(render_calls, std::vector<int32_t>{1});
}

TEST_F(SoundManager, FrameCloseRendersTheRestAndCarriesTheOvershoot) {
  EXPECT_EQ(frame(), 735);
  EXPECT_EQ(render_calls, std::vector<int32_t>{889});  // 896,040 / 1008 = 888.9
  // 889 samples end at 889 x 1008 = 896,112, which is 72 clocks past the frame's 896,040. Times
  // count from the frame start, so the next frame's first sample is due at 72.
  EXPECT_EQ(synth_fm_start, 72u);
  EXPECT_EQ(synth_fm_state.time, 72u);
  EXPECT_EQ(synth_fm_state.write_ptr, synth_fm_samples);
  render_calls.clear();
  frame();
  EXPECT_EQ(render_calls, std::vector<int32_t>{889});  // (896,040 - 72) / 1008 = 888.9
  // The overshoot adds up from frame to frame: 72 + 896,112 - 896,040 = 144. Dropping it would
  // shift the FM against the frame clock a little more each frame.
  EXPECT_EQ(synth_fm_start, 144u);
}

TEST_F(SoundManager, SamplesRenderedPastTheFrameEndOpenTheNextFrame) {
  spy_level = 100;
  // The target is 897,540, so 891 samples are rendered, at 0 to 890 x 1008 = 897,120. The last
  // two, at 896,112 and 897,120, lie past the frame end at 896,040.
  synth_fm_catch_up(frame_length() + 1500);  // a write that overshot the frame end
  frame();
  // The close finds the chip already past the frame end and asks for nothing more.
  EXPECT_EQ(render_calls.size(), 1u);
  // This is the time of the first carried sample, while the chip's time below stands behind the
  // carried ones. With nothing carried the two are equal, as in the test above.
  EXPECT_EQ(synth_fm_start, 72u);
  EXPECT_EQ(synth_fm_state.time, 72u + 2 * 1008u);
  // The pointer counts single values, two to a pair, so two carried pairs put it 4 in.
  EXPECT_EQ(synth_fm_state.write_ptr, synth_fm_samples + 4);  // two pairs carried
  // The carried pairs are moved to the front of the buffer, where the next frame's rendering
  // continues behind them.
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
    // A frame holds a whole number of samples and the fraction goes on to the next one, so sizes
    // switch between two neighbours such as 735 and 736.
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [lo](int n) { return n == lo || n == lo + 1; }));
    // The tolerance allows the total over 100 frames to be off by about one sample, 1.1 at most. A
    // fraction lost at each frame would miss it by far.
    EXPECT_NEAR(total / 100.0, pal ? 887.30 : 735.95, 0.011);
  }
}

TEST_F(SoundManager, FmGainTruncatesTowardZero) {
  // The gain is in percent: 1000 x 150 / 100 = 1500. For -1 the exact result is -1.5, which
  // rounding down would turn into -2.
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
  // Indexed by the value of fm_full_steps: taps[0] comes from the fast step, taps[1] from the
  // band-limited one.
  std::vector<int32_t> taps[2];
  for (uint8_t full : {1, 0}) {
    user_settings.fm_full_steps = full;
    restart();
    spy_level = 4000;
    // The frame is closed directly and its samples are not read out, so the steps can be looked at
    // in the output buffer as they were added.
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
  // The spy's level is constant, so there is a single edge from 0 to 4000. Its two taps together
  // hold the whole height in units of 1/32768, however the edge is split between them.
  EXPECT_EQ(sum[0], int64_t(4000) * 32768);
}

TEST_F(SoundManager, SaveBlockLengths) {
  // Larger than either format, so one buffer serves both models.
  std::vector<uint8_t> block(8000);
  EXPECT_EQ(synth_snapshot_write(block.data()), 3572u);
  EXPECT_EQ(synth_snapshot_read(block.data()), 3572u);
  boot(MODEL_SMS);
  EXPECT_EQ(synth_snapshot_write(block.data()), 6172u);
  EXPECT_EQ(synth_snapshot_read(block.data()), 6172u);
}

TEST_F(SoundManager, AClosedOutputGivesSilentFramesOfTheRightLength) {
  // Nothing can take a step from here on, yet the chip writes, the FM catch-up and the frame close
  // must all still work.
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
  // Ten frames of 735.95 samples make 7359.5. The fraction is carried with the output closed too,
  // or the total would be 7350.
  EXPECT_EQ(total, 7359);
}

TEST_F(SoundManager, AnotherOpenDiscardsTheBufferedSound) {
  bbuf_add_step(pcmout_record.main_left, 8000, 1000);
  pcmout_open(FPS_NTSC);
  synth_select_chips();
  restart();
  // The spy is installed again after the chip selection, so the frame is rendered at level 0 and a
  // non-zero sample can come from the old step alone.
  synth_fm_render_hook = spy_render;
  frame();
  EXPECT_TRUE(std::all_of(&pcmout_frame_buffer[0][0], &pcmout_frame_buffer[735][0], [](int16_t v) { return v == 0; }));
}

TEST_F(SoundManager, MegaCdBuffersMixInWithSaturation) {
  boot(MODEL_MCD);
  synth_fm_render_hook = spy_render;
  ASSERT_NE(pcmout_record.pcm_left, nullptr);
  bbuf* pcm = pcmout_record.pcm_left;
  // With equal rates one clock is one output sample, so the 800 given to the frame end below means
  // 800 samples, above the 736 a frame can need.
  bbuf_set_clock_ratio(pcm, 44100, 44100);  // what the PCM chip would have set
  bbuf_clear(pcm);
  bbuf_add_step_fast(pcmout_record.main_left, 30000, 0);
  bbuf_add_step_fast(pcm, 10000, 0);
  bbuf_end_frame(pcm, 800);  // more than the frame needs: nothing more rendered
  const int n = frame();
  // 30000 + 10000 exceeds the 16-bit range and must clamp; wrapping would give a negative sample.
  // Index 20 lies well behind the taps the steps touch.
  EXPECT_EQ(pcmout_frame_buffer[20][0], 32767);
  EXPECT_EQ(pcmout_frame_buffer[20][1], 0);  // the right side holds nothing
  EXPECT_GT(n, 700);

  // The extra buffers belong to the Mega CD model, and booting another model must leave their
  // pointers null.
  boot(MODEL_MD);
  EXPECT_EQ(pcmout_record.pcm_left, nullptr);
  EXPECT_EQ(pcmout_record.cdda_right, nullptr);
}

class PostFilter : public Sound {
 protected:
  void SetUp() override { boot(MODEL_MD); }
  // Writes straight into the frame buffer, so the filters get exactly known input and no chip or
  // mixer takes part.
  static void fill(int n, int16_t left, int16_t right) {
    for (int k = 0; k < n; ++k) pcmout_frame_buffer[k][0] = left, pcmout_frame_buffer[k][1] = right;
  }
};

TEST_F(PostFilter, LowPassSettlesRoundingDownAndCarriesItsHistory) {
  // 3 sets both filter bits; the equaliser test below uses 2 for the equaliser alone.
  user_settings.output_filter = 3;  // the low-pass wins over the equaliser
  fill(200, 1000, -1000);
  pcmout_post_filter(200);
  // Each output is 0.6 of the last plus 0.4 of the input, rounded down. From 998 that is 598.8 +
  // 400 = 998.8, again 998, so it never climbs further. On the negative side rounding down helps:
  // -999 gives -999.4 and so -1000.
  EXPECT_EQ(pcmout_frame_buffer[199][0], 998);
  EXPECT_EQ(pcmout_frame_buffer[199][1], -1000);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 400);  // 1000 x 0.4 from a history of 0

  fill(1, 0, 0);
  pcmout_post_filter(1);
  // 998 x 0.6 = 598.8, rounded down. A history restarted at each call would give 0.
  EXPECT_EQ(pcmout_frame_buffer[0][0], 598);  // the history went on
  pcmout_flush();
  fill(1, 1000, 0);
  pcmout_post_filter(1);
  // The flush clears the history: 400 again, where the old 598 would have given 758.
  EXPECT_EQ(pcmout_frame_buffer[0][0], 400);
}

TEST_F(PostFilter, MonoAveragesTowardZero) {
  user_settings.mono_output = 1;
  fill(1, 3, -4);
  // The average of 3 and -4 is -0.5. Truncation makes it 0, an arithmetic shift would make it -1.
  pcmout_post_filter(1);
  EXPECT_EQ(pcmout_frame_buffer[0][0], 0);
  EXPECT_EQ(pcmout_frame_buffer[0][1], 0);
}

TEST_F(PostFilter, EqualiserWithDefaultGainsIsOnePercentOfTheInput) {
  EXPECT_DOUBLE_EQ(tone_eq_record.low_coef, 0.12529665183961552);
  EXPECT_DOUBLE_EQ(tone_eq_record.high_coef, 0.697411186256382);
  user_settings.output_filter = 2;
  // A long constant input lets the bands settle before the last sample is checked.
  fill(400, 10000, -10000);
  pcmout_post_filter(400);
  // The three bands add back to the input (delayed by the high split's two
  // samples), scaled by 0.01 each.
  EXPECT_NEAR(pcmout_frame_buffer[399][0], 100, 1);
  EXPECT_NEAR(pcmout_frame_buffer[399][1], -100, 1);
}

}  // namespace

namespace {

// Puts the value together byte by byte, so the result does not depend on the host's byte order.
// Four bytes are read whatever the field's size, so at + 3 must lie inside the block.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The Mega Drive sound block, field by field at the offsets of its format:
// the YM2612 record (a channel, one of its operators, the chip fields), the
// detune indexes, the PSG block and the first FM sample's time. A machine
// reset and read back, then written again, gives the same image.
TEST_F(SoundManager, SaveBlockLayoutFieldByField) {
  opn2_record& c = opn2_chip;
  // Channel 4 and operator 2 rather than the first ones, so a wrong channel or operator stride in
  // the writer shows up as a wrong offset.
  opn2_channel& ch = c.channels[4];
  opn2_slot& op = ch.slots[2];
  op.ksr_shift = 2, op.attack_rate = 0x3A, op.decay_rate = 0x30, op.sustain_rate = 0x2C, op.release_rate = 0x4A;
  op.ksr_value = 0x11, op.multiple = 6, op.phase = 0x12345678, op.phase_step = 0xBCDE, op.eg_state = OPN2_EG_DECAY;
  op.total_level = 0x1F8, op.eg_level = 321, op.sustain_level = 96, op.eg_out = 700;
  op.attack_shift = 5, op.attack_select = 16, op.decay_shift = 6, op.decay_select = 24;
  op.sustain_shift = 7, op.sustain_select = 8, op.release_shift = 9, op.release_select = 32;
  op.ssg_mode = 0x0B, op.ssg_invert = 4, op.key_on = 1, op.am_mask = 0xFFFFFFFF, op.detune_row = 6;
  ch.algorithm = 5, ch.feedback = 6, ch.op1_history[0] = -1234, ch.op1_history[1] = 2345, ch.delay_value = -777;
  ch.pm_depth = 0x60, ch.am_shift = 3, ch.freq_base = 0x1234, ch.key_code = 0x1D, ch.block_fnum = 0x2ABC;
  // The algorithm was set directly in the record, so the routing has to be brought in line with it
  // by this call.
  opn2_route_ops(4);
  c.dac_enable = 0x80, c.dac_level = -4096, c.address = 0x1B4, c.status = 2, c.mode = 0x3F, c.fnum_latch = 0x2A;
  c.timer_a_value = 0x155, c.timer_a_period = 1024 - 0x155, c.timer_a_count = 77;
  // The period follows from the value: (256 - 0xC8) x 16 = 896.
  c.timer_b_value = 0xC8, c.timer_b_period = 896, c.timer_b_count = 555;
  c.ch3_freq_base[1] = 0x4321, c.ch3_fnum_latch = 0x15, c.ch3_key_code[2] = 0x0E, c.ch3_block_fnum[0] = 0x1357;
  // The mask is stored as pairs, so [3][1] is entry 7 of the table; its neighbour, entry 6, is
  // checked to be still all ones.
  c.csm_key = 1, c.pan_mask[3][1] = 0, c.eg_counter = 0xABCDE, c.eg_divider = 2;
  c.lfo_step = 0x55, c.lfo_timer = 40, c.lfo_period = 62, c.lfo_am = 42, c.lfo_pm = 0x15;
  sn_record& s = sn_state;
  s.side_level[3][0] = 300, s.regs[4] = 0x2A5, s.latch_reg = 5, s.lfsr = 0x4321, s.noise_period = 64;
  s.edge_time[2] = 12345, s.polarity[1] = -1, s.amp[3][1] = 4548, s.last_out[0][0] = -2274, s.psg_clock = 120;
  synth_fm_start = 500;

  // Filled with 0xEE here and with 0x11 for the second image, so a byte the writer skips differs
  // in the final comparison.
  std::vector<uint8_t> image(SYNTH_SNAPSHOT_MD, 0xEE);
  ASSERT_EQ(synth_snapshot_write(image.data()), SYNTH_SNAPSHOT_MD);
  // A channel takes 360 bytes and starts with its four operators of 76 each, so this operator is
  // at 1440 + 152 = 1592. Six channels end at 2160, where the chip fields begin.
  const size_t chan = 4 * 360, slot = chan + 2 * 76, psg = 3384;
  // Offset, size in bytes (1, 2 or 4) and expected value. Some entries, such as the PSG's taps and
  // width, are not set above and check what the boot left.
  struct Field {
    size_t at, size;
    uint32_t value;
  } fields[] = {
      {slot + 4, 1, 2},
      {slot + 8, 4, 0x3A},
      {slot + 12, 4, 0x30},
      {slot + 16, 4, 0x2C},
      {slot + 20, 4, 0x4A},
      {slot + 24, 1, 0x11},
      {slot + 28, 4, 6},
      {slot + 32, 4, 0x12345678},
      {slot + 36, 4, 0xBCDE},
      {slot + 40, 1, 3},
      {slot + 44, 4, 0x1F8},
      {slot + 48, 4, 321},
      {slot + 52, 4, 96},
      {slot + 56, 4, 700},
      {slot + 60, 1, 5},
      {slot + 61, 1, 16},
      {slot + 62, 1, 6},
      {slot + 63, 1, 24},
      {slot + 64, 1, 7},
      {slot + 65, 1, 8},
      {slot + 66, 1, 9},
      {slot + 67, 1, 32},
      {slot + 68, 1, 0x0B},
      {slot + 69, 1, 4},
      {slot + 70, 1, 1},
      {slot + 72, 4, 0xFFFFFFFF},
      {chan + 304, 1, 5},
      {chan + 305, 1, 6},
      {chan + 308, 4, uint32_t(-1234)},
      {chan + 312, 4, 2345},
      {chan + 336, 4, uint32_t(-777)},
      {chan + 340, 4, 0x60},
      {chan + 344, 1, 3},
      {chan + 348, 4, 0x1234},
      {chan + 352, 1, 0x1D},
      {chan + 356, 4, 0x2ABC},
      {2160, 1, 0x80},
      {2164, 4, uint32_t(-4096)},
      {2168, 2, 0x1B4},
      {2170, 1, 2},
      {2172, 4, 0x3F},
      {2176, 1, 0x2A},
      {2180, 4, 0x155},
      {2184, 4, 1024 - 0x155},
      {2188, 4, 77},
      {2192, 4, 0xC8},
      {2196, 4, 896},
      {2200, 4, 555},
      {2204 + (5 * 32 + 7) * 4, 4, uint32_t(-1)},
      {3228 + 4, 4, 0x4321},
      {3240, 1, 0x15},
      {3241 + 2, 1, 0x0E},
      {3244, 4, 0x1357},
      {3256, 1, 1},
      {3260 + 7 * 4, 4, 0},
      {3260 + 6 * 4, 4, 0xFFFFFFFF},
      {3308, 4, 0xABCDE},
      {3312, 4, 2},
      {3316, 1, 0x55},
      {3320, 4, 40},
      {3324, 4, 62},
      {3328, 4, 42},
      {3332, 4, 0x15},
      {3336 + 2 * (4 * 4 + 2), 1, 6},
      {psg + 24, 4, 300},
      {psg + 32, 4, 9},
      {psg + 36, 4, 16},
      {psg + 40 + 16, 4, 0x2A5},
      {psg + 72, 4, 5},
      {psg + 76, 4, 0x4321},
      {psg + 80, 4, 64},
      {psg + 84 + 8, 4, 12345},
      {psg + 100 + 4, 4, uint32_t(-1)},
      {psg + 116 + 28, 4, 4548},
      {psg + 148, 4, uint32_t(-2274)},
      {psg + 180, 4, 120},
      {3568, 4, 500},
  };
  for (const Field& f : fields) {
    const uint32_t got = f.size == 4 ? le32(image, f.at) : f.size == 2 ? le32(image, f.at) & 0xFFFF : image[f.at];
    EXPECT_EQ(got, f.value) << "offset " << f.at;
  }

  // Wipes the live state, so whatever the second image holds has come from the first one.
  restart();
  ASSERT_EQ(synth_snapshot_read(image.data()), SYNTH_SNAPSHOT_MD);
  EXPECT_EQ(synth_fm_state.time, 500u);
  std::vector<uint8_t> again(SYNTH_SNAPSHOT_MD, 0x11);
  synth_snapshot_write(again.data());
  // Gives the first differing offset, which leads straight to the field in the table above.
  const auto diff = std::mismatch(again.begin(), again.end(), image.begin());
  EXPECT_EQ(diff.first, again.end()) << "first difference at offset " << (diff.first - again.begin());
}

}  // namespace
