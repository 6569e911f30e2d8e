// YM2612 operator synthesis: the tables, phase and envelope generators, SSG-EG,
// LFO, the eight algorithms and the per-sample render loop.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "audio/opn2.h"
#include "audio/opn2_tables.h"

// Turns the state in opn2_chip into interleaved left and right samples. opn2_build_tables has to
// run first, since the pitch steps and operator lookups read what it fills. opn2_render_block is
// the main entry: it puts small requests off while the DAC plays, goes sample by sample for CSM,
// and otherwise renders channel by channel in chunks. Both render paths share the slot helpers and
// keep one order within a sample: SSG-EG, operator output, phase advance, envelope clock. An
// envelope change is therefore first heard in the following sample.
int16_t opn2_tl_table[OPN2_TL_PADDED];
uint16_t opn2_sin_table[1024];
int32_t opn2_pm_table[128][8][32];

static constexpr uint8_t opn2_detune_source[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Vibrato contribution of fnum bit 4 + b, by PM depth 1-7 and LFO quarter-step.
static constexpr uint8_t opn2_pm_source[7][7][8] = {
    {{0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}},
    {{0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3}},
    {{0},
     {0},
     {0},
     {0, 0, 0, 0, 0, 0, 0, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6}},
    {{0},
     {0, 0, 0, 0, 0, 0, 1, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 1, 2},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12}},
    {{0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 2, 2},
     {0, 0, 1, 1, 2, 2, 3, 3},
     {0, 0, 1, 2, 2, 2, 3, 4},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12},
     {0, 0, 8, 12, 16, 16, 20, 24}},
    {{0, 0, 0, 0, 2, 2, 2, 2},
     {0, 0, 0, 2, 2, 2, 4, 4},
     {0, 0, 2, 2, 4, 4, 6, 6},
     {0, 0, 2, 4, 4, 4, 6, 8},
     {0, 0, 4, 6, 8, 8, 10, 12},
     {0, 0, 8, 12, 16, 16, 20, 24},
     {0, 0, 16, 24, 32, 32, 40, 48}},
    {{0, 0, 0, 0, 4, 4, 4, 4},
     {0, 0, 0, 4, 4, 4, 8, 8},
     {0, 0, 4, 4, 8, 8, 12, 12},
     {0, 0, 4, 8, 8, 8, 12, 16},
     {0, 0, 8, 12, 16, 16, 20, 24},
     {0, 0, 16, 24, 32, 32, 40, 48},
     {0, 0, 32, 48, 64, 64, 80, 96}},
};

static constexpr double OPN2_PI = 3.1415927410125732;  // single-precision pi

void opn2_build_tables() {
  for (int x = 0; x < 256; ++x) {
    // For x = 0, m is 65358, n becomes 4084, then 2042 after the rounded halving and 8168 after
    // the multiply. That is the loudest a single operator gets, just inside the channel clip of
    // 8192.
    const int m = int(std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0)));
    int n = m >> 4;
    n = (n & 1) ? (n >> 1) + 1 : n >> 1;
    n *= 4;
    // A row of 512 entries is one halving of the amplitude and matches 64 envelope steps, since
    // lookups add env * 8. The negative entry negates the shifted value instead of shifting a
    // negative, so both signs round toward zero.
    for (int row = 0; row < 13; ++row) {
      opn2_tl_table[512 * row + 2 * x] = int16_t(n >> row);
      opn2_tl_table[512 * row + 2 * x + 1] = int16_t(-(n >> row));
    }
  }
  for (int i = 0; i < 1024; ++i) {
    // Sampling halfway between steps keeps the sine away from zero, so the logarithm stays finite.
    // At i = 0, o is about 2137.2 and the entry is 4274; its negative twin is 4275, the largest
    // value and the one OPN2_TL_PADDED is sized for.
    const double s = std::sin((2 * i + 1) * OPN2_PI / 1024);
    const double o = std::log(1 / std::fabs(s)) * 8 / std::log(2.0) * 32;
    int k = int(o * 2);
    k = (k & 1) ? (k >> 1) + 1 : k >> 1;
    opn2_sin_table[i] = uint16_t(2 * k + (s < 0 ? 1 : 0));
  }
  for (int f = 0; f < 128; ++f)
    for (int p = 0; p < 8; ++p)
      for (int q = 0; q < 8; ++q) {
        int32_t v = 0;
        if (p > 0)
          for (int b = 0; b < 7; ++b)
            if (f & (1 << b)) v += opn2_pm_source[b][p - 1][q];
        // One quarter wave fills all 32 steps: rising, mirrored, then both again negated. With f =
        // 64, p = 7 and q = 7, v is 96, so steps 7 and 8 hold 96 and steps 23 and 24 hold -96.
        opn2_pm_table[f][p][q] = v;
        opn2_pm_table[f][p][(q ^ 7) + 8] = v;
        opn2_pm_table[f][p][q + 16] = -v;
        opn2_pm_table[f][p][(q ^ 7) + 24] = -v;
      }
  // Rows 4-7 are rows 0-3 negated. The table lives in opn2_chip, so wiping the whole record loses
  // it and the tables must be built again.
  for (int d = 0; d < 8; ++d)
    for (int k = 0; k < 32; ++k)
      opn2_chip.detune_table[d][k] = d < 4 ? opn2_detune_source[d][k] : -int32_t(opn2_detune_source[d - 4][k]);
}

// --- phase generator -----------------------------------------------------------

static constexpr int OPN2_CH3 = 2;
// Either of these two bits gives channel 3 its separate frequencies, whereas CSM needs the pair to
// equal 0x80 exactly. CSM therefore implies the separate frequencies too.
static constexpr uint32_t OPN2_MODE_CH3 = 0xC0;
static constexpr uint32_t OPN2_MODE_CSM = 0x80;
// Channel 3's special mode: the ch3_* frequency (index) of slots 0-2
// (operators 1, 3, 2); slot 3 (operator 4) keeps the channel's own.
static constexpr int OPN2_CH3_SLOT_FREQ[3] = {1, 0, 2};

// Detune is added in unsigned arithmetic and cut to 17 bits, so a negative detune on a tiny fc
// wraps to a very high step: fc 0 with detune -1 gives 0x1FFFF. The multiple counts halves, so 2
// leaves the base as it is and 1 halves it.
static inline uint32_t opn2_step_for(const opn2_slot& op, uint32_t kc, uint32_t fc) {
  const uint32_t base = uint32_t(opn2_chip.detune_table[op.detune_row & 7][kc & 31]) + fc;
  return ((base & 0x1FFFF) * op.multiple) >> 1;
}

// The rates depend on the pitch only through ksr_value, so they are looked up again just when the
// shifted key code changes.
static void opn2_slot_pitch_refresh(opn2_slot& op, uint32_t kc, uint32_t fc) {
  op.phase_step = int32_t(opn2_step_for(op, kc, fc));
  const uint8_t r = uint8_t((kc & 31) >> op.ksr_shift);
  if (r == op.ksr_value) return;
  op.ksr_value = r;
  opn2_slot_rates_refresh(op);
}

static void opn2_channel_pitch_refresh(opn2_channel& ch) {
  for (opn2_slot& op : ch.slots) opn2_slot_pitch_refresh(op, ch.key_code, ch.freq_base);
}

// A phase_step of -1 in a channel's first slot marks the pitch of all four slots as stale.
// Recomputing overwrites the mark, so a channel is worked out once per change. It must run before
// phases advance, or -1 would be added as a step.
static void opn2_frequency_refresh() {
  opn2_record& c = opn2_chip;
  for (int n = 0; n < 6; ++n) {
    opn2_channel& ch = c.channels[n];
    if (ch.slots[0].phase_step != -1) continue;
    if (n == OPN2_CH3 && (c.mode & OPN2_MODE_CH3)) {
      for (int i = 0; i < 3; ++i) {
        const int k = OPN2_CH3_SLOT_FREQ[i];
        opn2_slot_pitch_refresh(ch.slots[i], c.ch3_key_code[k], c.ch3_freq_base[k]);
      }
      opn2_slot_pitch_refresh(ch.slots[3], ch.key_code, ch.freq_base);
    } else {
      opn2_channel_pitch_refresh(ch);
    }
  }
}

// The phase step of block_fnum moved by vibrato, without touching phase_step.
static inline uint32_t opn2_vibrato_step(const opn2_slot& op, uint32_t block_fnum, int32_t off) {
  // Doubling makes the offset count half fnum units, and a large offset can carry into the block.
  // For block 4 and fnum 0x400, bf is 0x4800 without an offset: block 4, fn 0x800, kc 18, fc 8192.
  // The new key code picks the detune only; the envelope rates keep the unmodulated one.
  const uint32_t bf = 2 * block_fnum + uint32_t(off);
  const uint32_t block = (bf >> 12) & 7;
  const uint32_t fn = bf & 0xFFF;
  const uint32_t kc = (block << 2) | opn2_fkey_table[fn >> 8];
  const uint32_t fc = (fn << 5) >> (7 - block);
  return opn2_step_for(op, kc, fc);
}

// pm: the LFO's PM step.
static inline int32_t opn2_pm_offset(uint32_t block_fnum, int32_t pm_depth, uint32_t pm) {
  // The depth index sits in bits 5-7 of pm_depth, so a stored 64 selects depth 2.
  return opn2_pm_table[(block_fnum >> 4) & 0x7F][(pm_depth >> 5) & 7][pm & 31];
}

// A zero offset falls back on the stored step, which opn2_frequency_refresh must already have made
// current.
static inline uint32_t opn2_vibrato_phase_step(const opn2_slot& op, uint32_t bf, int32_t depth, uint32_t pm) {
  const int32_t off = opn2_pm_offset(bf, depth, pm);
  return off ? opn2_vibrato_step(op, bf, off) : uint32_t(op.phase_step);
}

// The block_fnum each operator's vibrato starts from (channel 3's special mode
// gives operators 1-3 their own).
static void opn2_vibrato_sources(int n, uint32_t bf[4]) {
  const opn2_record& c = opn2_chip;
  const opn2_channel& ch = c.channels[n];
  if (n == OPN2_CH3 && (c.mode & OPN2_MODE_CH3)) {
    for (int i = 0; i < 3; ++i) bf[i] = c.ch3_block_fnum[OPN2_CH3_SLOT_FREQ[i]];
  } else {
    bf[0] = bf[1] = bf[2] = ch.block_fnum;
  }
  bf[3] = ch.block_fnum;
}

// One offset serves all four operators because they share the channel's block_fnum. Channel 3 with
// separate frequencies takes the per-slot path in the caller instead.
static void opn2_channel_vibrato(opn2_channel& ch) {
  const int32_t off = opn2_pm_offset(ch.block_fnum, ch.pm_depth, opn2_chip.lfo_pm);
  if (off == 0) {
    for (opn2_slot& op : ch.slots) op.phase += uint32_t(op.phase_step);
    return;
  }
  for (opn2_slot& op : ch.slots) op.phase += opn2_vibrato_step(op, ch.block_fnum, off);
}

// --- operators and algorithms --------------------------------------------------

// For an envelope up to OPN2_SILENT_ENV: the sum stays inside the padded table,
// whose entries from OPN2_TL_ENTRIES on are silence.
static inline int32_t opn2_op_lookup(uint32_t env, uint32_t index) {
  // At index 255 the sine entry is 0, so envelope 0 reads 8168 and envelope 64 reads entry 512,
  // which is 4084. The worst case, 4275 + 832 * 8 = 10931, is the last entry of the table.
  return opn2_tl_table[uint32_t(opn2_sin_table[index & 0x3FF]) + env * 8];
}

// Sums past the audible rows are answered with 0 by a test, where opn2_op_lookup reads the same 0
// from the padding.
static inline int32_t opn2_op_output(uint32_t env, uint32_t index) {
  const uint32_t v = uint32_t(opn2_sin_table[index & 0x3FF]) + env * 8;
  return v < uint32_t(OPN2_TL_ENTRIES) ? opn2_tl_table[v] : 0;
}

static int32_t opn2_channel_out[6];

// Routing cells by OPN2_TO_*: the inputs of operators 2, 3, 4, the delay cell,
// the channel output and a cell nobody reads.
static void opn2_channels_output(int count) {
  // A count of 5 leaves channel 6 untouched, phases included, which is how its phases are held
  // while the DAC replaces it.
  opn2_record& c = opn2_chip;
  for (int n = 0; n < count; ++n) {
    opn2_channel& ch = c.channels[n];
    const uint32_t am = c.lfo_am >> ch.am_shift;
    int32_t cell[6] = {};
    // The previous sample's delay cell is delivered first, so operators can add to the same input.
    // Where the delay cell is routed to itself, its value is simply carried forward.
    cell[ch.delay_target] = ch.delay_value;

    opn2_slot& op1 = ch.slots[0];
    // Feedback is the sum of operator 1's last two outputs and must be taken before the history
    // shifts. What operator 1 passes on is its previous output, so the others hear it one sample
    // late.
    const int32_t fb = ch.op1_history[0] + ch.op1_history[1];
    ch.op1_history[0] = ch.op1_history[1];
    // No single target means operator 1 feeds operators 2 and 4 now and operator 3 through the
    // delay cell, one sample later still.
    if (ch.op1_target == OPN2_TO_NONE) {
      cell[OPN2_TO_DELAY] = cell[OPN2_TO_OP2] = cell[OPN2_TO_OP4] = ch.op1_history[0];
    } else {
      cell[ch.op1_target] += ch.op1_history[0];
    }
    // A silent operator 1 still enters a zero in the history, so its feedback dies out after two
    // samples.
    ch.op1_history[1] = 0;
    uint32_t env = op1.eg_out + (op1.am_mask & am);
    if (env < OPN2_SILENT_ENV) {
      const uint32_t mod = ch.feedback ? uint32_t(fb) << ch.feedback : 0;
      ch.op1_history[1] = opn2_op_output(env, (mod + op1.phase) >> 10);
    }

    // Slots run in the order of operators 1, 3, 2, 4. Operator 3 goes before operator 2, so
    // operator 2 can reach it only through the delay cell, in the next sample.
    const opn2_slot& op3 = ch.slots[1];
    env = op3.eg_out + (op3.am_mask & am);
    if (env < OPN2_SILENT_ENV)
      cell[ch.op3_target] += opn2_op_output(env, (op3.phase >> 10) + uint32_t(cell[OPN2_TO_OP3] >> 1));

    const opn2_slot& op2 = ch.slots[2];
    env = op2.eg_out + (op2.am_mask & am);
    if (env < OPN2_SILENT_ENV)
      cell[ch.op2_target] += opn2_op_output(env, (op2.phase >> 10) + uint32_t(cell[OPN2_TO_OP2] >> 1));

    const opn2_slot& op4 = ch.slots[3];
    env = op4.eg_out + (op4.am_mask & am);
    if (env < OPN2_SILENT_ENV)
      cell[OPN2_TO_OUT] += opn2_op_output(env, (op4.phase >> 10) + uint32_t(cell[OPN2_TO_OP4] >> 1));

    ch.delay_value = cell[OPN2_TO_DELAY];
    opn2_channel_out[n] = cell[OPN2_TO_OUT];

    // Phases move after the output is taken, so a phase set to 0 by SSG-EG is heard at 0 before it
    // advances.
    if (ch.pm_depth == 0) {
      for (opn2_slot& op : ch.slots) op.phase += uint32_t(op.phase_step);
    } else if (n == OPN2_CH3 && (c.mode & OPN2_MODE_CH3)) {
      uint32_t bf[4];
      opn2_vibrato_sources(n, bf);
      for (int i = 0; i < 4; ++i)
        ch.slots[i].phase += opn2_vibrato_phase_step(ch.slots[i], bf[i], ch.pm_depth, c.lfo_pm);
    } else {
      opn2_channel_vibrato(ch);
    }
  }
}

// --- envelope generator --------------------------------------------------------

static inline bool opn2_eg_tick(uint32_t k, uint8_t shift, uint8_t select, int32_t& inc) {
  // The low shift bits of k must be zero and the next three pick the column. With shift 2, k = 12
  // passes and reads column 3, while k = 13 does nothing.
  if (k & ((1u << shift) - 1)) return false;
  inc = opn2_eg_step_table[select >> 3][(k >> shift) & 7];
  return true;
}

static void opn2_slot_envelope(opn2_slot& op, uint32_t k) {
  int32_t inc;
  const bool ssg = op.ssg_mode & 8;
  switch (op.eg_state) {
    case OPN2_EG_ATTACK:
      if (!opn2_eg_tick(k, op.attack_shift, op.attack_select, inc)) return;
      // ~level is -(level + 1), so the attack falls fast at first and slows near 0: level 1023
      // with inc 1 moves by -64 to 959. The shift rounds down, so any nonzero inc lowers the level
      // by at least 1 and the attack cannot stall.
      op.eg_level += (~op.eg_level * inc) >> 4;
      if (op.eg_level <= 0) {
        op.eg_level = 0;
        op.eg_state = op.sustain_level ? OPN2_EG_DECAY : OPN2_EG_SUSTAIN;
      }
      op.eg_out = opn2_ssg_level(op);
      return;
    case OPN2_EG_DECAY:
      if (!opn2_eg_tick(k, op.decay_shift, op.decay_select, inc)) return;
      // SSG-EG runs four times as fast and stops at 512, where opn2_slot_ssg takes over and
      // decides whether to hold or repeat.
      if (ssg) {
        if (op.eg_level < 512) {
          op.eg_level += 4 * inc;
          op.eg_out = opn2_ssg_level(op);
        }
      } else {
        op.eg_level += inc;
        op.eg_out = uint32_t(op.eg_level) + op.total_level;
      }
      if (uint32_t(op.eg_level) >= op.sustain_level) op.eg_state = OPN2_EG_SUSTAIN;
      return;
    case OPN2_EG_SUSTAIN:
      if (!opn2_eg_tick(k, op.sustain_shift, op.sustain_select, inc)) return;
      if (ssg) {
        if (op.eg_level < 512) {
          op.eg_level += 4 * inc;
          op.eg_out = opn2_ssg_level(op);
        }
      } else {
        // Sustain has no next phase to enter, so the level is capped at 1023, full attenuation.
        op.eg_level = std::min(op.eg_level + inc, 1023);
        op.eg_out = uint32_t(op.eg_level) + op.total_level;
      }
      return;
    case OPN2_EG_RELEASE:
      if (!opn2_eg_tick(k, op.release_shift, op.release_select, inc)) return;
      // In release an SSG-EG operator counts as finished at 512 rather than 1023, then jumps to
      // full attenuation.
      if (ssg) {
        if (op.eg_level < 512) op.eg_level += 4 * inc;
        if (op.eg_level >= 512) {
          op.eg_state = OPN2_EG_OFF;
          op.eg_level = 1023;
        }
      } else {
        op.eg_level += inc;
        if (op.eg_level >= 1023) {
          op.eg_state = OPN2_EG_OFF;
          op.eg_level = 1023;
        }
      }
      // Release uses the level upright in both modes; the SSG-EG inversion applies only in the
      // other phases.
      op.eg_out = uint32_t(op.eg_level) + op.total_level;
      return;
    default: return;
  }
}

// Whether clock k moves the operator at all: its phase's rate shift must divide k.
static inline bool opn2_envelope_due(const opn2_slot& op, uint32_t k) {
  uint8_t shift;
  switch (op.eg_state) {
    case OPN2_EG_ATTACK: shift = op.attack_shift; break;
    case OPN2_EG_DECAY: shift = op.decay_shift; break;
    case OPN2_EG_SUSTAIN: shift = op.sustain_shift; break;
    case OPN2_EG_RELEASE: shift = op.release_shift; break;
    default: return false;
  }
  return (k & ((1u << shift) - 1)) == 0;
}

static void opn2_clock_envelopes(uint32_t k) {
  for (opn2_channel& ch : opn2_chip.channels)
    for (opn2_slot& op : ch.slots)
      if (opn2_envelope_due(op, k)) opn2_slot_envelope(op, k);
}

static inline bool opn2_ssg_due(const opn2_slot& op) {
  // This relies on the order of the state values: attack, decay and sustain have to compare
  // greater than release. Below 512 there is nothing to do, which keeps the per-sample check
  // cheap.
  return (op.ssg_mode & 8) && op.eg_level >= 512 && op.eg_state > OPN2_EG_RELEASE;
}

static void opn2_slot_ssg(opn2_slot& op) {
  if (!opn2_ssg_due(op)) return;
  if (op.ssg_mode & 1) {
    // Hold mode: with the alternate bit the invert state is fixed at 4 rather than toggled, so
    // running this again on later samples changes nothing.
    if (op.ssg_mode & 2) op.ssg_invert = 4;
    // If the held shape is upright, it drops to silence. If it is inverted the level stays put:
    // 512 inverts to (-1024) & 0x3FF = 0, so the output holds at its loudest.
    if (op.eg_state != OPN2_EG_ATTACK && (op.ssg_mode & 4) == op.ssg_invert) op.eg_level = 1023;
  } else {
    // Repeat mode either turns the next pass upside down or restarts the waveform from phase 0.
    if (op.ssg_mode & 2) op.ssg_invert ^= 4;
    else op.phase = 0;
    if (op.eg_state != OPN2_EG_ATTACK) {
      // Slow enough rates go through a real attack from the current level. At OPN2_INSTANT_ATTACK
      // or above the level jumps to 0, and a zero sustain level skips decay as in the normal
      // attack.
      if (op.attack_rate + op.ksr_value < OPN2_INSTANT_ATTACK) {
        op.eg_state = OPN2_EG_ATTACK;
      } else {
        op.eg_level = 0;
        op.eg_state = op.sustain_level ? OPN2_EG_DECAY : OPN2_EG_SUSTAIN;
      }
    }
  }
  // Both the level and the invert state may have changed, so the output attenuation is derived
  // afresh.
  op.eg_out = opn2_ssg_level(op);
}

static void opn2_ssg_step() {
  for (opn2_channel& ch : opn2_chip.channels)
    for (opn2_slot& op : ch.slots) opn2_slot_ssg(op);
}

static bool opn2_any_ssg() {
  for (const opn2_channel& ch : opn2_chip.channels)
    for (const opn2_slot& op : ch.slots)
      if (op.ssg_mode & 8) return true;
  return false;
}

// --- LFO and timers ------------------------------------------------------------

static inline void opn2_lfo_step() {
  opn2_record& c = opn2_chip;
  // A period of 0 means the LFO stands still, with its last AM and PM values left in force.
  if (!c.lfo_period) return;
  if (++c.lfo_timer < c.lfo_period) return;
  c.lfo_timer = 0;
  c.lfo_step = uint8_t((c.lfo_step + 1) & 127);
  // AM is a triangle that starts at its deepest: step 0 gives 126, steps 63 and 64 give 0, step
  // 127 gives 126 again. PM moves once per four steps, through 0-31.
  c.lfo_am = c.lfo_step < 64 ? 2u * (c.lfo_step ^ 63) : 2u * (c.lfo_step & 63);
  c.lfo_pm = c.lfo_step >> 2;
}

static inline void opn2_timer_a_tick() {
  opn2_record& c = opn2_chip;
  if (!(c.mode & 1)) return;
  // The decrement comes before the test, so a count of 1 expires on this sample. The timer reloads
  // even when mode bit 4 keeps the status flag from being set.
  if (--c.timer_a_count > 0) return;
  if (c.mode & 4) c.status |= 1;
  c.timer_a_count = int32_t(c.timer_a_period);
  if ((c.mode & OPN2_MODE_CH3) == OPN2_MODE_CSM) opn2_ch3_timer_press();
}

// Bit 1 of csm_key is a key bit one sample old, because the render loop shifts the field left once
// per sample.
static inline void opn2_csm_release() {
  if (opn2_chip.csm_key & 2) opn2_ch3_timer_release();
}

static void opn2_timer_b_step(int32_t count) {
  opn2_record& c = opn2_chip;
  if (!(c.mode & 2)) return;
  // The subtraction is done in 64 bits and limited at the floor, so a long render cannot overflow
  // the count.
  c.timer_b_count = int32_t(std::max<int64_t>(int64_t(c.timer_b_count) - count, OPN2_TIMER_COUNT_FLOOR));
  if (c.timer_b_count > 0) return;
  if (c.mode & 8) c.status |= 2;
  // One period is added per call: a count of 10 less 25 samples is -15, and a period of 20 brings
  // it to 5. If the count is still at or below 0, the next call expires again.
  c.timer_b_count = c.timer_b_period ? c.timer_b_count + int32_t(c.timer_b_period) : 0;
}

// --- render loop ---------------------------------------------------------------

// dac_track: channel 6's level per sample while the DAC has it (else the
// record's dac_level). The timers run only when asked.
static void opn2_render_samples(int32_t* out, int32_t count, const int32_t* dac_track, bool timers) {
  opn2_record& c = opn2_chip;
  opn2_frequency_refresh();
  // Checked once per call, since nothing in the loop changes ssg_mode.
  const bool ssg = opn2_any_ssg();
  for (int32_t s = 0; s < count; ++s) {
    if (ssg) opn2_ssg_step();
    if (c.dac_enable) {
      opn2_channel_out[5] = dac_track ? dac_track[s] : c.dac_level;
      opn2_channels_output(5);
    } else {
      opn2_channels_output(6);
    }
    opn2_lfo_step();
    // Envelopes are clocked on every third sample; the divider lives in the record, so the rhythm
    // carries across calls.
    if (++c.eg_divider >= 3) {
      c.eg_divider = 0;
      opn2_clock_envelopes(++c.eg_counter);
    }
    int32_t left = 0, right = 0;
    for (int n = 0; n < 6; ++n) {
      // Clipping is per channel, before panning. The pan masks are ANDed with the two's complement
      // value, so an all-ones mask passes it and 0 mutes that side.
      const uint32_t v = uint32_t(std::clamp(opn2_channel_out[n], -8192, 8192));
      left += int32_t(v & c.pan_mask[n][0]);
      right += int32_t(v & c.pan_mask[n][1]);
    }
    out[2 * s] = left;
    out[2 * s + 1] = right;
    if (timers) {
      // The shift must precede the timer tick. Otherwise a key bit set in bit 0 by this sample's
      // tick would reach the release position at once, and the note would have no length.
      c.csm_key = uint8_t(c.csm_key << 1);
      opn2_timer_a_tick();
      opn2_csm_release();
    }
  }
  if (timers) opn2_timer_b_step(count);
}

// Interleaves timer A with the samples, as CSM needs. It does not flush pending samples itself, so
// opn2_render_block does that before calling it.
void opn2_render_block_plain(int32_t* out, int32_t count) { opn2_render_samples(out, count, nullptr, true); }

// --- channel by channel --------------------------------------------------------
// Channels do not meet within a sample but through the LFO, the envelope clock
// and the timers, which depend on nothing a channel does. So a block is the
// same computed channel by channel: the LFO values and the envelope clock
// times of the block first, then each channel's samples with its state in
// locals, the timers last. Only CSM (timer A keying channel 3 at a sample)
// needs the sample-by-sample order.

static constexpr int32_t OPN2_CHUNK = 1024;
static constexpr int32_t OPN2_SHORT_BLOCK = 8;  // shorter blocks cost less sample by sample

// The tick arrays fit exactly: 1024 samples hold at most 342 ticks, at samples 0, 3 and on to
// 1023, and tick_at needs one more for the end mark. AM peaks at 126 and PM at 31, so bytes
// suffice.
struct opn2_block {
  int32_t count;
  uint8_t am[OPN2_CHUNK];  // lfo_am for each sample, before the sample's LFO step
  uint8_t pm[OPN2_CHUNK];
  int32_t tick_at[OPN2_CHUNK / 3 + 2];  // samples that clock the envelopes, then count
  uint32_t tick_k[OPN2_CHUNK / 3 + 2];  // the envelope counter each of them reaches
};
// These buffers are static and reused for each chunk, so two renders must never overlap.
static opn2_block opn2_block_plan;
static int32_t opn2_chan_out[OPN2_CHUNK];  // one channel's clipped output over the block
static int32_t opn2_mix[2][OPN2_CHUNK];    // left and right sums over the block

// Adds to the running sums, so opn2_mix has to be cleared before the first channel of a chunk.
static void opn2_mix_channel(const int32_t* chan, int n, int32_t count) {
  const uint32_t l = opn2_chip.pan_mask[n][0], r = opn2_chip.pan_mask[n][1];
  int32_t* __restrict left = opn2_mix[0];
  int32_t* __restrict right = opn2_mix[1];
  for (int32_t s = 0; s < count; ++s) {
    left[s] += int32_t(uint32_t(chan[s]) & l);
    right[s] += int32_t(uint32_t(chan[s]) & r);
  }
}

// A channel whose operators are all off and whose feedback and delay cells are
// empty sounds nothing and keeps nothing but its phases moving.
static bool opn2_channel_idle(const opn2_channel& ch) {
  // The cells matter as well as the envelopes: after operator 1 goes off, its last outputs still
  // travel through the history and the delay cell. Skipping the channel early would cut them
  // short.
  for (const opn2_slot& op : ch.slots)
    if (op.eg_state != OPN2_EG_OFF) return false;
  return (ch.op1_history[0] | ch.op1_history[1] | ch.delay_value) == 0;
}

// Channel 6 while the DAC has it: silent and its phases held, but its
// envelopes (and SSG-EG) go on.
static void opn2_channel_envelope_block(opn2_channel& ch, const opn2_block& b) {
  // Follows the render loop's order, SSG-EG before the sample and the envelope clock after it. The
  // end mark in tick_at equals count, which s never reaches, so tick cannot run past the list.
  bool ssg = false;
  for (const opn2_slot& op : ch.slots) ssg |= (op.ssg_mode & 8) != 0;
  const int32_t* tick = b.tick_at;
  for (int32_t s = 0; s < b.count; ++s) {
    if (ssg)
      for (opn2_slot& op : ch.slots) opn2_slot_ssg(op);
    if (s == *tick) {
      for (opn2_slot& op : ch.slots)
        if (opn2_envelope_due(op, b.tick_k[tick - b.tick_at])) opn2_slot_envelope(op, b.tick_k[tick - b.tick_at]);
      ++tick;
    }
  }
}

static void opn2_channel_idle_block(int n, const opn2_block& b) {
  opn2_channel& ch = opn2_chip.channels[n];
  if (ch.pm_depth == 0) {
    // Phases wrap at 32 bits, so one multiplication lands exactly where count separate additions
    // would. With vibrato the step varies with the LFO and has to be summed sample by sample.
    for (opn2_slot& op : ch.slots) op.phase += uint32_t(op.phase_step) * uint32_t(b.count);
    return;
  }
  uint32_t bf[4];
  opn2_vibrato_sources(n, bf);
  for (int32_t s = 0; s < b.count; ++s)
    for (int i = 0; i < 4; ++i) ch.slots[i].phase += opn2_vibrato_phase_step(ch.slots[i], bf[i], ch.pm_depth, b.pm[s]);
}

// What a channel uses beyond the plain sine chain, chosen per block so that the
// common case carries none of it.
enum : unsigned { OPN2_USES_AM = 1, OPN2_USES_VIBRATO = 2, OPN2_USES_SSG = 4 };

// Computes one channel over a whole chunk with phases, steps and feedback in locals, written back
// at the end. The steps of opn2_render_samples are repeated here in the same order; a change to
// one has to be made in the other, or output would depend on block length.
template <int ALG, unsigned USES> static void opn2_channel_block(int n, const opn2_block& b, int32_t* __restrict chan) {
  constexpr opn2_route r = opn2_routes[ALG];
  opn2_record& c = opn2_chip;
  opn2_channel& ch = c.channels[n];
  opn2_slot* const op = ch.slots;
  const uint32_t am_shift = ch.am_shift;
  const uint32_t fb_shift = ch.feedback;
  const uint32_t fb_mask = fb_shift ? ~0u : 0u;  // feedback 0 feeds nothing back
  const int32_t depth = ch.pm_depth;
  uint32_t p0 = op[0].phase, p1 = op[1].phase, p2 = op[2].phase, p3 = op[3].phase;
  uint32_t s0 = uint32_t(op[0].phase_step), s1 = uint32_t(op[1].phase_step), s2 = uint32_t(op[2].phase_step),
           s3 = uint32_t(op[3].phase_step);
  // Each operator's attenuation with AM added, held at OPN2_SILENT_ENV at
  // most (where the padded table gives silence): it changes only when the
  // envelope is clocked, SSG-EG steps or the LFO's AM moves.
  uint32_t am = USES & OPN2_USES_AM ? uint32_t(b.am[0]) >> am_shift : 0;
  uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  // Must be called again after anything that alters eg_out or am. The cap at OPN2_SILENT_ENV is
  // what lets the loop use opn2_op_lookup without testing for silence.
  auto attenuations = [&] {
    a0 = std::min(op[0].eg_out + (op[0].am_mask & am), OPN2_SILENT_ENV);
    a1 = std::min(op[1].eg_out + (op[1].am_mask & am), OPN2_SILENT_ENV);
    a2 = std::min(op[2].eg_out + (op[2].am_mask & am), OPN2_SILENT_ENV);
    a3 = std::min(op[3].eg_out + (op[3].am_mask & am), OPN2_SILENT_ENV);
  };
  attenuations();
  uint32_t bf[4] = {};
  if constexpr (USES & OPN2_USES_VIBRATO) opn2_vibrato_sources(n, bf);
  int32_t h0 = ch.op1_history[0], h1 = ch.op1_history[1], delayed = ch.delay_value;
  // No PM step has this value, so the first sample computes the vibrato steps.
  uint32_t pm_now = ~0u;
  const int32_t* tick = b.tick_at;
  const uint32_t* tick_k = b.tick_k;

  for (int32_t s = 0; s < b.count; ++s) {
    if constexpr (USES & OPN2_USES_SSG) {
      // The phases are stored before and reloaded after because opn2_slot_ssg may reset one to 0.
      // Without the round trip, the reset would be lost or old phases would come back.
      if (opn2_ssg_due(op[0]) | opn2_ssg_due(op[1]) | opn2_ssg_due(op[2]) | opn2_ssg_due(op[3])) {
        op[0].phase = p0, op[1].phase = p1, op[2].phase = p2, op[3].phase = p3;
        for (int i = 0; i < 4; ++i) opn2_slot_ssg(op[i]);
        p0 = op[0].phase, p1 = op[1].phase, p2 = op[2].phase, p3 = op[3].phase;
        attenuations();
      }
    }
    if constexpr (USES & OPN2_USES_VIBRATO) {
      // PM holds for many samples at a time, so the four steps are recomputed only when it moves.
      // They stay in locals, leaving phase_step as the unmodulated value.
      if (b.pm[s] != pm_now) {
        pm_now = b.pm[s];
        s0 = opn2_vibrato_phase_step(op[0], bf[0], depth, pm_now);
        s1 = opn2_vibrato_phase_step(op[1], bf[1], depth, pm_now);
        s2 = opn2_vibrato_phase_step(op[2], bf[2], depth, pm_now);
        s3 = opn2_vibrato_phase_step(op[3], bf[3], depth, pm_now);
      }
    }
    if constexpr (USES & OPN2_USES_AM) {
      const uint32_t am_here = uint32_t(b.am[s]) >> am_shift;
      if (am_here != am) {
        am = am_here;
        attenuations();
      }
    }
    int32_t cell[6] = {0, 0, 0, 0, 0, 0};
    cell[r.delay] = delayed;

    const int32_t fb = h0 + h1;
    h0 = h1;
    // Algorithm 5 is the one routed to OPN2_TO_NONE in opn2_routes. The test here and the table
    // have to change together.
    if constexpr (ALG == 5) {
      cell[OPN2_TO_DELAY] = cell[OPN2_TO_OP2] = cell[OPN2_TO_OP4] = h0;
    } else {
      cell[r.op1] += h0;
    }
    // The new output goes into h1 and is not routed until the next sample; this sample has already
    // passed on h0.
    h1 = opn2_op_lookup(a0, (((uint32_t(fb) << fb_shift) & fb_mask) + p0) >> 10);
    cell[r.op3] += opn2_op_lookup(a1, (p1 >> 10) + uint32_t(cell[OPN2_TO_OP3] >> 1));
    cell[r.op2] += opn2_op_lookup(a2, (p2 >> 10) + uint32_t(cell[OPN2_TO_OP2] >> 1));
    cell[OPN2_TO_OUT] += opn2_op_lookup(a3, (p3 >> 10) + uint32_t(cell[OPN2_TO_OP4] >> 1));
    delayed = cell[OPN2_TO_DELAY];
    p0 += s0, p1 += s1, p2 += s2, p3 += s3;
    chan[s] = std::clamp(cell[OPN2_TO_OUT], -8192, 8192);

    // The envelope moves after the sample is written, and the attenuations are rebuilt only if
    // some operator was due.
    if (s == *tick) {
      const uint32_t k = *tick_k;
      bool moved = false;
      for (int i = 0; i < 4; ++i)
        if (opn2_envelope_due(op[i], k)) opn2_slot_envelope(op[i], k), moved = true;
      if (moved) attenuations();
      ++tick;
      ++tick_k;
    }
  }
  op[0].phase = p0, op[1].phase = p1, op[2].phase = p2, op[3].phase = p3;
  ch.op1_history[0] = h0;
  ch.op1_history[1] = h1;
  ch.delay_value = delayed;
}

using opn2_channel_block_fn = void (*)(int, const opn2_block&, int32_t*);

template <int... I> static constexpr std::array<opn2_channel_block_fn, sizeof...(I)> opn2_make_channel_blocks(
    std::integer_sequence<int, I...>) {
  return {opn2_channel_block<(I >> 3), unsigned(I & 7)>...};
}
// By algorithm x 8 + OPN2_USES_* bits.
static constexpr auto opn2_channel_blocks = opn2_make_channel_blocks(std::make_integer_sequence<int, 64>{});

// A feature left out here is compiled out of the chosen loop, so a bit has to be set whenever any
// slot could need it.
static unsigned opn2_channel_uses(const opn2_channel& ch) {
  unsigned uses = ch.pm_depth ? unsigned(OPN2_USES_VIBRATO) : 0u;
  for (const opn2_slot& op : ch.slots) {
    if (op.am_mask) uses |= OPN2_USES_AM;
    if (op.ssg_mode & 8) uses |= OPN2_USES_SSG;
  }
  return uses;
}

// Advances the shared LFO and envelope counter for all channels, so it must run exactly once per
// chunk, before any channel reads the plan.
static void opn2_plan_block(int32_t count) {
  opn2_record& c = opn2_chip;
  opn2_block& b = opn2_block_plan;
  b.count = count;
  int nt = 0;
  for (int32_t s = 0; s < count; ++s) {
    // Taken before the LFO steps, matching the render loop, where a sample sounds with the values
    // left by the previous one.
    b.am[s] = uint8_t(c.lfo_am);
    b.pm[s] = uint8_t(c.lfo_pm);
    opn2_lfo_step();
    if (++c.eg_divider >= 3) {
      c.eg_divider = 0;
      b.tick_at[nt] = s;
      b.tick_k[nt++] = ++c.eg_counter;
    }
  }
  // End mark that stops readers of the list. From a divider of 0, a block of 8 ticks at samples 2
  // and 5, and the third entry is 8.
  b.tick_at[nt] = count;
}

// Timer A over a whole block: a count of c reaches 0 after c samples and starts
// again from the period.
static void opn2_timer_a_block(int32_t count) {
  opn2_record& c = opn2_chip;
  if (!(c.mode & 1)) return;
  // A count at or below 0 expires on the next sample, just like a count of 1.
  const int32_t first = std::max(c.timer_a_count, 1);
  if (count < first) {
    c.timer_a_count -= count;
    return;
  }
  if (c.mode & 4) c.status |= 1;
  const uint32_t period = std::max<uint32_t>(c.timer_a_period, 1);
  // With count 5, period 10 and 27 samples, expiries fall after 5, 15 and 25 samples; (27 - 5) %
  // 10 is 2, so 8 remain. However many expiries occur, the status flag is set once.
  c.timer_a_count = int32_t(period - uint32_t(count - first) % period);
}

// Channels 1-6 without the timers, in chunks.
static void opn2_render_channels(int32_t* out, int32_t count, const int32_t* dac_track) {
  opn2_record& c = opn2_chip;
  // The short path refreshes the pitches itself, and timers are off because the callers account
  // for them separately.
  if (count < OPN2_SHORT_BLOCK) {
    opn2_render_samples(out, count, dac_track, false);
    return;
  }
  opn2_frequency_refresh();
  while (count > 0) {
    const int32_t n = std::min(count, OPN2_CHUNK);
    opn2_plan_block(n);
    std::fill(opn2_mix[0], opn2_mix[0] + n, 0);
    std::fill(opn2_mix[1], opn2_mix[1] + n, 0);
    const int channels = c.dac_enable ? 5 : 6;
    for (int ch = 0; ch < channels; ++ch) {
      const opn2_channel& chan = c.channels[ch];
      // Tested per chunk, so a channel that fades out mid-chunk takes the cheap path from the next
      // one. It adds nothing to the mix, but its phases must keep moving for the next note.
      if (opn2_channel_idle(chan)) {
        opn2_channel_idle_block(ch, opn2_block_plan);
        continue;
      }
      opn2_channel_blocks[(chan.algorithm & 7) * 8 + opn2_channel_uses(chan)](ch, opn2_block_plan, opn2_chan_out);
      opn2_mix_channel(opn2_chan_out, ch, n);
    }
    if (c.dac_enable) {
      opn2_channel_envelope_block(c.channels[5], opn2_block_plan);
      if (!dac_track) {
        std::fill(opn2_chan_out, opn2_chan_out + n, c.dac_level);
        dac_track = opn2_chan_out;
      }
      opn2_mix_channel(dac_track, 5, n);
    }
    for (int32_t s = 0; s < n; ++s) {
      out[2 * s] = opn2_mix[0][s];
      out[2 * s + 1] = opn2_mix[1][s];
    }
    out += 2 * n;
    count -= n;
    if (dac_track) dac_track += n;
  }
}

// While the DAC has channel 6, a sample loop asks for a sample or two before
// every write of register 0x2A. Those requests are only noted (with the DAC
// level each sample gets) and rendered together at the next access that needs
// the chip's samples or changes anything else. The timers depend on the sample
// count alone, so they run at once.
static int32_t* opn2_pending_out;
static int32_t opn2_pending_count;
static int32_t opn2_dac_track[OPN2_CHUNK];

void opn2_flush() {
  // Has to run before chip state changes, since the noted samples are rendered from the record as
  // it stands now. The output buffer they were requested for must still exist.
  if (!opn2_pending_count) return;
  const int32_t n = opn2_pending_count;
  opn2_pending_count = 0;
  opn2_render_channels(opn2_pending_out, n, opn2_dac_track);
}

// Forgets the noted samples: their buffer stays unwritten and the channels do not advance, though
// the timers have already counted them.
void opn2_drop_pending() { opn2_pending_count = 0; }

static void opn2_timers_block(int32_t count) {
  opn2_timer_a_block(count);
  opn2_timer_b_step(count);
}

void opn2_render_block(int32_t* out, int32_t count) {
  opn2_record& c = opn2_chip;
  // A nonzero csm_key means a timed key press is still passing through, so the sample-by-sample
  // path goes on even after CSM is switched off. Pending samples come first to keep time in order.
  if (c.csm_key || ((c.mode & OPN2_MODE_CH3) == OPN2_MODE_CSM && (c.mode & 1))) {
    opn2_flush();
    opn2_render_block_plain(out, count);
    return;
  }
  if (c.dac_enable && count <= OPN2_CHUNK) {
    // A request joins the pending run only if its buffer follows directly on the last one and the
    // total fits opn2_dac_track; two floats of position per sample are not involved, just two
    // ints, left and right.
    if (opn2_pending_count &&
        (out != opn2_pending_out + 2 * opn2_pending_count || opn2_pending_count + count > OPN2_CHUNK))
      opn2_flush();
    if (!opn2_pending_count) opn2_pending_out = out;
    // The level is copied now because it may be rewritten before the flush; each sample keeps the
    // level in force when it was requested.
    for (int32_t i = 0; i < count; ++i) opn2_dac_track[opn2_pending_count + i] = c.dac_level;
    opn2_pending_count += count;
    // Run at once so that the status flags are current even though the samples are not rendered
    // yet.
    opn2_timers_block(count);
    return;
  }
  // Earlier samples are rendered first, since this block continues from the state they leave
  // behind.
  opn2_flush();
  opn2_render_channels(out, count, nullptr);
  opn2_timers_block(count);
}
