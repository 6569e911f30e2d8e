// The YM2413 driven through its bus: registers, instruments, keys, rhythm
// mode, the envelope and noise rules, the rendered samples and the save block.
#include "audio/opll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Opll : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool built = false;
    if (!built) opll_build_tables();
    built = true;
    opll_chip = {};
    opll_rate_setup();
    opll_chip_clear();
  }
  static void reg(uint32_t r, uint32_t v) {
    opll_bus_write(0, uint8_t(r));
    opll_bus_write(1, uint8_t(v));
  }
  static opll_slot& mod(int ch) { return opll_chip.channels[ch].slots[0]; }
  static opll_slot& car(int ch) { return opll_chip.channels[ch].slots[1]; }
  static std::vector<int32_t> render(int n) {
    std::vector<int32_t> out(2 * size_t(n));
    opll_render_block(out.data(), n);
    return out;
  }
  static bool silent(const std::vector<int32_t>& s) {
    for (int32_t v : s)
      if (v) return false;
    return true;
  }
};

TEST_F(Opll, ResetState) {
  const uint8_t user[8] = {0x49, 0x4C, 0x4C, 0x12, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(opll_chip.instruments[0], user, 8));
  EXPECT_EQ(opll_chip.noise_lfsr, 1u);
  EXPECT_EQ(car(0).eg_state, OPLL_EG_OFF);
  EXPECT_EQ(car(0).eg_level, 255);
  opll_chip.output_enable = 1;
  render(1);  // the first noise step XORs 0x800302 and shifts
  EXPECT_EQ(opll_chip.noise_lfsr, 0x400181u);
}

TEST_F(Opll, ChannelRegistersAndTheirMirrors) {
  reg(0x19, 0xAB);  // offset 9: channel 1
  EXPECT_EQ(opll_chip.channels[0].block_fnum & 0xFF, 0xABu);
  reg(0x3F, 0x35);  // offset 15: channel 7
  EXPECT_EQ(opll_chip.inst_vol[6], 0x35);
  EXPECT_EQ(car(6).total_level, 5u * 8);
  reg(0x3F, 0x3A);  // same instrument, new volume: only the carrier level
  EXPECT_EQ(opll_chip.inst_vol[6], 0x35);
  EXPECT_EQ(car(6).total_level, 10u * 8);
  reg(0x40, 0x55);  // above 0x3F: ignored
  reg(0x0A, 0x55);
  EXPECT_EQ(opll_chip.inst_vol[6], 0x35);
}

TEST_F(Opll, UserInstrumentReachesOnlyItsChannels) {
  reg(0x31, 0x10);  // channel 2 plays instrument 1; channel 1 instrument 0
  const uint8_t fb2 = mod(1).feedback_shift;
  reg(0x03, 0x1D);  // carrier half sine, modulator half sine, feedback 5
  EXPECT_EQ(mod(0).feedback_shift, 13);
  EXPECT_EQ(mod(0).wave_offset, 1024u);
  EXPECT_EQ(car(0).wave_offset, 1024u);
  EXPECT_EQ(mod(1).feedback_shift, fb2);
  EXPECT_EQ(opll_chip.instruments[0][3], 0x1D);
}

TEST_F(Opll, KeyOnDumpsThenAttacksAndKeyBitsAreIndependent) {
  reg(0x30, 0x10);
  reg(0x10, 0x22);
  reg(0x20, 0x19);  // key on
  EXPECT_EQ(car(0).eg_state, OPLL_EG_DUMP);
  opll_chip.output_enable = 1;
  render(1);  // already at 255: attack at the first dump clock, phase restarted
  EXPECT_EQ(car(0).eg_state, OPLL_EG_ATTACK);
  render(2000);
  const uint8_t state = car(0).eg_state;
  EXPECT_NE(state, OPLL_EG_DUMP);
  reg(0x20, 0x19);  // keyed again while keyed: no restart
  EXPECT_EQ(car(0).eg_state, state);

  // Rhythm and melody key bits of one slot: released only when both are clear.
  reg(0x26, 0x10);
  reg(0x0E, 0x30);  // rhythm on, bass drum (both slots of channel 7)
  EXPECT_EQ(car(6).key_on, 3u);
  reg(0x26, 0x00);
  EXPECT_EQ(car(6).key_on, 2u);
  EXPECT_GT(car(6).eg_state, OPLL_EG_RELEASE);
  reg(0x0E, 0x20);
  EXPECT_EQ(car(6).key_on, 0u);
  EXPECT_EQ(car(6).eg_state, OPLL_EG_RELEASE);
}

TEST_F(Opll, RhythmModeTakesChannelsSevenToNineAndGivesThemBack) {
  reg(0x36, 0x20);
  reg(0x37, 0x30);
  reg(0x38, 0x40);  // instrument 4: modulator MUL 1
  ASSERT_EQ(mod(8).multiple, 2);
  reg(0x0E, 0x21);                        // rhythm on, hi-hat keyed
  EXPECT_EQ(mod(8).multiple, 10);         // instrument 18's tom-tom: MUL 5
  EXPECT_EQ(mod(7).total_level, 3u * 8);  // hi-hat volume from channel 8's instrument nibble
  EXPECT_EQ(mod(8).total_level, 4u * 8);  // tom-tom volume
  EXPECT_EQ(mod(7).eg_state, OPLL_EG_DUMP);
  reg(0x38, 0x75);  // in rhythm mode: tom-tom and cymbal volumes, no instrument change
  EXPECT_EQ(mod(8).total_level, 7u * 8);
  EXPECT_EQ(car(8).total_level, 5u * 8);
  EXPECT_EQ(opll_chip.inst_vol[8], 0x40);
  reg(0x0E, 0x00);  // off: their own instruments again, rhythm keys released
  EXPECT_EQ(mod(8).multiple, 2);
  EXPECT_EQ(mod(7).key_on, 0u);
  EXPECT_EQ(mod(7).eg_state, OPLL_EG_RELEASE);
}

TEST_F(Opll, OutputEnableGatesTheSamplesNotTheState) {
  reg(0x30, 0x10);
  reg(0x10, 0x22);
  reg(0x20, 0x19);
  opll_bus_write(3, 0);  // port 3 acts as port 2
  const std::vector<int32_t> quiet = render(500);
  EXPECT_TRUE(silent(quiet));
  EXPECT_NE(car(0).phase, 0u);
  opll_bus_write(3, 1);
  EXPECT_EQ(opll_chip.output_enable, 1);
  EXPECT_FALSE(silent(render(500)));
}

TEST_F(Opll, PercussiveToneDecaysAndMelodyModulatorNeverReleases) {
  reg(0x30, 0x30);  // instrument 3 (piano): percussive carrier
  reg(0x10, 0x22);
  reg(0x20, 0x19);
  opll_chip.output_enable = 1;
  render(4000);
  EXPECT_EQ(car(0).eg_type, 0);
  const int32_t sustain_level = car(0).eg_level;
  render(4000);
  EXPECT_GT(car(0).eg_level, sustain_level);  // decays in sustain at its release rate
  const int32_t mod_level = mod(0).eg_level;
  reg(0x20, 0x09);  // key off
  render(4000);
  EXPECT_EQ(mod(0).eg_level, mod_level);
  EXPECT_EQ(mod(0).eg_state, OPLL_EG_RELEASE);
}

// After key-off a sustained tone releases at its own rate unless SUS is on;
// a percussive tone at rate 7, with SUS at rate 5. Rates by the rate tables
// (block 0, no KSR): 7 steps a factor 4 faster than 5, release rate 9 another 4.
TEST_F(Opll, ReleaseRateByToneAndSus) {
  struct {
    bool sustained, sus;
    int samples;                             // from level 0 to silence: 255 x 2^shift / 0.5 per clock
  } rows[] = {{true, false, 255 * 16 * 2},   // its own release rate 9: shift 4
              {true, true, 255 * 256 * 2},   // rate 5: shift 8
              {false, false, 255 * 64 * 2},  // rate 7: shift 6
              {false, true, 255 * 256 * 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.sustained) + " sus " + std::to_string(r.sus));
    SetUp();
    opll_chip.output_enable = 1;
    reg(0x01, r.sustained ? 0x21 : 0x01);  // carrier: EG type, MUL 1
    reg(0x05, 0xF0);                       // carrier: AR 15, DR 0
    reg(0x07, 0x09);                       // carrier: SL 0, RR 9
    const uint32_t sus = r.sus ? 0x20 : 0;
    reg(0x20, 0x10 | sus);
    reg(0x10, 0x80);  // SUS counts from the next frequency change
    render(8);
    ASSERT_EQ(car(0).eg_state, OPLL_EG_SUSTAIN);
    ASSERT_LE(car(0).eg_level, 1);
    reg(0x20, sus);  // key off
    int n = 0;
    while (car(0).eg_state != OPLL_EG_OFF && n < 200000) {
      render(16);
      n += 16;
    }
    EXPECT_NEAR(n, r.samples, r.samples / 20);
  }
}

// The amplitude LFO swings a carrier with AM by 13 envelope steps (1/16 of a
// factor two each: 4.9 dB), one step every 64 samples; without AM it stays
// level. The peaks are taken over the 64 samples of each step.
TEST_F(Opll, AmplitudeLfoDepth) {
  for (bool am : {true, false}) {
    SCOPED_TRACE(am);
    SetUp();
    opll_chip.output_enable = 1;
    reg(0x04, 0x00);              // modulator: AR 0, never sounds
    reg(0x01, am ? 0xA1 : 0x21);  // carrier: AM, sustained, MUL 1
    reg(0x05, 0xF0);
    reg(0x07, 0x00);
    reg(0x10, 288 & 0xFF);  // fnum 288, block 6: 1,748 Hz
    reg(0x20, 0x10 | (6 << 1) | (288 >> 8));
    render(64);
    int lowest = 1 << 30, highest = 0;
    for (int w = 0; w < 13440 / 64; ++w) {
      const std::vector<int32_t> s = render(64);
      int peak = 0;
      for (int32_t v : s) peak = std::max(peak, std::abs(v));
      lowest = std::min(lowest, peak);
      highest = std::max(highest, peak);
    }
    EXPECT_NEAR(double(highest) / lowest, am ? 1.755 : 1.0, 0.03);
  }
}

// Rhythm mode: the tom-tom is a plain sine at its channel's pitch; the snare
// takes the noise generator; the hi-hat is gated by channel 9's carrier phase.
TEST_F(Opll, RhythmVoicesFromPhasesAndNoise) {
  auto rhythm_render = [&](uint32_t key, uint32_t ch9_fnum, uint32_t lfsr) {
    SetUp();
    opll_chip.output_enable = 1;
    reg(0x17, 0x20);
    reg(0x27, 0x05);  // channel 8: block 2, fnum 0x120
    reg(0x18, ch9_fnum);
    reg(0x28, 0x06);  // channel 9: block 3
    reg(0x37, 0x00);
    reg(0x38, 0x00);  // hi-hat, tom-tom at full volume
    reg(0x0E, 0x20 | key);
    opll_chip.noise_lfsr = lfsr;
    return render(20000);
  };
  // Tom-tom (bit 2): a sine at fnum 0x80, block 3, MUL 5 (instrument 18):
  // 0x80 x 49,716 x 2^2 / 2^18 x 5 = 485.5 Hz, from its zero crossings while
  // it sounds.
  const std::vector<int32_t> tom = rhythm_render(0x04, 0x80, 1);
  int crossings = 0, first = -1, last = -1;
  for (int i = 200; i < 4200; ++i)
    if ((tom[2 * i] < 0) != (tom[2 * i + 2] < 0)) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  ASSERT_GT(crossings, 20);
  EXPECT_NEAR((crossings - 1) / 2.0 / ((last - first) / 49716.0), 485.5, 3.0);

  // Snare (bit 3): another noise sequence, another sound.
  EXPECT_NE(rhythm_render(0x08, 0x80, 1), rhythm_render(0x08, 0x80, 0x2AAAAA));
  // Hi-hat (bit 0): channel 9's pitch changes it though it plays on channel 8.
  EXPECT_NE(rhythm_render(0x01, 0x80, 1), rhythm_render(0x01, 0xC3, 1));
}

// Skipping silent operators changes neither the samples nor the state: a
// silent chip, then a tune with keys coming and going, rendered both ways.
TEST_F(Opll, SilenceSkipMatchesThePlainPath) {
  std::vector<uint8_t> state[2];
  std::vector<int32_t> samples[2];
  for (int plain = 0; plain < 2; ++plain) {
    SetUp();
    opll_skip_silence = plain == 0;
    opll_chip.output_enable = 1;
    reg(0x0E, 0x00);
    render(3000);  // the whole chip silent: phases, LFOs and noise run alone
    for (int step = 0; step < 12; ++step) {
      const int ch = step % 3;
      reg(0x30 + ch, uint32_t((step + 1) << 4));
      reg(0x10 + ch, uint32_t(0x40 + 17 * step));
      reg(0x20 + ch, (step & 1) ? 0x05 : 0x15);  // keys on and off
      if (step == 6) reg(0x0E, 0x3F);
      if (step == 9) reg(0x0E, 0x20);
      const std::vector<int32_t> s = render(3000);
      samples[plain].insert(samples[plain].end(), s.begin(), s.end());
    }
    // Every key off until every operator has gone quiet, then a note again.
    reg(0x0E, 0x00);
    for (int ch = 0; ch < 9; ++ch) reg(0x20 + ch, 0x00);
    render(200000);
    if (plain == 0) {
      EXPECT_EQ(car(0).eg_state, OPLL_EG_OFF);
    }
    reg(0x20, 0x15);
    const std::vector<int32_t> s = render(3000);
    samples[plain].insert(samples[plain].end(), s.begin(), s.end());
    state[plain].resize(OPLL_SNAPSHOT_SIZE);
    opll_snapshot_write(state[plain].data());
  }
  opll_skip_silence = true;
  EXPECT_EQ(samples[0], samples[1]);
  EXPECT_EQ(state[0], state[1]);
  EXPECT_FALSE(silent(samples[0]));
}

TEST_F(Opll, SnapshotRoundTripAndHostileBlocks) {
  reg(0x30, 0x10);
  reg(0x10, 0x22);
  reg(0x20, 0x19);
  reg(0x0E, 0x3F);
  opll_chip.output_enable = 1;
  render(777);
  std::vector<uint8_t> a(OPLL_SNAPSHOT_SIZE), b(OPLL_SNAPSHOT_SIZE);
  ASSERT_EQ(opll_snapshot_write(a.data()), OPLL_SNAPSHOT_SIZE);
  opll_chip = {};
  ASSERT_EQ(opll_snapshot_read(a.data()), OPLL_SNAPSHOT_SIZE);
  opll_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  // The layout: instruments at 1716, fnum_table at 1868, address at 5964.
  EXPECT_EQ(a[1716], opll_chip.instruments[0][0]);
  EXPECT_EQ(a[1868 + 4], 0x00);
  EXPECT_EQ(a[1868 + 5], 0x10);  // fnum_table[1] = 4096
  EXPECT_EQ(a[5965], 1);

  // Any bytes read as a state render without reaching past a table or hanging.
  uint32_t x = 12345;
  for (int round = 0; round < 20; ++round) {
    for (uint8_t& v : a) {
      x = x * 1103515245u + 12345u;
      v = uint8_t(x >> 16);
    }
    opll_snapshot_read(a.data());
    render(64);
    for (uint32_t r = 0; r < 0x40; ++r) reg(r, x >> (r & 7));
    render(64);
  }
}

// A silent chip is rendered a whole block at once; the samples one by one
// are the reference. Every channel is set to the user instrument with vibrato
// on both operators, at its own block and F-number, with no key on; blocks of
// many lengths (across vibrato steps, noise and envelope clocks, from two
// starting points) give the same samples and the same state.
TEST_F(Opll, SilentBlockMatchesTheSamplesOneByOne) {
  opll_chip.output_enable = 1;
  for (uint32_t r : {0x00u, 0x01u}) reg(r, 0x43);  // vibrato, multiple 3
  for (uint32_t ch = 0; ch < 9; ++ch) {
    reg(0x30 + ch, 0x00);
    reg(0x10 + ch, 0x23 + 0x35 * ch);
    reg(0x20 + ch, ((ch & 7) << 1) | (ch >> 3));
  }
  render(777);
  std::vector<uint8_t> silence(OPLL_SNAPSHOT_SIZE);
  opll_snapshot_write(silence.data());

  for (int n : {1, 13, 830, 4096, 65536}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> state[2];
    std::vector<int32_t> samples[2];
    for (int plain = 0; plain < 2; ++plain) {
      opll_snapshot_read(silence.data());
      opll_skip_silence = plain == 0;
      samples[plain] = render(n);
      samples[plain] = render(n);  // from a vibrato phase the first block moved
      state[plain].resize(OPLL_SNAPSHOT_SIZE);
      opll_snapshot_write(state[plain].data());
    }
    opll_skip_silence = true;
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_EQ(state[0], state[1]);
    EXPECT_TRUE(silent(samples[0]));
  }
}

}  // namespace
