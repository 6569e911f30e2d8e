// The PSG against its own state and against step positions in a buffer that
// holds one output sample per PSG step (240 mclk).
#include <memory>
#include <vector>

#include "audio/sound_fixture.h"

using namespace sound_test;

namespace {

class Psg : public Sound {
 protected:
  void SetUp() override {
    boot(MODEL_MD);
    grid = bbuf_create();
    bbuf_set_clock_ratio(grid, 240, 1);
    bbuf_clear(grid);
    grid->offset = 0;
    sn_state.left_buf = grid;
    sn_state.right_buf = nullptr;
  }
  void TearDown() override {
    sn_detach();
    bbuf_free(grid);
    Sound::TearDown();
  }
  // The fast step entered at PSG step k (a whole step: fraction 0).
  int32_t step_at(int k) const { return grid->samples[k + 7] / 32768; }
  static void write(std::initializer_list<uint8_t> bytes, uint32_t t = 0) {
    for (uint8_t b : bytes) sn_port_byte(b, t);
  }
  bbuf* grid = nullptr;
};

TEST_F(Psg, LatchAndDataBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    int reg;
    int32_t value;
  } cases[] = {
      {{0x85}, 0, 0x005},              // low bits of tone 0
      {{0x85, 0x3F}, 0, 0x3F5},        // then bits 4-9 from the data byte
      {{0xA2, 0x3F, 0x2A}, 2, 0x2A2},  // a second data byte replaces the high bits again
      {{0xC0, 0x00}, 4, 1},            // a period of 0 is stored as 1
      {{0x9F, 0x03}, 1, 3},            // a data byte after a volume latch: the volume
      {{0xF0}, 7, 0},
      {{0xE5, 0x0F}, 6, 0xF},  // noise control takes the low four bits of either byte
  };
  for (const Case& c : cases) {
    sn_restart();
    for (uint8_t b : c.bytes) sn_port_byte(b, 0);
    EXPECT_EQ(sn_state.regs[c.reg], c.value) << "register " << c.reg;
  }
}

TEST_F(Psg, NoiseControlWritesRestartTheShiftRegister) {
  write({0xE4});  // white, rate 16
  sn_state.lfsr = 0x1234;
  write({0x01});  // a data byte reaches the latched noise register too
  EXPECT_EQ(sn_state.lfsr, 0x8000);
  EXPECT_EQ(sn_state.noise_period, 32);
  write({0xE7});
  EXPECT_EQ(sn_state.noise_period, 128);
}

TEST_F(Psg, ToneEdgesAlternateEveryPeriodAndPeriodOneHoldsHigh) {
  write({0x9F, 0x8A, 0x00, 0x90});  // tone 0: period 10, volume 0
  sn_port_byte(0xBF, 12000);        // catch up past the edges at 0, 2400, ..., 9600
  const int32_t amp = sn_state.amp[0][0];
  EXPECT_EQ(amp, 150 * 1516 / 100);
  EXPECT_EQ(step_at(0), -amp);  // the first edge turns the level negative
  EXPECT_EQ(step_at(10), 2 * amp);
  EXPECT_EQ(step_at(20), -2 * amp);
  EXPECT_EQ(step_at(5), 0);

  write({0x81, 0x00}, 12000);  // period 1: a constant level
  sn_port_byte(0xBF, 30000);
  EXPECT_EQ(sn_state.polarity[0], 1);
  EXPECT_EQ(sn_state.last_out[0][0], amp);
}

TEST_F(Psg, VolumeChangesEnterAtTheNextStepBoundary) {
  sn_port_byte(0x90, 1000);  // tone 0 (period 1, high) to full volume; grid to 1200
  EXPECT_EQ(sn_state.psg_clock, 1200u);
  EXPECT_EQ(step_at(5), 0);
  sn_port_byte(0xBF, 5000);  // the next catch-up enters it at 1200
  EXPECT_EQ(step_at(5), 2274);
}

TEST_F(Psg, NoiseShiftsOnEverySecondEdgeWithTheTapsOfTheModel) {
  struct Case {
    int standard;
    int32_t before, after;
  } cases[] = {
      {1, 0x0001, 0x8000}, {1, 0x0009, 0x0004}, {1, 0x0008, 0x8004},  // bits 0 and 3 into bit 15
      {0, 0x0002, 0x4001}, {0, 0x0006, 0x0003}, {0, 0x0001, 0x0000},  // bits 1 and 2 into bit 14
  };
  for (const Case& c : cases) {
    sn_attach(grid, nullptr, c.standard);
    sn_restart();
    write({0xE4});  // white noise, 16 steps: edges at 0, 3840, ...
    sn_state.lfsr = c.before;
    sn_port_byte(0xFF, 3841);
    EXPECT_EQ(sn_state.lfsr, c.after) << std::hex << c.before << " standard " << c.standard;
  }
}

TEST_F(Psg, WhiteNoiseRepeatsAfter57337ShiftsAndPeriodicAfter16) {
  sn_detach();
  for (uint8_t control : {0xE4, 0xE0}) {
    sn_restart();
    write({control});
    int ones = 0, shifts = 0;
    uint32_t t = 1;
    do {
      t += 2 * 16 * SN_STEP_MCLK;
      sn_port_byte(0xFF, t);
      ones += sn_state.lfsr & 1;
      ++shifts;
      if (t > 1u << 30) {
        sn_frame_close(t - 1);
        t = 1;
      }
    } while (sn_state.lfsr != 0x8000 && shifts < 70000);
    EXPECT_EQ(shifts, control == 0xE4 ? 57337 : 16);
    if (control == 0xE0) {
      EXPECT_EQ(ones, 1);  // periodic: one 1 in 16 shifts
    }
  }
}

TEST_F(Psg, NoiseRateThreeFollowsToneTwo) {
  write({0xDF, 0xC5, 0xE7});  // tone 2 period 5 (1200 mclk), noise follows it
  sn_port_byte(0xFF, 4 * 1200 + 1);
  EXPECT_EQ(sn_state.edge_time[3], sn_state.edge_time[2]);
  EXPECT_EQ(sn_state.edge_time[3], 5 * 1200);
  EXPECT_EQ(sn_state.lfsr, 0x8000 >> 2);  // five edges, shifts on the 2nd and 4th
}

TEST_F(Psg, GameGearStereoChoosesSides) {
  sn_set_stereo_mix(0x0F, 150, 0, 1);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(sn_state.side_level[ch][0], 0);
    EXPECT_EQ(sn_state.side_level[ch][1], 150);
  }
  EXPECT_EQ(sn_state.side_level[3][1], 300);  // the noise boost doubles it
  sn_set_stereo_mix(0xF0, 150, 0, 1);
  EXPECT_EQ(sn_state.side_level[1][0], 150);
  EXPECT_EQ(sn_state.side_level[1][1], 0);
  write({0xFF, 0xF0});
  EXPECT_EQ(sn_state.amp[3][0], 4548);
}

TEST_F(Psg, FrameCloseRebasesEveryTime) {
  write({0x8F, 0x3F, 0xA1, 0x00});  // tone 0 period 1023, tone 1 period 1
  sn_frame_close(896040);
  EXPECT_LT(sn_state.psg_clock, 240u);
  EXPECT_GE(sn_state.edge_time[0], 0);
  EXPECT_LT(sn_state.edge_time[0], 1023 * 240);
  EXPECT_LT(sn_state.edge_time[1], 240);
}

TEST_F(Psg, SavedBlockRoundTripsAndBadFieldsCannotStallIt) {
  write({0x8F, 0x12, 0xE6, 0x97}, 5000);
  sn_port_byte(0xBF, 9000);
  uint8_t a[SN_SNAPSHOT_SIZE], b[SN_SNAPSHOT_SIZE];
  EXPECT_EQ(sn_snapshot_write(a), SN_SNAPSHOT_SIZE);
  sn_restart();
  EXPECT_EQ(sn_snapshot_read(a), SN_SNAPSHOT_SIZE);
  sn_snapshot_write(b);
  EXPECT_EQ(std::vector<uint8_t>(a, a + sizeof a), std::vector<uint8_t>(b, b + sizeof b));

  std::fill(a + 40, a + 100, 0);  // zero periods, noise period, latch, edge times
  a[72] = 0xFF;                   // latch 255
  std::fill(a + 84, a + 88, 0x80);
  sn_snapshot_read(a);
  EXPECT_EQ(sn_state.latch_reg, 7);
  EXPECT_EQ(sn_state.regs[0], 1);
  EXPECT_EQ(sn_state.noise_period, 16);
  sn_port_byte(0xFF, 800000);  // completes
  EXPECT_GE(sn_state.psg_clock, 800000u);
  EXPECT_LT(sn_state.psg_clock, 800240u);
}

}  // namespace

namespace {

// A silent channel's edges are counted rather than walked: it keeps the same
// phase as an audible twin with the same period.
TEST_F(Psg, SilentChannelsKeepTheirPhase) {
  for (uint8_t period : {10, 1, 3}) {
    sn_restart();
    write({uint8_t(0x80 | period), 0x00, uint8_t(0xA0 | period), 0x00, 0x90, 0xBF});  // tone 0 audible, 1 silent
    uint32_t t = 0;
    for (uint32_t dt : {1000u, 7u, 24000u, 240u, 99999u, 3u}) {
      t += dt;
      sn_port_byte(0xBF, t);
      EXPECT_EQ(sn_state.polarity[1], sn_state.polarity[0]) << "period " << int(period) << " at " << t;
      EXPECT_EQ(sn_state.edge_time[1], sn_state.edge_time[0]);
    }
  }
}

}  // namespace

namespace {

// A reset puts the Game Gear's stereo register back to all channels on both
// sides; the PSG's mix follows it, as a state taken after the reset restores it.
TEST_F(Psg, AResetSoundsEveryChannelOnBothSidesAgain) {
  boot(MODEL_GG);
  sn_set_stereo_mix(0x0F, user_settings.psg_gain, 0, user_settings.psg_noise_boost);  // a game's port 6 write
  ASSERT_EQ(sn_state.side_level[0][0], 0);
  restart();
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(sn_state.side_level[ch][0], sn_state.side_level[ch][1]) << "channel " << ch;
    EXPECT_GT(sn_state.side_level[ch][0], 0) << "channel " << ch;
  }
}

}  // namespace
