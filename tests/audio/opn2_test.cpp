// The YM2612 through its ports and its render hook.
#include <cmath>
#include <string>
#include <vector>

#include "audio/opn2_tables.h"
#include "audio/sound_fixture.h"

using namespace sound_test;

namespace {

class Opn2 : public Sound {
 protected:
  void SetUp() override { boot(MODEL_MD); }
  void TearDown() override {
    opn2_set_dac_precision(14);
    Sound::TearDown();
  }
  static void reg(uint32_t address, uint8_t value) {
    opn2_bus_write(address & 0x100 ? 2 : 0, uint8_t(address));
    opn2_bus_write(address & 0x100 ? 3 : 1, value);
  }
  static std::vector<int32_t> render(int n) {
    std::vector<int32_t> out(2 * size_t(n));
    opn2_render_block(out.data(), n);
    opn2_flush();
    return out;
  }
  // Channel 1 as one sine: algorithm 7, operator 4 alone at full level with
  // an instant attack, the others silent (TL 127).
  static void sine_voice(uint32_t block, uint32_t fnum) {
    reg(0xB0, 0x07);
    for (uint32_t op : {0x40, 0x44, 0x48}) reg(op, 0x7F);
    reg(0x4C, 0x00);
    reg(0x5C, 0x1F);  // AR 31
    reg(0x3C, 0x01);  // MUL 1
    reg(0xA4, uint8_t(block << 3 | fnum >> 8));
    reg(0xA0, uint8_t(fnum));
    reg(0x28, 0x80);
  }
  static opn2_slot& slot(int ch, int s) { return opn2_chip.channels[ch].slots[s]; }
};

TEST_F(Opn2, TablesHoldThePublishedValues) {
  EXPECT_EQ(opn2_sin_table[0], 4274);
  EXPECT_EQ(opn2_sin_table[511], 4274);
  EXPECT_EQ(opn2_sin_table[255], 0);
  EXPECT_EQ(opn2_sin_table[256], 0);
  EXPECT_EQ(opn2_sin_table[512], 4275);
  EXPECT_EQ(opn2_sin_table[1023], 4275);
  EXPECT_EQ(opn2_tl_table[0], 8168);
  EXPECT_EQ(opn2_tl_table[1], -8168);
  EXPECT_EQ(opn2_tl_table[512], 8168 >> 1);
  EXPECT_EQ(*std::max_element(opn2_tl_table, opn2_tl_table + OPN2_TL_ENTRIES), 8168);
  EXPECT_EQ(opn2_chip.detune_table[3][31], 22);
  EXPECT_EQ(opn2_chip.detune_table[7][31], -22);
  EXPECT_EQ(opn2_chip.detune_table[5][4], -1);
  EXPECT_EQ(opn2_chip.detune_table[4][31], 0);
  // Deepest vibrato on a full fnum: a rising quarter, a falling quarter, negated.
  const int32_t* pm = opn2_pm_table[127][7];
  EXPECT_EQ(pm[7], 1 + 3 + 6 + 12 + 24 + 48 + 96);
  EXPECT_EQ(pm[8], pm[7]);
  EXPECT_EQ(pm[15], pm[0]);
  EXPECT_EQ(pm[23], -pm[7]);
  EXPECT_EQ(opn2_rate_shift[40], 9);
  EXPECT_EQ(opn2_rate_select[43], 24);
  EXPECT_EQ(opn2_rate_select[91], 120);
  EXPECT_EQ(opn2_rate_select[33], OPN2_SELECT_NONE);
}

TEST_F(Opn2, ASineVoiceSoundsAtItsPitch) {
  sine_voice(4, 1083);  // 1083 x 8 x 53,267 / 2^20 = 440.1 Hz
  const int n = 53267;
  std::vector<int32_t> out = render(n);
  int rises = 0, peak = 0;
  for (int i = 1; i < n; ++i) {
    if (out[2 * i - 2] < 0 && out[2 * i] >= 0) ++rises;
    peak = std::max(peak, out[2 * i]);
    EXPECT_EQ(out[2 * i], out[2 * i + 1]);  // both sides on after the reset
  }
  EXPECT_NEAR(rises, 440, 1);
  EXPECT_EQ(peak, 8168);
}

TEST_F(Opn2, PortsLatchAnAddressAndEitherDataPortWritesIt) {
  opn2_bus_write(0, 0x28);
  opn2_bus_write(3, 0xF1);  // bank 0 register 0x28 still: key on channel 2
  for (int s = 0; s < 4; ++s) EXPECT_EQ(slot(1, s).key_on, 1);
  EXPECT_EQ(slot(4, 0).key_on, 0);
  opn2_bus_write(2, 0x28);  // bank 1 0x128: nothing
  opn2_bus_write(1, 0x00);
  EXPECT_EQ(slot(1, 0).key_on, 1);
  reg(0x28, 0xF6);  // channel index 6: 2 + 4 = channel 6... index 3 is ignored
  EXPECT_EQ(slot(5, 3).key_on, 1);
  reg(0x28, 0xF3);
  EXPECT_EQ(slot(2, 0).key_on, 0);
}

TEST_F(Opn2, DacTakesChannelSix) {
  struct Case {
    uint8_t value;
    int32_t level;
  } cases[] = {{0x00, -8192}, {0x80, 0}, {0xFF, 8128}};
  for (const Case& c : cases) {
    reg(0x2A, c.value);
    EXPECT_EQ(opn2_chip.dac_level, c.level);
  }
  reg(0x2A, 0x00);
  reg(0x2B, 0x80);
  std::vector<int32_t> out = render(2);
  EXPECT_EQ(out[0], -8192);
  EXPECT_EQ(out[3], -8192);
  reg(0x1B6, 0x40);  // channel 6 on the right only
  out = render(1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -8192);
}

// Overflow counts of the timers over a render, by the period register.
TEST_F(Opn2, TimerPeriods) {
  struct Case {
    uint32_t reg_hi, reg_lo;
    uint8_t hi, lo, mode;
    int samples, calls, overflows;
  } cases[] = {
      {0x24, 0x25, 0xFF, 0x03, 0x05, 10, 10, 10},             // TA 1023: every sample
      {0x24, 0x25, 0x00, 0x00, 0x05, 2048, 2048, 2},          // TA 0: every 1024
      {0x26, 0x26, 0x00, 0x00, 0x0A, 4096 * 2, 4096 * 2, 2},  // TB 0: every 4096
      {0x26, 0x26, 0xFF, 0xFF, 0x0A, 160, 160, 10},           // TB 255: every 16
  };
  for (const Case& c : cases) {
    restart();
    reg(c.reg_hi, c.hi);
    reg(c.reg_lo, c.lo);
    reg(0x27, c.mode);
    int overflows = 0;
    for (int i = 0; i < c.calls; ++i) {
      render(c.samples / c.calls);
      if (opn2_status()) {
        ++overflows;
        reg(0x27, uint8_t(c.mode | 0x30));  // clear the flags, keep running
      }
    }
    EXPECT_EQ(overflows, c.overflows) << "register " << std::hex << c.reg_hi;
  }
}

TEST_F(Opn2, TimerAStartsOnARisingRunBitAndReloadsWithoutItsFlag) {
  reg(0x24, 0xFE);
  reg(0x25, 0x00);  // TA 1016: 8 samples
  reg(0x27, 0x01);  // running, flag not enabled
  render(5);
  reg(0x27, 0x01);  // still running: no restart
  render(3);
  EXPECT_EQ(opn2_status(), 0);
  EXPECT_EQ(opn2_chip.timer_a_count, 8);  // it overflowed and reloaded
  render(5);
  reg(0x27, 0x00);
  reg(0x27, 0x05);  // a fresh start: 8 more samples to the flag
  render(7);
  EXPECT_EQ(opn2_status(), 0);
  render(1);
  EXPECT_EQ(opn2_status(), 1);
}

TEST_F(Opn2, CsmKeysChannelThreeForOneSample) {
  reg(0x24, 0xFF);
  reg(0x25, 0x03);  // TA 1023
  reg(0x52, 0x1F);  // channel 3 operator 1: instant attack
  reg(0x27, 0x81);  // CSM, timer A running, no flag
  render(1);
  EXPECT_EQ(opn2_chip.csm_key, 1);
  EXPECT_GT(slot(2, 0).eg_state, OPN2_EG_RELEASE);
  EXPECT_EQ(slot(2, 0).key_on, 0);
  reg(0x27, 0x80);  // timer stopped: the next sample releases
  render(1);
  EXPECT_EQ(opn2_chip.csm_key, 0);
  EXPECT_LE(slot(2, 0).eg_state, OPN2_EG_RELEASE);
  EXPECT_EQ(opn2_status(), 0);
}

TEST_F(Opn2, KeyOnAndOffShapes) {
  opn2_slot& op = slot(0, 0);
  reg(0x50, 0x1F);  // AR 31 + ksr: instant
  reg(0x28, 0x10);
  EXPECT_EQ(op.eg_level, 0);
  EXPECT_EQ(op.eg_state, OPN2_EG_SUSTAIN);  // SL 0
  reg(0x28, 0x00);
  EXPECT_EQ(op.eg_state, OPN2_EG_RELEASE);

  reg(0x50, 0x01);  // slow attack from a level already 0: no attack
  op.eg_level = 0;
  reg(0x80, 0xF0);  // SL 15
  EXPECT_EQ(op.sustain_level, 992u);
  reg(0x28, 0x10);
  EXPECT_EQ(op.eg_state, OPN2_EG_DECAY);

  // SSG-EG with the inversion active: key off mirrors the level, and a level
  // at or past 512 ends the note.
  reg(0x90, 0x0C);
  op.ssg_invert = 0;
  op.eg_level = 100;
  reg(0x28, 0x00);
  EXPECT_EQ(op.eg_level, 412);
  EXPECT_EQ(op.eg_state, OPN2_EG_RELEASE);
  reg(0x28, 0x10);
  op.eg_level = 0;
  reg(0x28, 0x00);
  EXPECT_EQ(op.eg_level, 1023);
  EXPECT_EQ(op.eg_state, OPN2_EG_OFF);
}

TEST_F(Opn2, AttackFromSilenceByOneIncrement) {
  opn2_slot& op = slot(0, 0);
  reg(0x50, 0x01);  // AR 1: rate 34, shift 11, select 0
  reg(0x28, 0x10);
  ASSERT_EQ(op.eg_state, OPN2_EG_ATTACK);
  opn2_chip.eg_counter = 2047;  // the next clock, 2048, is a multiple of 2^11
  opn2_chip.eg_divider = 2;
  render(1);
  EXPECT_EQ(op.eg_level, 1023 - 64);  // step row 0 at (2048 >> 11) & 7 = 1: inc 1
}

TEST_F(Opn2, AmWithTheLfoOffAttenuatesBy126) {
  sine_voice(4, 1083);
  reg(0x6C, 0x80);  // AM on for operator 4
  reg(0xB4, 0xF0);  // AMS 3, both sides
  render(4);
  EXPECT_EQ(opn2_chip.lfo_am, 126u);
  std::vector<int32_t> out = render(2000);
  int peak = 0;
  for (size_t i = 0; i < out.size(); i += 2) peak = std::max(peak, out[i]);
  // 126 envelope steps lower: 2^(-126 x 4 / 256) of full level, about 0.255.
  EXPECT_NEAR(peak, 8168 * std::pow(2.0, -126 * 4 / 256.0), 40);
}

TEST_F(Opn2, LfoTriangleAndPmSteps) {
  reg(0x22, 0x0F);  // period 5 samples
  for (int s = 0; s < 5 * 128; ++s) {
    render(1);
    if (opn2_chip.lfo_step == 63 || opn2_chip.lfo_step == 64) {
      EXPECT_EQ(opn2_chip.lfo_am, 0u);
    }
    EXPECT_EQ(opn2_chip.lfo_pm, uint32_t(opn2_chip.lfo_step >> 2));
  }
  EXPECT_EQ(opn2_chip.lfo_step, 0);
  EXPECT_EQ(opn2_chip.lfo_am, 126u);
}

TEST_F(Opn2, AlgorithmSevenClipsFourFullSines) {
  reg(0xB0, 0x07);
  for (uint32_t s : {0x40, 0x44, 0x48, 0x4C}) reg(s, 0x00);
  for (uint32_t s : {0x50, 0x54, 0x58, 0x5C}) reg(s, 0x1F);
  for (uint32_t s : {0x30, 0x34, 0x38, 0x3C}) reg(s, 0x01);
  reg(0xA4, 0x22);
  reg(0xA0, 0x00);
  reg(0x28, 0xF0);
  std::vector<int32_t> out = render(400);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 8192);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -8192);
}

TEST_F(Opn2, FeedbackZeroFeedsNothing) {
  sine_voice(4, 1083);
  reg(0xB0, 0x00);  // algorithm 0, feedback 0: operator 1 alone modulates
  opn2_chip.channels[0].op1_history[0] = 5000;
  opn2_chip.channels[0].op1_history[1] = 7000;
  render(1);
  EXPECT_EQ(opn2_chip.channels[0].op1_history[1], 0);  // operator 1 is silent (TL 127)
  reg(0x40, 0x00);
  reg(0x50, 0x1F);
  reg(0x28, 0x10);
  opn2_chip.channels[0].op1_history[0] = opn2_chip.channels[0].op1_history[1] = 0;
  opn2_chip.channels[0].slots[0].phase = 256 << 10;  // the sine's peak
  opn2_chip.channels[0].slots[0].phase_step = 0;
  render(1);
  EXPECT_EQ(opn2_chip.channels[0].op1_history[1], 8168);
  render(1);  // history 0 + 8168, fed back with shift 0 (feedback 0): nothing moves
  EXPECT_EQ(opn2_chip.channels[0].op1_history[1], 8168);
}

TEST_F(Opn2, PrecisionMaskAndPanning) {
  sine_voice(4, 1083);
  opn2_set_dac_precision(9);
  reg(0xB4, 0x80);  // left only
  std::vector<int32_t> out = render(500);
  bool moved = false;
  for (size_t i = 0; i < out.size(); i += 2) {
    EXPECT_EQ(out[i] % 32, 0);
    EXPECT_EQ(out[i + 1], 0);
    moved |= out[i] != 0;
  }
  EXPECT_TRUE(moved);
}

TEST_F(Opn2, NegativeDetuneWrapsWithin17Bits) {
  opn2_slot& op = slot(0, 0);
  reg(0x30, 0x71);  // DT 7, MUL 1
  reg(0xA4, 0x00);
  reg(0xA0, 0x80);  // block 0, fnum 128: freq_base 64, key code 1
  opn2_chip.channels[0].freq_base = 0;
  opn2_chip.channels[0].key_code = 31;  // detune -22
  render(1);
  EXPECT_EQ(op.phase_step, int32_t(((1 << 17) - 22) * 2 >> 1));
}

TEST_F(Opn2, SsgRepeatRestartsTheAttackAndHoldInverts) {
  opn2_slot& op = slot(0, 0);
  reg(0x50, 0x10);
  reg(0x90, 0x08);
  reg(0x28, 0x10);
  op.eg_state = OPN2_EG_DECAY;
  op.eg_level = 600;
  op.phase = 12345;
  render(1);
  EXPECT_EQ(op.eg_state, OPN2_EG_ATTACK);
  EXPECT_EQ(op.phase, uint32_t(op.phase_step));  // reset to 0, then advanced one step

  reg(0x90, 0x0B);  // hold, alternate
  op.eg_state = OPN2_EG_DECAY;
  op.eg_level = 600;
  render(1);
  EXPECT_EQ(op.ssg_invert, 4);
  EXPECT_EQ(op.eg_state, OPN2_EG_DECAY);
  EXPECT_EQ(op.eg_out, uint32_t((-512 - 600) & 0x3FF) + op.total_level);
}

TEST_F(Opn2, SaveSubBlockRoundTripsAndMasksItsIndexes) {
  sine_voice(4, 1083);
  reg(0x22, 0x0A);
  reg(0x27, 0x15);
  render(300);
  std::vector<uint8_t> a(OPN2_SNAPSHOT_SIZE, 0xEE), b(OPN2_SNAPSHOT_SIZE, 0x11);
  EXPECT_EQ(opn2_snapshot_write(a.data()), OPN2_SNAPSHOT_SIZE);
  std::vector<int32_t> straight = render(200);
  restart();
  EXPECT_EQ(opn2_snapshot_read(a.data()), OPN2_SNAPSHOT_SIZE);
  opn2_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(render(200), straight);

  for (size_t i = 0; i < OPN2_RECORD_SIZE; ++i) a[i] = uint8_t(0xFF - i);  // garbage in every field
  std::fill(a.begin() + OPN2_RECORD_SIZE, a.end(), 0xFF);
  opn2_snapshot_read(a.data());
  for (const opn2_channel& ch : opn2_chip.channels) {
    EXPECT_LT(ch.algorithm, 8);
    for (const opn2_slot& op : ch.slots) {
      EXPECT_LT(op.detune_row, 8);
      EXPECT_LE(op.eg_state, OPN2_EG_ATTACK);
      EXPECT_LE(op.attack_select, OPN2_SELECT_NONE);
    }
  }
  render(2000);  // runs without leaving its tables
}

}  // namespace

namespace {

// The channel-by-channel render against the sample-by-sample one, over voices
// that use every algorithm, feedback, AM, vibrato, SSG-EG, channel 3's special
// mode and the DAC, keyed on and off between blocks of many sizes.
TEST_F(Opn2, ChannelByChannelRenderMatchesSampleBySample) {
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 7; ++round) {
    restart();
    reg(0x22, uint8_t(round & 1 || round == 6 ? 0x08 | rnd(8) : 0));
    reg(0x27, uint8_t(round == 4 || round == 6 ? 0x40 : 0x00));  // channel 3 special mode, last with vibrato
    for (uint32_t bank : {0x000u, 0x100u})
      for (uint32_t c = 0; c < 3; ++c) {
        reg(bank | (0xB0 + c), uint8_t(rnd(64)));
        reg(bank | (0xB4 + c), uint8_t(0xC0 | rnd(64)));
        for (uint32_t r = 0x30; r < 0xA0; r += 0x10)
          for (uint32_t s = 0; s < 4; ++s) {
            uint8_t v = uint8_t(rnd(256));
            if (r == 0x40) v &= 0x3F;                                  // mostly audible
            if (r == 0x90) v = uint8_t(rnd(4) == 0 ? 8 | rnd(8) : 0);  // some SSG-EG
            reg(bank | (r + 4 * s + c), v);
          }
        reg(bank | (0xA4 + c), uint8_t(rnd(64)));
        reg(bank | (0xA0 + c), uint8_t(rnd(256)));
      }
    for (uint32_t k = 0; k < 3; ++k) {
      reg(0xAC + k, uint8_t(rnd(64)));
      reg(0xA8 + k, uint8_t(rnd(256)));
    }
    if (round == 5) {
      reg(0x2B, 0x80);
      reg(0x2A, 0x33);
    }
    std::vector<uint8_t> start(OPN2_SNAPSHOT_SIZE);
    opn2_snapshot_write(start.data());

    std::vector<int32_t> fast, plain;
    std::vector<uint8_t> end_fast(OPN2_SNAPSHOT_SIZE), end_plain(OPN2_SNAPSHOT_SIZE);
    for (int pass = 0; pass < 2; ++pass) {
      uint32_t keys = seed;
      opn2_snapshot_read(start.data());
      std::vector<int32_t>& out = pass ? plain : fast;
      for (int block = 0; block < 40; ++block) {
        const int n = int((keys >> 8) % 300) + 1;
        keys = keys * 69069u + 1;
        std::vector<int32_t> part(2 * size_t(n));
        if (pass) opn2_render_block_plain(part.data(), n);
        else opn2_render_block(part.data(), n);
        opn2_flush();
        out.insert(out.end(), part.begin(), part.end());
        const uint32_t ch = keys % 7;
        if (ch != 3) reg(0x28, uint8_t(((keys >> 4) & 0xF0) | ch));
      }
      opn2_snapshot_write(pass ? end_plain.data() : end_fast.data());
    }
    EXPECT_EQ(fast, plain) << "round " << round;
    EXPECT_EQ(end_fast, end_plain) << "round " << round;
    EXPECT_TRUE(std::any_of(fast.begin(), fast.end(), [](int32_t v) { return v != 0; }));
  }
}

}  // namespace

namespace {

// A sample loop's DAC writes between requests of zero to three samples: the
// noted requests, rendered later in one piece, give the samples rendered one
// request at a time.
TEST_F(Opn2, NotedDacRequestsRenderAsTheyWouldHaveAtOnce) {
  sine_voice(4, 1083);
  reg(0xB4, 0xC7);  // vibrato on channel 1 too
  reg(0x22, 0x0D);
  reg(0x24, 0xFF);
  reg(0x27, 0x15);  // timer A running, flag on: the status must stay exact
  reg(0x2B, 0x80);
  std::vector<uint8_t> start(OPN2_SNAPSHOT_SIZE);
  opn2_snapshot_write(start.data());
  std::vector<int32_t> outs[2];
  std::vector<uint8_t> status[2];
  for (int pass = 0; pass < 2; ++pass) {
    opn2_snapshot_read(start.data());
    std::vector<int32_t>& buffer = outs[pass];
    buffer.assign(2 * 3000, 0);
    int32_t* at = buffer.data();
    uint32_t seed = 99;
    while (at < buffer.data() + 2 * 2990) {
      seed = seed * 69069u + 1;
      const int n = int(seed >> 30);
      if (pass) opn2_render_block_plain(at, n);
      else opn2_render_block(at, n);
      at += 2 * n;
      status[pass].push_back(opn2_status());
      if ((seed >> 8) % 64 == 0) reg(0x27, 0x15);  // a flag reset: a write that is not the DAC's
      opn2_bus_write(0, 0x2A);
      opn2_bus_write(1, uint8_t(seed >> 12));
    }
    opn2_flush();
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_EQ(status[0], status[1]);
}

}  // namespace

namespace {

// Each algorithm's connections, heard: operators x and everything x feeds on
// its way to the output sound; adding an operator m changes that sound exactly
// when m feeds one of them or is a carrier itself.
TEST_F(Opn2, AlgorithmsConnectTheirOperators) {
  // Destinations of operators 1-4 by algorithm: bit k = operator k, bit 0 = output.
  static constexpr uint8_t feeds[8][5] = {
      {0, 1 << 2, 1 << 3, 1 << 4, 1}, {0, 1 << 3, 1 << 3, 1 << 4, 1},
      {0, 1 << 4, 1 << 3, 1 << 4, 1}, {0, 1 << 2, 1 << 4, 1 << 4, 1},
      {0, 1 << 2, 1, 1 << 4, 1},      {0, 1 << 2 | 1 << 3 | 1 << 4, 1, 1, 1},
      {0, 1 << 2, 1, 1, 1},           {0, 1, 1, 1, 1},
  };
  static constexpr uint32_t reg_offset[5] = {0, 0x0, 0x8, 0x4, 0xC};  // operator k's register offset
  auto sound = [](int alg, unsigned audible) {
    restart();
    reg(0xB0, uint8_t(alg));  // feedback 0
    for (int k = 1; k <= 4; ++k) {
      reg(0x30 + reg_offset[k], uint8_t(k));  // MUL k: four different frequencies
      reg(0x40 + reg_offset[k], (audible >> k) & 1 ? 0x00 : 0x7F);
      reg(0x50 + reg_offset[k], 0x1F);
    }
    reg(0xA4, 0x22);
    reg(0xA0, 0x69);
    reg(0x28, 0xF0);
    std::vector<int32_t> out = render(300);
    return out;
  };
  for (int alg = 0; alg < 8; ++alg)
    for (int x = 1; x <= 4; ++x) {
      unsigned chain = 1u << x;
      for (int pass = 0; pass < 4; ++pass)
        for (int k = 1; k <= 4; ++k)
          if (chain >> k & 1) chain |= feeds[alg][k] & ~1u;
      const std::vector<int32_t> base = sound(alg, chain);
      EXPECT_TRUE(std::any_of(base.begin(), base.end(), [](int32_t v) { return v != 0; }))
          << "algorithm " << alg << " operator " << x;
      for (int m = 1; m <= 4; ++m) {
        if (chain >> m & 1) continue;
        const bool heard = feeds[alg][m] & (chain | 1);
        EXPECT_EQ(sound(alg, chain | 1u << m) != base, heard)
            << "algorithm " << alg << ": operator " << m << " beside the chain of operator " << x;
      }
    }
}

// Channel 3's special mode gives operators 1-3 the frequencies of 0xA9, 0xAA
// and 0xA8; operator 4 keeps the channel's own, as all four do in normal mode.
TEST_F(Opn2, ChannelThreeSpecialModeFrequencies) {
  for (uint32_t s : {0x32, 0x36, 0x3A, 0x3E}) reg(s, 0x01);  // MUL 1, DT 0: step = frequency base
  struct Fnum {
    uint32_t latch, low;
    uint8_t block;
    uint32_t fnum;
  } regs[] = {{0xAC, 0xA8, 2, 0x100}, {0xAD, 0xA9, 3, 0x200}, {0xAE, 0xAA, 4, 0x300}, {0xA6, 0xA2, 5, 0x400}};
  int32_t base[4];
  for (int i = 0; i < 4; ++i) {
    reg(regs[i].latch, uint8_t(regs[i].block << 3 | regs[i].fnum >> 8));
    reg(regs[i].low, uint8_t(regs[i].fnum));
    base[i] = int32_t((regs[i].fnum << 6) >> (7 - regs[i].block));
  }
  reg(0x27, 0x40);
  render(1);
  EXPECT_EQ(slot(2, 0).phase_step, base[1]);  // operator 1: 0xA9
  EXPECT_EQ(slot(2, 2).phase_step, base[2]);  // operator 2: 0xAA
  EXPECT_EQ(slot(2, 1).phase_step, base[0]);  // operator 3: 0xA8
  EXPECT_EQ(slot(2, 3).phase_step, base[3]);  // operator 4: 0xA2
  reg(0x27, 0x00);
  render(1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(slot(2, s).phase_step, base[3]) << "slot " << s;
}

// One envelope clock in each phase, with and without SSG-EG, at an increment of 2.
TEST_F(Opn2, EnvelopePhasesStepOnceAClock) {
  struct Case {
    uint8_t state, ssg;
    int32_t level;
    uint32_t sustain;
    int32_t level_after;
    uint8_t state_after;
  } cases[] = {
      {OPN2_EG_ATTACK, 0, 1023, 992, 895, OPN2_EG_ATTACK},  // 1023 + (~1023 x 2 >> 4)
      {OPN2_EG_ATTACK, 0, 1, 992, 0, OPN2_EG_DECAY},
      {OPN2_EG_ATTACK, 0, 1, 0, 0, OPN2_EG_SUSTAIN},
      {OPN2_EG_DECAY, 0, 100, 992, 102, OPN2_EG_DECAY},
      {OPN2_EG_DECAY, 8, 100, 992, 108, OPN2_EG_DECAY},  // SSG-EG: four times as fast
      {OPN2_EG_DECAY, 0, 95, 96, 97, OPN2_EG_SUSTAIN},
      {OPN2_EG_SUSTAIN, 0, 1022, 0, 1023, OPN2_EG_SUSTAIN},
      {OPN2_EG_SUSTAIN, 8, 100, 0, 108, OPN2_EG_SUSTAIN},
      {OPN2_EG_RELEASE, 0, 500, 0, 502, OPN2_EG_RELEASE},
      {OPN2_EG_RELEASE, 0, 1022, 0, 1023, OPN2_EG_OFF},
      {OPN2_EG_RELEASE, 8, 500, 0, 508, OPN2_EG_RELEASE},
      {OPN2_EG_RELEASE, 8, 510, 0, 1023, OPN2_EG_OFF},
      {OPN2_EG_OFF, 0, 1023, 0, 1023, OPN2_EG_OFF},
  };
  for (const Case& c : cases) {
    restart();
    render(1);  // the frequency refresh that follows the reset, done
    opn2_slot& op = slot(0, 0);
    op.eg_state = c.state;
    op.ssg_mode = c.ssg;
    op.eg_level = c.level;
    op.sustain_level = c.sustain;
    for (uint8_t* shift : {&op.attack_shift, &op.decay_shift, &op.sustain_shift, &op.release_shift}) *shift = 0;
    for (uint8_t* select : {&op.attack_select, &op.decay_select, &op.sustain_select, &op.release_select})
      *select = 8 * 8;  // row 8: 2 at every clock
    opn2_chip.eg_divider = 2;
    render(1);
    EXPECT_EQ(op.eg_level, c.level_after) << "state " << int(c.state) << " ssg " << int(c.ssg) << " level " << c.level;
    EXPECT_EQ(op.eg_state, c.state_after) << "state " << int(c.state) << " ssg " << int(c.ssg) << " level " << c.level;
  }

  // A sustain level written at or below the decaying level ends the decay at once.
  for (int32_t level : {40, 20}) {
    opn2_slot& op = slot(0, 0);
    op.eg_state = OPN2_EG_DECAY;
    op.eg_level = level;
    reg(0x80, 0x10);  // SL 1: 32
    EXPECT_EQ(op.eg_state, level >= 32 ? OPN2_EG_SUSTAIN : OPN2_EG_DECAY) << "level " << level;
  }
}

// Each phase's rate is its own register's field plus the key code scaled by
// KS: written with the key code in place, and looked up again when a new key
// code reaches the operator.
TEST_F(Opn2, RatesFollowTheirRegistersAndKeyScaling) {
  const opn2_slot& op = slot(0, 0);
  auto expect_rates = [&op](uint32_t ksr, const std::string& when) {
    EXPECT_EQ(op.ksr_value, ksr) << when;
    struct Phase {
      uint8_t shift, select;
      uint32_t rate;
    } phases[] = {{op.attack_shift, op.attack_select, 32 + 2 * 10 + ksr},
                  {op.decay_shift, op.decay_select, 32 + 2 * 5 + ksr},
                  {op.sustain_shift, op.sustain_select, 32 + 2 * 7 + ksr},
                  {op.release_shift, op.release_select, 34 + 4 * 9 + ksr}};
    for (const Phase& p : phases) {
      EXPECT_EQ(p.shift, opn2_rate_shift[p.rate]) << when << ", rate " << p.rate;
      EXPECT_EQ(p.select, opn2_rate_select[p.rate]) << when << ", rate " << p.rate;
    }
  };
  for (uint32_t ks = 0; ks < 4; ++ks) {
    restart();
    reg(0x50, uint8_t(ks << 6));
    reg(0xA4, 0x3F);  // block 7, fnum 0x7FF: key code 31
    reg(0xA0, 0xFF);
    render(1);
    reg(0x50, uint8_t(ks << 6 | 10));  // AR 10
    reg(0x60, 5);                      // D1R 5
    reg(0x70, 7);                      // D2R 7
    reg(0x80, 0x09);                   // RR 9
    expect_rates(31 >> (3 - ks), "written, KS " + std::to_string(ks));
    reg(0xA4, 0x08);  // block 1, fnum 0: key code 4
    reg(0xA0, 0x00);
    render(1);
    expect_rates(4 >> (3 - ks), "new key code, KS " + std::to_string(ks));
  }
}

// Leaving CSM while the timer's key-on holds channel 3 releases the operators
// that register 0x28 does not hold.
TEST_F(Opn2, LeavingCsmReleasesTheTimersKeyOn) {
  reg(0x24, 0xFF);
  reg(0x25, 0x03);  // TA 1023
  for (uint32_t s : {0x52, 0x56, 0x5A, 0x5E}) reg(s, 0x1F);
  reg(0x28, 0x12);  // operator 1 of channel 3 held by the key register
  reg(0x27, 0x81);
  render(1);
  ASSERT_EQ(opn2_chip.csm_key, 1);
  reg(0x27, 0x01);  // normal mode, timer A still running
  EXPECT_EQ(opn2_chip.csm_key, 0);
  EXPECT_GT(slot(2, 0).eg_state, OPN2_EG_RELEASE);
  for (int s = 1; s < 4; ++s) EXPECT_EQ(slot(2, s).eg_state, OPN2_EG_RELEASE) << "slot " << s;
}

}  // namespace
