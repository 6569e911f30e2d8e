/*
 * Runs the four channels from edge to edge and enters the differences between their levels into
 * the left and right step buffers. Port writes and mix changes first call sn_catch_up, so the time
 * already passed is played with the old registers. They then alter sn_state, and the next catch-up
 * makes the new level heard. sn_frame_close catches up to the frame end and moves the times back
 * by the frame length, ready for the next frame.
 */
#include "audio/sn76489.h"

#include <algorithm>

#include "audio/bbuf.h"
#include "console/machine.h"
#include "console/snapshot_bytes.h"

// The power-on state is the reset state, so that no period starts at 0.
static constexpr sn_record sn_power_on() {
  sn_record s{};
  // Odd registers are volumes, and 15 is silence; even ones hold the tone periods and the noise
  // control.
  for (int r = 0; r < 8; ++r) s.regs[r] = (r & 1) ? 15 : 1;
  for (int ch = 0; ch < 4; ++ch) {
    s.polarity[ch] = 1;
    s.side_level[ch][0] = s.side_level[ch][1] = 100;
  }
  s.noise_taps = 9;
  s.lfsr_width = 16;
  s.lfsr = 0x8000;
  s.noise_period = 16;
  return s;
}
constinit sn_record sn_state = sn_power_on();

// Each step is about 2 dB quieter than the one before, and 15 is silent.
const int32_t sn_volume_table[16] = {1516, 1205, 957, 760, 603, 479, 381, 303, 240, 191, 152, 120, 96, 76, 60, 0};

static constexpr int SN_NOISE = 3;
static constexpr int SN_REG_NOISE = 6;
static constexpr int32_t SN_NOISE_WHITE = 4;  // noise control bit 2
static constexpr int32_t SN_NOISE_FOLLOW_TONE2 = 128;
static constexpr int32_t SN_LFSR_START = 0x8000;
// A tone period is at most 1023 steps and a noise one 128, so this bounds the distance to a next
// edge.
static constexpr int32_t SN_MAX_PERIOD_MCLK = 1024 * int32_t(SN_STEP_MCLK);

// The buffers take changes, not levels: going from 1516 to -1516 enters -3032. The last level is
// updated even with no buffer attached.
static inline void sn_enter(int ch, int side, int32_t out, uint32_t time) {
  int32_t& last = sn_state.last_out[ch][side];
  if (out == last) return;
  bbuf* buf = side ? sn_state.right_buf : sn_state.left_buf;
  if (buf) bbuf_add_step_fast(buf, out - last, time);
  last = out;
}

static inline void sn_tone_level_refresh(int ch, uint32_t time) {
  sn_enter(ch, 0, sn_state.amp[ch][0] * sn_state.polarity[ch], time);
  sn_enter(ch, 1, sn_state.amp[ch][1] * sn_state.polarity[ch], time);
}

// Noise swings between 0 and its amplitude, unlike the tones, which swing between plus and minus.
static inline void sn_noise_level_refresh(uint32_t time) {
  const int32_t bit = sn_state.lfsr & 1;
  sn_enter(SN_NOISE, 0, bit * sn_state.amp[SN_NOISE][0], time);
  sn_enter(SN_NOISE, 1, bit * sn_state.amp[SN_NOISE][1], time);
}

static void sn_tone_run_to(int ch, int32_t t) {
  sn_record& s = sn_state;
  // Enters an amplitude changed by a write since the last run, at the point where that run
  // stopped.
  sn_tone_level_refresh(ch, s.psg_clock);
  const int32_t period = s.regs[2 * ch];
  // The period is at least 1, as the port and the snapshot reader see to; a step of 0 would divide
  // by zero below or loop forever.
  const int32_t step = period * int32_t(SN_STEP_MCLK);
  // A silent channel, or one held high by a period of 1 after its first edge,
  // enters nothing at its edges: they are counted, not walked.
  const bool silent = s.amp[ch][0] == 0 && s.amp[ch][1] == 0;
  if ((silent || (period <= 1 && s.polarity[ch] > 0)) && s.edge_time[ch] < t) {
    // Counts the edges before t, rounding up: next edge 100, t = 600 and step 240 give 3 (100,
    // 340, 580), leaving the next edge at 820. An odd count flips the polarity.
    const int32_t edges = (t - s.edge_time[ch] + step - 1) / step;
    if (period > 1 && (edges & 1)) s.polarity[ch] = -s.polarity[ch];
    if (period <= 1) s.polarity[ch] = 1;
    s.edge_time[ch] += edges * step;
    return;
  }
  while (s.edge_time[ch] < t) {
    s.polarity[ch] = period > 1 ? -s.polarity[ch] : 1;
    sn_tone_level_refresh(ch, uint32_t(s.edge_time[ch]));
    s.edge_time[ch] += step;
  }
}

static void sn_noise_run_to(int32_t t) {
  sn_record& s = sn_state;
  int32_t step = s.noise_period;
  if (step == SN_NOISE_FOLLOW_TONE2) {
    // Takes tone 2's next edge and period, so tone 2 must not have been run to t yet.
    s.edge_time[SN_NOISE] = s.edge_time[2];
    step = s.regs[4];
  }
  sn_noise_level_refresh(s.psg_clock);
  while (s.edge_time[SN_NOISE] < t) {
    s.polarity[SN_NOISE] = -s.polarity[SN_NOISE];
    // The register shifts on the rising half alone, so once in two edges.
    if (s.polarity[SN_NOISE] > 0) {
      int32_t feedback;
      if (s.regs[SN_REG_NOISE] & SN_NOISE_WHITE) {
        const int32_t tapped = s.lfsr & s.noise_taps;
        // The parity of the two tapped bits: 1 when exactly one of them is set.
        feedback = tapped != 0 && tapped != s.noise_taps;
      } else {
        // Periodic noise recirculates bit 0: with width 16, 0x8000 comes back after 16 shifts.
        feedback = s.lfsr & 1;
      }
      s.lfsr = (s.lfsr >> 1) | (feedback << (s.lfsr_width - 1));
      sn_noise_level_refresh(uint32_t(s.edge_time[SN_NOISE]));
    }
    s.edge_time[SN_NOISE] += step * int32_t(SN_STEP_MCLK);
  }
}

static void sn_catch_up(uint32_t t) {
  sn_record& s = sn_state;
  if (t <= s.psg_clock) return;
  // Noise goes first because it may copy tone 2's edge time, which the tone loop then advances.
  sn_noise_run_to(int32_t(t));
  for (int ch = 0; ch < 3; ++ch) sn_tone_run_to(ch, int32_t(t));
  // Rounds up to the step grid: from 0, t = 500 moves the clock to 720, so a write at 600 is heard
  // from 720 on.
  s.psg_clock += (t - s.psg_clock + SN_STEP_MCLK - 1) / SN_STEP_MCLK * SN_STEP_MCLK;
}

// Recomputes the amplitude without entering a step; volume 0 at 150 percent gives 2274.
static void sn_amp_refresh(int ch) {
  const int32_t level = sn_volume_table[sn_state.regs[2 * ch + 1] & 15];
  for (int side = 0; side < 2; ++side) sn_state.amp[ch][side] = sn_state.side_level[ch][side] * level / 100;
}

void sn_attach(bbuf* left, bbuf* right, int standard_noise) {
  sn_record& s = sn_state;
  s.left_buf = left;
  s.right_buf = right;
  // amp keeps its old values here until a volume write or sn_set_stereo_mix recomputes it.
  for (auto& ch : s.side_level) ch[0] = ch[1] = 100;
  s.noise_taps = standard_noise ? 9 : 6;
  s.lfsr_width = standard_noise ? 16 : 15;
}

// The channels keep running without buffers, so their phase is not lost.
void sn_detach() { sn_state.left_buf = sn_state.right_buf = nullptr; }

// Keeps the buffers, side levels and noise type. Levels return to 0 without a step, so the buffers
// have to be cleared as well.
void sn_restart() {
  sn_record& s = sn_state;
  for (int r = 0; r < 8; ++r) s.regs[r] = (r & 1) ? 15 : 1;
  for (int ch = 0; ch < 4; ++ch) {
    s.edge_time[ch] = 0;
    s.polarity[ch] = 1;
    s.amp[ch][0] = s.amp[ch][1] = 0;
    s.last_out[ch][0] = s.last_out[ch][1] = 0;
  }
  s.latch_reg = 0;
  s.lfsr = SN_LFSR_START;
  s.noise_period = 16;
  s.psg_clock = 0;
}

void sn_port_byte(uint8_t value, uint32_t time) {
  sn_record& s = sn_state;
  sn_catch_up(time);
  if (value & 0x80) s.latch_reg = (value >> 4) & 7;
  const int r = s.latch_reg;
  if (r == SN_REG_NOISE) {
    s.regs[r] = value & 15;
    // A write to the noise control restarts the shift register, even if the value is unchanged.
    s.lfsr = SN_LFSR_START;
    // The low two bits give 16, 32, 64 or 128, and 128 doubles as the mark for following tone 2.
    s.noise_period = 16 << (value & 3);
  } else if (r & 1) {
    s.regs[r] = value & 15;
    sn_amp_refresh(r >> 1);
  } else {
    // A latch byte sets the low 4 bits and a data byte the high 6: 0x8E then 0x0F gives 0xFE, or
    // 254. The new period counts from the next edge, which stays where it was.
    int32_t period = (value & 0x80) ? (s.regs[r] & 0x3F0) | (value & 0x0F) : ((value & 0x3F) << 4) | (s.regs[r] & 0x0F);
    s.regs[r] = period ? period : 1;
  }
}

// The high half of the mask is left and the low half right, with noise in the top bit of each:
// 0xF0 sounds everything on the left.
void sn_set_stereo_mix(uint8_t mask, int preamp_percent, uint32_t time, int noise_boost) {
  sn_record& s = sn_state;
  sn_catch_up(time);
  // The boost is a shift, so each unit doubles the noise; the clamp keeps the shift in range.
  const int boost = std::clamp(noise_boost, 0, 8);
  for (int ch = 0; ch < 3; ++ch) {
    s.side_level[ch][0] = ((mask >> (4 + ch)) & 1) * preamp_percent;
    s.side_level[ch][1] = ((mask >> ch) & 1) * preamp_percent;
  }
  s.side_level[SN_NOISE][0] = (((mask >> 7) & 1) * preamp_percent) << boost;
  s.side_level[SN_NOISE][1] = (((mask >> 3) & 1) * preamp_percent) << boost;
  for (int ch = 0; ch < 4; ++ch) sn_amp_refresh(ch);
}

void sn_frame_close(uint32_t frame_length) {
  sn_record& s = sn_state;
  sn_catch_up(frame_length);
  for (int32_t& t : s.edge_time) t -= int32_t(frame_length);
  // The catch-up has rounded the clock to at least the frame length, so this cannot wrap. A frame
  // of 896,040 mclk started at 0 ends at 896,160 and leaves 120.
  s.psg_clock -= frame_length;
}

// Writes 46 words, 184 bytes, in the order sn_snapshot_read takes them back. The buffer pointers
// are left out, as they belong to the running output.
size_t sn_snapshot_write(uint8_t* dest) {
  const sn_record& s = sn_state;
  snapshot_writer w{dest};
  for (const auto& ch : s.side_level) w.put32(uint32_t(ch[0])), w.put32(uint32_t(ch[1]));
  w.put32(uint32_t(s.noise_taps));
  w.put32(uint32_t(s.lfsr_width));
  for (int32_t r : s.regs) w.put32(uint32_t(r));
  w.put32(uint32_t(s.latch_reg));
  w.put32(uint32_t(s.lfsr));
  w.put32(uint32_t(s.noise_period));
  for (int32_t t : s.edge_time) w.put32(uint32_t(t));
  for (int32_t p : s.polarity) w.put32(uint32_t(p));
  for (const auto& ch : s.amp) w.put32(uint32_t(ch[0])), w.put32(uint32_t(ch[1]));
  for (const auto& ch : s.last_out) w.put32(uint32_t(ch[0])), w.put32(uint32_t(ch[1]));
  w.put32(s.psg_clock);
  return SN_SNAPSHOT_SIZE;
}

// Every field that later serves as a period, shift, index or loop bound is
// brought back into its range, so no state can stall the edge loops.
size_t sn_snapshot_read(const uint8_t* src) {
  sn_record& s = sn_state;
  snapshot_reader r{src};
  auto s32 = [&r] { return int32_t(r.get32()); };
  for (auto& ch : s.side_level) ch[0] = s32(), ch[1] = s32();
  s.noise_taps = s32();
  s.lfsr_width = s32();
  for (int32_t& reg : s.regs) reg = s32();
  s.latch_reg = s32() & 7;
  s.lfsr = s32() & 0xFFFF;
  s.noise_period = s32();
  for (int32_t& t : s.edge_time) t = s32();
  for (int32_t& p : s.polarity) p = s32() < 0 ? -1 : 1;
  for (auto& ch : s.amp) ch[0] = s32(), ch[1] = s32();
  for (auto& ch : s.last_out) ch[0] = s32(), ch[1] = s32();
  s.psg_clock = r.get32();

  for (int ch = 0; ch < 3; ++ch) {
    s.regs[2 * ch] &= 0x3FF;
    // Period 0 becomes 1, as in sn_port_byte, so the edge step is never 0.
    if (s.regs[2 * ch] == 0) s.regs[2 * ch] = 1;
  }
  for (int ch = 0; ch < 4; ++ch) s.regs[2 * ch + 1] &= 15;
  s.regs[SN_REG_NOISE] &= 15;
  if (s.noise_period != 16 && s.noise_period != 32 && s.noise_period != 64 && s.noise_period != SN_NOISE_FOLLOW_TONE2)
    s.noise_period = 16 << (s.regs[SN_REG_NOISE] & 3);
  if (s.noise_taps != 9 && s.noise_taps != 6) s.noise_taps = 9;
  if (s.lfsr_width != 16 && s.lfsr_width != 15) s.lfsr_width = 16;
  const uint32_t frame_length = uint32_t(vdp_frame_lines) * MCLK_PER_LINE;
  if (s.psg_clock > frame_length) s.psg_clock = 0;
  const int32_t clock = int32_t(s.psg_clock);
  // An edge far in the past would make the loops walk a huge number of steps, and one far ahead
  // would leave the channel stuck.
  for (int32_t& t : s.edge_time) t = std::clamp(t, -SN_MAX_PERIOD_MCLK, clock + SN_MAX_PERIOD_MCLK);
  for (auto& ch : s.amp)
    for (int32_t& a : ch) a = std::clamp(a, -32768, 32767);
  for (auto& ch : s.last_out)
    for (int32_t& v : ch) v = std::clamp(v, -32768, 32767);
  // The reset before the load emptied the buffers, levels and all: the levels
  // the channels hold come back as steps at the frame start, so the sound goes
  // on from them rather than from silence.
  for (int ch = 0; ch < 4; ++ch)
    for (int side = 0; side < 2; ++side) {
      bbuf* buf = side ? s.right_buf : s.left_buf;
      if (buf && s.last_out[ch][side]) bbuf_add_step_fast(buf, s.last_out[ch][side], 0);
    }
  return SN_SNAPSHOT_SIZE;
}
