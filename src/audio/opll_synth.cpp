// YM2413 synthesis: log-sine and total-level tables, the LFOs, the melody
// and rhythm operators, the envelope state machine, phases and noise, and the
// save-state block.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "audio/opll.h"
#include "audio/opll_tables.h"
#include "console/snapshot_bytes.h"

namespace {

constexpr int TL_ENTRIES = 5632;  // 11 rows of 256 (positive, negative) pairs
// 176 * 32 = 5632 = TL_ENTRIES: from this attenuation on, even the sine's peak falls past the end
// of the level table.
constexpr int32_t SILENT_ENV = 176;
constexpr uint32_t AM_WRAP = 210u << 24;
constexpr uint8_t RHYTHM_ON = 0x20;

// Index bit 0 is the sign, bits 1-8 the fraction of a halving, and the bits above count whole
// halvings. The largest entry is 2042.
int32_t opll_tl_table[TL_ENTRIES];
// Entries are attenuations in the index format of opll_tl_table, sign in bit 0, so adding an
// envelope to one gives a table index directly.
int32_t opll_sin_table[2048];  // full sine, then half sine (second half silent)

// A triangle: 0 seven times, 1-25 four times each, 26 three times, 25-1 four times each.
constexpr auto opll_am_table = [] {
  struct table {
    uint8_t v[210];
  } t{};
  int i = 7;
  for (int v = 1; v <= 25; ++v)
    for (int k = 0; k < 4; ++k) t.v[i++] = uint8_t(v);
  for (int k = 0; k < 3; ++k) t.v[i++] = 26;
  for (int v = 25; v >= 1; --v)
    for (int k = 0; k < 4; ++k) t.v[i++] = uint8_t(v);
  return t;
}();
// The parts must fill the array exactly: 7 + 25 * 4 + 3 + 25 * 4 = 210.
static_assert(opll_am_table.v[209] == 1 && opll_am_table.v[108] == 26);

// Row: the top three fnum bits; column: the vibrato step 0-7. Offsets are in half fnums, to be
// added to 2 * block_fnum.
constexpr int8_t opll_pm_table[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},    {1, 0, 0, 0, -1, 0, 0, 0},   {2, 1, 0, -1, -2, -1, 0, 1}, {3, 1, 0, -1, -3, -1, 0, 1},
    {4, 2, 0, -2, -4, -2, 0, 2}, {5, 2, 0, -2, -5, -2, 0, 2}, {6, 3, 0, -3, -6, -3, 0, 3}, {7, 3, 0, -3, -7, -3, 0, 3},
};

// Working values of one sample.
uint32_t opll_lfo_am = 0;
// Both LFO values are worked out again from the counters as samples are rendered, so the
// save-state block does not hold them.
uint32_t opll_lfo_pm = 0;
int32_t opll_melody_sum = 0;
int32_t opll_rhythm_sum = 0;

// The AM mask is all ones or zero, which adds the tremolo (0-13) or nothing without a branch.
inline int32_t envelope(const opll_slot& s) { return int32_t(s.am_mask & opll_lfo_am) + s.eg_level + s.tl_scaled; }

// Output of an operator at sine index i (0-1023), or 0 when silent.
inline int32_t op_out(const opll_slot& s, uint32_t i, int32_t env) {
  if (env >= SILENT_ENV) return 0;
  // One envelope step is 32 entries, so 16 steps move down one row of 512 and halve the output.
  // The product is even and leaves the sign bit of the sine entry intact.
  const uint32_t v = uint32_t(opll_sin_table[(s.wave_offset + (i & 0x3FF)) & 0x7FF]) + uint32_t(env) * 32;
  return v < uint32_t(TL_ENTRIES) ? opll_tl_table[v] : 0;
}

inline uint32_t index_bit(const opll_slot& s, int b) { return (s.phase >> (16 + b)) & 1; }

void melody_output(opll_channel& ch, int32_t& sum) {
  opll_slot& m = ch.slots[0];
  opll_slot& c = ch.slots[1];
  // Both operators off (level 255: silent) with no output left to feed back:
  // the sample would change nothing.
  if (opll_skip_silence && m.eg_state == OPLL_EG_OFF && c.eg_state == OPLL_EG_OFF && !m.op_history[0] &&
      !m.op_history[1] && m.eg_level == 255 && c.eg_level == 255)
    return;
  // Taken before the history is shifted, so feedback is the sum of the modulator's two previous
  // outputs.
  const int32_t fb = m.op_history[0] + m.op_history[1];
  m.op_history[0] = m.op_history[1];
  // After the shift this is the previous sample's output: the carrier hears the modulator one
  // sample late.
  const int32_t mod = m.op_history[0];
  // Cleared first, so a modulator too quiet to compute leaves 0 in the history, and two such
  // samples empty it.
  m.op_history[1] = 0;
  const int32_t env_m = envelope(m);
  if (env_m < SILENT_ENV) {
    // The unsigned shift lets negative feedback wrap round the phase correctly, since op_out uses
    // just the low 10 index bits. Shift 9 moves the index by up to about 32 entries, shift 15 by
    // about 2042.
    const uint32_t feedback = m.feedback_shift ? uint32_t(fb) << m.feedback_shift : 0;
    m.op_history[1] = op_out(m, ((m.phase & 0xFFFF0000u) + feedback) >> 16, env_m);
  }
  const int32_t env_c = envelope(c);
  // A shift of 17 moves the sine index by 2 for each unit of modulator output, so an output of 512
  // shifts the carrier by a whole period.
  if (env_c < SILENT_ENV) sum += op_out(c, ((c.phase & 0xFFFF0000u) + (uint32_t(mod) << 17)) >> 16, env_c);
}

void rhythm_output(uint32_t noise) {
  opll_record& chip = opll_chip;
  // The bass drum is an ordinary two-operator voice, but goes into the rhythm sum, which the mix
  // counts double.
  melody_output(chip.channels[6], opll_rhythm_sum);  // bass drum
  opll_slot& hh = chip.channels[7].slots[0];
  opll_slot& sd = chip.channels[7].slots[1];
  opll_slot& tom = chip.channels[8].slots[0];
  opll_slot& cym = chip.channels[8].slots[1];
  // Hi-hat and cymbal share these two bits, taken from both of their phases, so the pitch of
  // either channel affects both sounds.
  const uint32_t r1 = (index_bit(hh, 7) ^ index_bit(hh, 2)) | index_bit(hh, 3);
  const uint32_t r2 = index_bit(cym, 5) | index_bit(cym, 3);

  if (const int32_t env = envelope(hh); env < SILENT_ENV) {
    // The phase bits choose the half of the wave (0x200 set is the negative one) and noise picks
    // another point within that half: 0xD0 becomes 0x34, 0x234 becomes 0x2D0.
    uint32_t i = r1 ? 0x234 : 0xD0;
    if (r2) i = 0x234;
    if (i & 0x200) {
      if (noise) i = 0x2D0;
    } else if (noise) {
      i = 0x34;
    }
    opll_rhythm_sum += op_out(hh, i, env);
  }
  if (const int32_t env = envelope(sd); env < SILENT_ENV) {
    // The hi-hat's phase, not the snare's own, sets the half. Noise then switches between a peak
    // and a near-zero point: 0x100 with 0x000, or 0x200 with 0x300.
    uint32_t i = index_bit(hh, 8) ? 0x200 : 0x100;
    if (noise) i ^= 0x100;
    opll_rhythm_sum += op_out(sd, i, env);
  }
  if (const int32_t env = envelope(tom); env < SILENT_ENV) opll_rhythm_sum += op_out(tom, tom.phase >> 16, env);
  if (const int32_t env = envelope(cym); env < SILENT_ENV) {
    // The two indices are the positive and negative peaks of the sine, so the cymbal is a
    // square-like wave at full envelope level.
    uint32_t i = r1 ? 0x300 : 0x100;
    if (r2) i = 0x300;
    opll_rhythm_sum += op_out(cym, i, env);
  }
}

// One envelope clock of one operator. releases: this operator performs the release phase.
void envelope_step(opll_slot& s, const opll_channel& ch, uint32_t k, bool releases) {
  // The first switch picks the rate for the current state, or returns if the level is to hold; the
  // second applies the step and moves to the next state.
  uint8_t shift, select;
  switch (s.eg_state) {
    case OPLL_EG_DUMP: shift = s.dump_shift, select = s.dump_select; break;
    case OPLL_EG_ATTACK: shift = s.attack_shift, select = s.attack_select; break;
    case OPLL_EG_DECAY: shift = s.decay_shift, select = s.decay_select; break;
    case OPLL_EG_SUSTAIN:
      // A sustained tone holds its level until key-off, while a percussive one keeps fading at its
      // release rate.
      if (s.eg_type) return;
      shift = s.release_shift, select = s.release_select;
      break;
    case OPLL_EG_RELEASE:
      // Melody modulators hold their level here, so the modulation depth stays while the carrier
      // fades.
      if (!releases) return;
      if (s.eg_type && !ch.sustain_on) shift = s.release_shift, select = s.release_select;
      else shift = s.sus_release_shift, select = s.sus_release_select;
      break;
    default: return;
  }
  // A step is due once in 2^shift clocks, and the next three counter bits choose one of eight
  // increments. With shift 2, clock 20 is due (20 & 3 = 0) and uses column 5.
  if (k & ((1u << shift) - 1)) return;
  const int32_t inc = opll_eg_step_table[select / 8][(k >> shift) & 7];
  switch (s.eg_state) {
    case OPLL_EG_DUMP:
      s.eg_level += inc;
      // The old note must fade out fully first; the phase then restarts at 0 where the jump is
      // silent.
      if (s.eg_level >= 255) {
        s.eg_level = 255;
        s.eg_state = OPLL_EG_ATTACK;
        s.phase = 0;
      }
      break;
    case OPLL_EG_ATTACK:
      // ~level is -(level + 1), so the attack slows as it nears 0: level 100 with increment 1 adds
      // -101 >> 2 = -26 and becomes 74. Rounding down makes a nonzero increment move at least 1.
      s.eg_level += (~s.eg_level * inc) >> 2;
      if (s.eg_level <= 0) {
        s.eg_level = 0;
        s.eg_state = OPLL_EG_DECAY;
      }
      break;
    case OPLL_EG_DECAY:
      s.eg_level += inc;
      if (s.eg_level >= int32_t(s.sustain_level)) s.eg_state = OPLL_EG_SUSTAIN;
      break;
    case OPLL_EG_SUSTAIN:
      s.eg_level += inc;
      // The state stays at sustain even when silent, because the key is still held; key-off then
      // leads through release to off.
      if (s.eg_level > 255) s.eg_level = 255;
      break;
    default:
      s.eg_level += inc;
      if (s.eg_level >= 255) {
        s.eg_level = 255;
        s.eg_state = OPLL_EG_OFF;
      }
      break;
  }
}

// Envelope clocks of one sample; with every operator off only the counter moves.
void clock_eg(bool all_off) {
  opll_record& c = opll_chip;
  const bool rhythm = c.rhythm & RHYTHM_ON;
  c.eg_timer += c.eg_timer_step;
  // A limit of 0 stops the envelope clock; without that test the loop would not end.
  while (c.eg_timer_limit && c.eg_timer >= c.eg_timer_limit) {
    c.eg_timer -= c.eg_timer_limit;
    ++c.eg_counter;
    // The counter has to advance in silence too, since it decides on which clocks the steps of a
    // later note fall.
    if (all_off) continue;
    for (uint32_t n = 0; n < 9; ++n) {
      opll_channel& ch = c.channels[n];
      // In rhythm mode the modulators of the last three channels release as well, as hi-hat and
      // tom-tom are voices of their own.
      envelope_step(ch.slots[0], ch, c.eg_counter, rhythm && n >= 6);
      envelope_step(ch.slots[1], ch, c.eg_counter, true);
    }
  }
}

void clock_phases_and_noise() {
  opll_record& c = opll_chip;
  for (opll_channel& ch : c.channels) {
    const int32_t off = opll_pm_table[(ch.block_fnum >> 6) & 7][opll_lfo_pm];
    for (opll_slot& s : ch.slots) {
      if (s.vibrato && off) {
        // The block sits above bit 10 of the doubled value, so an offset can carry into it. Block
        // 4, fnum 0x1C0, offset 7: entry 896 becomes 903, about 0.8% higher.
        const uint32_t bf = uint32_t(int32_t(2 * ch.block_fnum) + off);
        s.phase += (c.fnum_table[bf & 0x3FF] >> (7 - ((bf >> 10) & 7))) * s.multiple;
      } else {
        s.phase += s.phase_step;
      }
    }
  }
  c.noise_phase += c.noise_step;
  uint32_t steps = c.noise_phase >> 16;
  c.noise_phase &= 0xFFFF;
  for (; steps; --steps) {
    // Bit 23 of the mask becomes bit 22 after the shift, so the register stays within 23 bits.
    if (c.noise_lfsr & 1) c.noise_lfsr ^= 0x800302;
    c.noise_lfsr >>= 1;
  }
}

// Every operator off at level 255 with no feedback left: silent until a key-on,
// which only a register write between render calls can bring.
bool all_operators_off() {
  for (const opll_channel& ch : opll_chip.channels) {
    if (ch.slots[0].op_history[0] || ch.slots[0].op_history[1]) return false;
    for (const opll_slot& s : ch.slots)
      if (s.eg_state != OPLL_EG_OFF || s.eg_level != 255) return false;
  }
  return true;
}

// A block of a silent chip taken at once: no sample to hear and no envelope
// to step, so the LFOs, the envelope clock, every phase (in runs of one
// vibrato step) and the noise move by the whole block as the samples one by
// one would move them. Counters outside the ranges the chip keeps them in
// are left to the samples one by one.
bool silent_block(int32_t* out, int32_t count) {
  opll_record& c = opll_chip;
  // The checks come before any change, so a refusal leaves the state intact for the loop in
  // opll_render_block. They exclude values whose per-sample sums would overflow 32 bits and differ
  // from the 64-bit sums below.
  if (c.lfo_am_counter >= AM_WRAP || c.lfo_am_step > UINT32_MAX - AM_WRAP) return false;
  if (c.eg_timer_limit &&
      (c.eg_timer >= c.eg_timer_limit || c.eg_timer_limit > 0x80000000u || c.eg_timer_step > 0x80000000u))
    return false;
  if (c.noise_phase > 0xFFFF || c.noise_step > 0x80000000u) return false;
  const uint64_t n = uint64_t(count);

  // The remainder equals the loop's repeated subtraction: 13440 samples at step 0x40000 add
  // exactly AM_WRAP and return to the same point.
  c.lfo_am_counter = uint32_t((c.lfo_am_counter + n * c.lfo_am_step) % AM_WRAP);
  opll_lfo_am = opll_am_table.v[(c.lfo_am_counter >> 24) % 210] >> 1;
  if (c.eg_timer_limit) {
    const uint64_t t = c.eg_timer + n * c.eg_timer_step;
    c.eg_counter += uint32_t(t / c.eg_timer_limit);
    c.eg_timer = uint32_t(t % c.eg_timer_limit);
  } else {
    c.eg_timer += uint32_t(n * c.eg_timer_step);
  }

  for (uint64_t done = 0; done < n;) {
    // The next sample's vibrato step holds until the counter's top byte moves.
    const uint32_t next = c.lfo_pm_counter + c.lfo_pm_step;
    const uint32_t pm = (next >> 24) & 7;
    uint64_t run = n - done;
    if (c.lfo_pm_step) {
      // Rounded up, this counts the samples before the top byte changes: from counter 0 with step
      // 0x4000, next is 0x4000 and the run is 1023. It is at least 1, so the outer loop advances.
      const uint64_t same = ((uint64_t{1} << 24) - (next & 0xFFFFFF) + c.lfo_pm_step - 1) / c.lfo_pm_step;
      if (same < run) run = same;
    }
    for (opll_channel& ch : c.channels) {
      const int32_t off = opll_pm_table[(ch.block_fnum >> 6) & 7][pm];
      for (opll_slot& sl : ch.slots) {
        uint32_t step = sl.phase_step;
        if (sl.vibrato && off) {
          const uint32_t bf = uint32_t(int32_t(2 * ch.block_fnum) + off);
          step = (c.fnum_table[bf & 0x3FF] >> (7 - ((bf >> 10) & 7))) * sl.multiple;
        }
        // Truncating the product to 32 bits gives the same phase as adding the step run times with
        // wrap-around.
        sl.phase += uint32_t(run * step);
      }
    }
    c.lfo_pm_counter += uint32_t(run * c.lfo_pm_step);
    opll_lfo_pm = pm;
    done += run;
  }

  const uint64_t noise = c.noise_phase + n * c.noise_step;
  c.noise_phase = uint32_t(noise & 0xFFFF);
  // The noise register has no shortcut here and is shifted one step at a time.
  for (uint64_t steps = noise >> 16; steps; --steps) {
    if (c.noise_lfsr & 1) c.noise_lfsr ^= 0x800302;
    c.noise_lfsr >>= 1;
  }
  opll_melody_sum = opll_rhythm_sum = 0;
  std::fill(out, out + 2 * count, 0);
  return true;
}

}  // namespace

void opll_build_tables() {
  for (int x = 0; x < 256; ++x) {
    // x + 1 puts the first entry just below full scale: 65358 >> 4 = 4084, rounded to 2042. The
    // last, x = 255, is 1024, from where the next row carries on at half size.
    const int m = int(std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0)));
    int n = m >> 4;
    n = (n & 1) ? (n >> 1) + 1 : n >> 1;
    for (int i = 0; i < 11; ++i) {
      opll_tl_table[512 * i + 2 * x] = n >> i;
      opll_tl_table[512 * i + 2 * x + 1] = -(n >> i);
    }
  }
  const double pi = 3.1415927410125732;
  for (int i = 0; i < 1024; ++i) {
    // The odd multiple samples between grid points, so the sine is never 0 and its logarithm stays
    // finite. Index 0 gives about 2137 and is stored as 4274; the peak at 256 is stored as 0.
    const double s = std::sin((2 * i + 1) * pi / 1024);
    const double o = std::log(1.0 / std::fabs(s)) * 8 / std::log(2.0) * 32;
    int k = int(o * 2);
    k = (k & 1) ? (k >> 1) + 1 : k >> 1;
    opll_sin_table[i] = 2 * k + (s < 0 ? 1 : 0);
    // The silent half holds TL_ENTRIES, which op_out turns into 0 at any envelope.
    opll_sin_table[1024 + i] = i < 512 ? opll_sin_table[i] : TL_ENTRIES;
  }
}

constinit bool opll_skip_silence = true;

void opll_render_block(int32_t* out, int32_t count) {
  opll_record& c = opll_chip;
  const bool all_off = opll_skip_silence && all_operators_off();
  // The count test matters because silent_block converts it to unsigned, where a negative value
  // would become huge.
  if (all_off && count > 0 && silent_block(out, count)) return;
  for (int32_t n = 0; n < count; ++n) {
    c.lfo_am_counter += c.lfo_am_step;
    if (c.lfo_am_counter >= AM_WRAP) c.lfo_am_counter -= AM_WRAP;
    opll_lfo_am = opll_am_table.v[(c.lfo_am_counter >> 24) % 210] >> 1;
    c.lfo_pm_counter += c.lfo_pm_step;
    opll_lfo_pm = (c.lfo_pm_counter >> 24) & 7;

    opll_melody_sum = opll_rhythm_sum = 0;
    if (!all_off) {
      for (uint32_t ch = 0; ch < 6; ++ch) melody_output(c.channels[ch], opll_melody_sum);
      if (c.rhythm & RHYTHM_ON) {
        rhythm_output(c.noise_lfsr & 1);
      } else {
        for (uint32_t ch = 6; ch < 9; ++ch) melody_output(c.channels[ch], opll_melody_sum);
      }
    }
    // A disabled output is multiplied by 0 while the chip keeps running. In rhythm mode the sum
    // can reach (6 + 2 * 5) * 2042 * 2 = 65344, beyond 16 bits, hence the 32-bit samples.
    const int32_t s = int32_t(c.output_enable & 1) * (opll_melody_sum + 2 * opll_rhythm_sum) * 2;
    out[2 * n] = s;
    out[2 * n + 1] = s;
    // Clocked after the output, so a sample uses the levels, phases and noise bit left by the one
    // before.
    clock_eg(all_off);
    clock_phases_and_noise();
  }
}

namespace {

// The order and widths here are the save format and have to stay in step with slot_read; reserved
// bytes are copied so that the slot fills its 84 bytes.
void slot_fields(snapshot_writer& w, const opll_slot& s) {
  w.put32(s.attack_rate);
  w.put32(s.decay_rate);
  w.put32(s.release_rate);
  for (uint8_t b : {s.ksr_shift, s.ksl_shift, s.ksr_value, s.multiple}) w.put8(b);
  w.put32(s.phase);
  w.put32(s.phase_step);
  w.put8(s.feedback_shift);
  w.bytes(s.reserved_25, 3);
  w.put32(uint32_t(s.op_history[0]));
  w.put32(uint32_t(s.op_history[1]));
  w.put8(s.eg_type);
  w.put8(s.eg_state);
  w.bytes(s.reserved_38, 2);
  w.put32(s.total_level);
  w.put32(uint32_t(s.tl_scaled));
  w.put32(uint32_t(s.eg_level));
  w.put32(s.sustain_level);
  for (uint8_t b : {s.dump_shift, s.dump_select, s.attack_shift, s.attack_select, s.decay_shift, s.decay_select,
                    s.release_shift, s.release_select, s.sus_release_shift, s.sus_release_select})
    w.put8(b);
  w.bytes(s.reserved_66, 2);
  w.put32(s.key_on);
  w.put32(s.am_mask);
  w.put8(s.vibrato);
  w.bytes(s.reserved_77, 3);
  w.put32(s.wave_offset);
}

// The shift is used in 1u << shift and the select as a table row times 8, so a damaged block must
// not bring in larger values.
uint8_t shift_in_range(uint32_t v) { return uint8_t(v > 13 ? 13 : v); }
uint8_t select_in_range(uint32_t v) { return uint8_t(v > OPLL_SELECT_MAX ? OPLL_SELECT_MAX : v & ~7u); }
int32_t level_in_range(uint32_t v, int32_t high) {
  // Values from 0x80000000 up turn negative and end at 0.
  const int32_t x = int32_t(v);
  return x < 0 ? 0 : x > high ? high : x;
}

void slot_read(snapshot_reader& r, opll_slot& s) {
  s.attack_rate = r.get32();
  s.decay_rate = r.get32();
  s.release_rate = r.get32();
  s.ksr_shift = r.get8() ? 2 : 0;
  s.ksl_shift = uint8_t(r.get8() & 31);
  s.ksr_value = uint8_t(r.get8());
  s.multiple = uint8_t(r.get8());
  s.phase = r.get32();
  s.phase_step = r.get32();
  const uint32_t fb = r.get8();
  s.feedback_shift = uint8_t(fb > 15 ? 15 : fb);
  r.bytes(s.reserved_25, 3);
  // Outputs of the level table; anything else is no output of the chip.
  s.op_history[0] = level_in_range(r.get32() + 2048, 4096) - 2048;
  // The bias makes the signed range start at 0 for the clamp: a stored -2042 becomes 6, passes,
  // and returns to -2042.
  s.op_history[1] = level_in_range(r.get32() + 2048, 4096) - 2048;
  s.eg_type = uint8_t(r.get8() & 0x20);
  const uint32_t state = r.get8();
  s.eg_state = state > OPLL_EG_DUMP ? uint8_t(OPLL_EG_OFF) : uint8_t(state);
  r.bytes(s.reserved_38, 2);
  s.total_level = r.get32() & 0xFF;
  s.tl_scaled = level_in_range(r.get32(), 511);
  s.eg_level = level_in_range(r.get32(), 255);
  s.sustain_level = r.get32() & 0xFF;
  uint8_t* pairs[5][2] = {{&s.dump_shift, &s.dump_select},
                          {&s.attack_shift, &s.attack_select},
                          {&s.decay_shift, &s.decay_select},
                          {&s.release_shift, &s.release_select},
                          {&s.sus_release_shift, &s.sus_release_select}};
  // The shift byte is read before the select byte, in the order slot_fields wrote them.
  for (auto& p : pairs) {
    *p[0] = shift_in_range(r.get8());
    *p[1] = select_in_range(r.get8());
  }
  r.bytes(s.reserved_66, 2);
  s.key_on = r.get32() & 3;
  s.am_mask = r.get32() ? 0xFFFFFFFFu : 0;
  s.vibrato = uint8_t(r.get8() & 0x40);
  r.bytes(s.reserved_77, 3);
  s.wave_offset = r.get32() ? 1024 : 0;
}

}  // namespace

size_t opll_snapshot_write(uint8_t* dest) {
  const opll_record& c = opll_chip;
  snapshot_writer w{dest};
  for (const opll_channel& ch : c.channels) {
    for (const opll_slot& s : ch.slots) slot_fields(w, s);
    w.put32(ch.block_fnum);
    w.put32(ch.freq_base);
    w.put32(ch.ksl_base);
    w.put8(ch.key_code);
    w.put8(ch.sustain_on);
    w.bytes(ch.reserved_182, 2);
  }
  w.bytes(c.inst_vol, 9);
  w.bytes(c.reserved_1665, 3);
  for (uint32_t v : {c.eg_counter, c.eg_timer, c.eg_timer_step, c.eg_timer_limit}) w.put32(v);
  w.put8(c.rhythm);
  w.bytes(c.reserved_1685, 3);
  for (uint32_t v :
       {c.lfo_am_counter, c.lfo_am_step, c.lfo_pm_counter, c.lfo_pm_step, c.noise_lfsr, c.noise_phase, c.noise_step})
    w.put32(v);
  w.bytes(&c.instruments[0][0], sizeof c.instruments);
  for (uint32_t v : c.fnum_table) w.put32(v);
  w.put8(c.address);
  w.put8(c.output_enable);
  w.bytes(c.reserved_5966, sizeof c.reserved_5966);
  return size_t(w.p - dest);
}

size_t opll_snapshot_read(const uint8_t* src) {
  opll_record& c = opll_chip;
  snapshot_reader r{src};
  for (opll_channel& ch : c.channels) {
    for (opll_slot& s : ch.slots) slot_read(r, s);
    // 12 bits keep the block at 7 or less, so the shift 7 - block in the pitch code cannot go
    // negative.
    ch.block_fnum = r.get32() & 0xFFF;
    ch.freq_base = r.get32();
    ch.ksl_base = r.get32() & 0xFF;
    ch.key_code = uint8_t(r.get8() & 15);
    ch.sustain_on = uint8_t(r.get8() & 0x20);
    r.bytes(ch.reserved_182, 2);
  }
  // Any byte will do here, since the instrument number is its high nibble and the table has 19
  // rows.
  r.bytes(c.inst_vol, 9);
  r.bytes(c.reserved_1665, 3);
  c.eg_counter = r.get32();
  c.eg_timer = r.get32();
  c.eg_timer_step = r.get32();
  c.eg_timer_limit = r.get32();
  // The envelope clock loop runs (timer + step) / limit times a sample: keep
  // that a handful, and never let a zero limit stop it from ending.
  if (c.eg_timer_limit == 0) c.eg_timer_limit = 0x10000;
  c.eg_timer %= c.eg_timer_limit;
  // With the timer below the limit and the step at most 4 limits, a sample runs at most 4 clocks.
  // The 64-bit product keeps a large limit from overflowing the test.
  if (uint64_t{c.eg_timer_step} > uint64_t{c.eg_timer_limit} * 4) c.eg_timer_step = c.eg_timer_limit;
  c.rhythm = uint8_t(r.get8() & 0x3F);
  r.bytes(c.reserved_1685, 3);
  // Taken as it is: the render loop reduces the table index modulo 210, and silent_block declines
  // a counter out of range.
  c.lfo_am_counter = r.get32();
  c.lfo_am_step = r.get32();
  c.lfo_pm_counter = r.get32();
  c.lfo_pm_step = r.get32();
  c.noise_lfsr = r.get32() & 0x7FFFFF;
  c.noise_phase = r.get32() & 0xFFFF;
  // 20 bits limit the noise to 16 shifts a sample: (0xFFFF + 0xFFFFF) >> 16 = 16.
  c.noise_step = r.get32() & 0xFFFFF;
  r.bytes(&c.instruments[0][0], sizeof c.instruments);
  for (uint32_t& v : c.fnum_table) v = r.get32();
  c.address = uint8_t(r.get8());
  c.output_enable = uint8_t(r.get8() & 1);
  r.bytes(c.reserved_5966, sizeof c.reserved_5966);
  return size_t(r.p - src);
}
