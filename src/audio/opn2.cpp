// YM2612 register interface, key on and off, timers, CSM, reset and save block.
#include "audio/opn2.h"

#include <algorithm>
#include <cstring>

#include "audio/opn2_tables.h"
#include "console/snapshot_bytes.h"

// Turns bus writes into changes of one global chip record, which the synthesis then reads sample
// by sample. A write to an address port only latches a register number; a data write first has the
// pending samples rendered, then goes to the common registers or to the channel and operator
// registers. Those decode the bits into ready-to-use rates, levels, masks and routes, and mark a
// channel's phase steps for recomputing where its pitch changed. Key on and off come from register
// 0x28 or from the CSM timer and share the same envelope code. The save block writes and reads the
// record in one fixed field order, and the reader forces values into range.
constinit opn2_record opn2_chip = {};
// All ones keeps the full 14 bits of a channel's output. Each pan_mask entry is either a copy of
// this value or 0, so a change here must be copied into the entries in use.
constinit uint32_t opn2_output_mask = 0xFFFFFFFF;

// Register 0x27.
static constexpr uint32_t OPN2_MODE_RUN_A = 0x01;
static constexpr uint32_t OPN2_MODE_RUN_B = 0x02;
static constexpr uint32_t OPN2_MODE_FLAG_A = 0x04;
static constexpr uint32_t OPN2_MODE_FLAG_B = 0x08;
static constexpr uint32_t OPN2_MODE_RESET_A = 0x10;
static constexpr uint32_t OPN2_MODE_RESET_B = 0x20;
// The two bits are one field: a change in either concerns channel 3's frequencies, but just the
// value 0x80 selects CSM, so 0xC0 must not be taken for it.
static constexpr uint32_t OPN2_MODE_CH3 = 0xC0;
static constexpr uint32_t OPN2_MODE_CSM = 0x80;  // bits 7-6 = 0b10

static constexpr int OPN2_CH3 = 2;
// Operators 1, 2, 3, 4 as slot records (register order 1, 3, 2, 4).
static constexpr int OPN2_OPERATOR_SLOT[4] = {0, 2, 1, 3};

// Rates reach at most 94 and ksr_value at most 31, a sum of 125, so the mask with 127 never alters
// a valid rate and only keeps the index inside the tables.
void opn2_rate_lookup(uint32_t r, uint8_t& shift, uint8_t& select) {
  shift = opn2_rate_shift[r & 127];
  select = opn2_rate_select[r & 127];
}

// Attack has its own lookup because the fastest rates don't step at all: opn2_press puts the level
// at 0 itself, so they get the select that adds nothing.
static void opn2_attack_lookup(opn2_slot& op) {
  const uint32_t r = op.attack_rate + op.ksr_value;
  if (r < OPN2_INSTANT_ATTACK) {
    opn2_rate_lookup(r, op.attack_shift, op.attack_select);
  } else {
    op.attack_shift = 0;
    op.attack_select = OPN2_SELECT_NONE;
  }
}

// Needed whenever ksr_value changes, since all four shift and select pairs depend on it. A
// register write that changes one rate redoes just that pair.
void opn2_slot_rates_refresh(opn2_slot& op) {
  opn2_attack_lookup(op);
  opn2_rate_lookup(op.decay_rate + op.ksr_value, op.decay_shift, op.decay_select);
  opn2_rate_lookup(op.sustain_rate + op.ksr_value, op.sustain_shift, op.sustain_select);
  opn2_rate_lookup(op.release_rate + op.ksr_value, op.release_shift, op.release_select);
}

// --- key on and off ------------------------------------------------------------

static void opn2_press(opn2_slot& op) {
  // While CSM holds the key, the timer has already started the operators that were off; a second
  // start would reset their phase and envelope.
  if (opn2_chip.csm_key) return;
  op.phase = 0;
  op.ssg_invert = 0;
  // A sustain level of 0 is reached the moment the attack ends, so the decay state is skipped.
  const uint8_t settled = op.sustain_level ? OPN2_EG_DECAY : OPN2_EG_SUSTAIN;
  if (op.attack_rate + op.ksr_value < OPN2_INSTANT_ATTACK) {
    // An operator already at level 0 has nothing left to attack. Otherwise the attack starts from
    // the current level, not from silence.
    op.eg_state = op.eg_level > 0 ? uint8_t(OPN2_EG_ATTACK) : settled;
  } else {
    op.eg_level = 0;
    op.eg_state = settled;
  }
  op.eg_out = opn2_ssg_level(op);  // ssg_invert is 0 here
}

static void opn2_release(opn2_slot& op) {
  // The states are ordered off 0, release 1, then the sounding ones, so this leaves operators
  // alone that are already released or off.
  if (op.eg_state <= OPN2_EG_RELEASE) return;
  op.eg_state = OPN2_EG_RELEASE;
  if (op.ssg_mode & 8) {
    // In release the output is no longer inverted, so the inverted level is made the real one to
    // keep the loudness from jumping: level 100 becomes 412. Both sides of the test are 0 or 4,
    // which lets them be compared directly.
    if ((op.ssg_mode & 4) != op.ssg_invert) op.eg_level = 512 - op.eg_level;
    // With SSG-EG on, 512 already counts as the end of the envelope. A level of 0 that was
    // inverted becomes 512 here, so the operator goes straight to silence.
    if (op.eg_level >= 512) {
      op.eg_level = 1023;
      op.eg_state = OPN2_EG_OFF;
    }
  }
  op.eg_out = uint32_t(op.eg_level) + op.total_level;
}

// key_on is set even when opn2_press does nothing because of CSM. The later timer release then
// sees the register's key and leaves the operator sounding.
static void opn2_slot_press(opn2_slot& op) {
  opn2_press(op);
  op.key_on = 1;
}

// During CSM the envelope keeps running and only key_on is cleared; the timer release then finds
// the key off and does the release.
static void opn2_slot_release(opn2_slot& op) {
  if (!opn2_chip.csm_key) opn2_release(op);
  op.key_on = 0;
}

// The timer versions leave key_on alone, so it always tells what register 0x28 last asked for.
void opn2_slot_timer_press(opn2_slot& op) { opn2_press(op); }
void opn2_slot_timer_release(opn2_slot& op) { opn2_release(op); }

void opn2_ch3_timer_press() {
  for (int o : OPN2_OPERATOR_SLOT) {
    opn2_slot& op = opn2_chip.channels[OPN2_CH3].slots[o];
    if (!op.key_on) opn2_slot_timer_press(op);
  }
  // Set only after the loop, because opn2_press returns at once when csm_key is set.
  opn2_chip.csm_key = 1;
}

// Releases just the operators that the register doesn't hold, then ends the CSM key so that
// register writes drive the envelopes again.
void opn2_ch3_timer_release() {
  for (int o : OPN2_OPERATOR_SLOT) {
    opn2_slot& op = opn2_chip.channels[OPN2_CH3].slots[o];
    if (!op.key_on) opn2_slot_timer_release(op);
  }
  opn2_chip.csm_key = 0;
}

// Bits 1-0 pick the channel within a bank, bit 2 the bank and bits 7-4 operators 1 to 4. For 0xF5,
// n is 1 + 3 = 4 and all four operators are keyed on. A channel field of 3 names no channel.
static void opn2_key_reg(uint32_t value) {
  if ((value & 3) == 3) return;
  const int n = int(value & 3) + ((value & 4) ? 3 : 0);
  for (int i = 0; i < 4; ++i) {
    opn2_slot& op = opn2_chip.channels[n].slots[OPN2_OPERATOR_SLOT[i]];
    const bool on = value & (0x10 << i);
    // Only a change of key acts, so writing key on twice doesn't restart the note.
    if (on && !op.key_on) opn2_slot_press(op);
    else if (!on && op.key_on) opn2_slot_release(op);
  }
}

// --- common registers ----------------------------------------------------------

static void opn2_mode_reg(uint32_t value) {
  opn2_record& c = opn2_chip;
  if ((value ^ c.mode) & OPN2_MODE_CH3) {
    // Channel 3 changes between one shared frequency and its per-operator ones, so its steps must
    // be recomputed.
    c.channels[OPN2_CH3].slots[0].phase_step = -1;
    // Leaving CSM with the key held would otherwise leave csm_key set, and it blocks later
    // register key-ons.
    if ((value & OPN2_MODE_CH3) != OPN2_MODE_CSM && c.csm_key) opn2_ch3_timer_release();
  }
  // A timer is loaded only when its run bit goes from 0 to 1. Going from 0x01 to 0x03 gives 0x02,
  // so timer B is loaded and A keeps counting. The reset bits, in contrast, act on every write
  // that has them set.
  const uint32_t rising = value & ~c.mode;
  if (rising & OPN2_MODE_RUN_A) c.timer_a_count = int32_t(c.timer_a_period);
  if (rising & OPN2_MODE_RUN_B) c.timer_b_count = int32_t(c.timer_b_period);
  if (value & OPN2_MODE_RESET_A) c.status &= ~1;
  if (value & OPN2_MODE_RESET_B) c.status &= ~2;
  // Stored last, since the tests above compare the new value with the old one.
  c.mode = value;
}

static void opn2_common_reg(uint32_t address, uint32_t value) {
  opn2_record& c = opn2_chip;
  switch (address) {
    case 0x22:
      if (value & 8) {
        // Only the step length changes here; the LFO goes on from its present step. Turning it
        // off, below, puts it back to step 0.
        c.lfo_period = opn2_lfo_periods[value & 7];
      } else {
        c.lfo_period = 0;
        c.lfo_timer = 0;
        c.lfo_step = 0;
        c.lfo_pm = 0;
        c.lfo_am = OPN2_LFO_AM_AT_STEP0;
      }
      break;
    case 0x24:
      // The 10-bit timer A value arrives as eight high bits here and two low bits in 0x25. With
      // 0xFF and 2 the value is 1022 and the period 2 samples. The running count isn't touched.
      c.timer_a_value = (c.timer_a_value & 3) | (value << 2);
      c.timer_a_period = 1024 - c.timer_a_value;
      break;
    case 0x25:
      c.timer_a_value = (c.timer_a_value & 0x3FC) | (value & 3);
      c.timer_a_period = 1024 - c.timer_a_value;
      break;
    case 0x26:
      c.timer_b_value = value;
      // Timer B counts in units of 16 samples: 255 gives 16 samples, 0 gives 4096.
      c.timer_b_period = (256 - value) << 4;
      break;
    case 0x27: opn2_mode_reg(value); break;
    case 0x28: opn2_key_reg(value); break;
    default: break;
  }
}

// --- operator and channel registers --------------------------------------------

static void opn2_fnum_write(uint8_t latch, uint32_t value, uint8_t& key_code, uint32_t& freq_base,
                            uint32_t& block_fnum) {
  // Latch 0x22 with value 0x69 gives fnum 617 and block 4. freq_base is then (617 << 6) >> 3 =
  // 4936 and block_fnum 8192 + 617 = 8809. The table index 617 >> 7 is 4, and can't exceed 15 for
  // an 11-bit fnum.
  const uint32_t fnum = ((latch & 7u) << 8) + value;
  // The latch must be kept to six bits by the caller; a block above 7 would make the shift count
  // below negative and wrap.
  const uint32_t block = latch >> 3;
  key_code = uint8_t((block << 2) | opn2_fkey_table[fnum >> 7]);
  freq_base = (fnum << 6) >> (7 - block);
  block_fnum = (block << 11) | fnum;
}

static void opn2_channel_reg(uint32_t address, uint32_t value) {
  if ((address & 3) == 3) return;
  const uint32_t group = address & 0xF0;
  // Bit 8 isn't part of group, so both banks are checked alike. This also drops the writes to
  // 0x120-0x12F that opn2_bus_write passes on.
  if (group < 0x30 || group > 0xB0) return;
  const int n = int(address & 3) + ((address & 0x100) ? 3 : 0);
  opn2_record& c = opn2_chip;
  opn2_channel& ch = c.channels[n];
  // Bits 3-2 count the operators in register order (1, 3, 2, 4), which is also the order of slots,
  // so no mapping through OPN2_OPERATOR_SLOT is needed.
  opn2_slot& op = ch.slots[(address >> 2) & 3];
  const uint32_t sub = (address >> 2) & 3;
  switch (group) {
    case 0x30:
      // Multiples are stored doubled so that MUL 0, which means one half, stays an integer.
      op.multiple = (value & 15) ? 2 * (value & 15) : 1;
      op.detune_row = uint8_t((value >> 4) & 7);
      // The mark goes on slot 0 whichever operator was written: it stands for the whole channel.
      ch.slots[0].phase_step = -1;
      break;
    case 0x40:
      op.total_level = (value & 0x7F) << 3;
      // With SSG-EG on, the level may have to be inverted before total_level is added, so the
      // plain sum won't do.
      if (op.ssg_mode & 8) opn2_slot_level_refresh(op);
      else op.eg_out = uint32_t(op.eg_level) + op.total_level;
      break;
    case 0x50: {
      // Rate 0 stays 0 instead of becoming 32, so that even with ksr_value added (at most 31) it
      // stays below the lowest non-zero rate, 34.
      op.attack_rate = (value & 0x1F) ? 32 + 2 * (value & 0x1F) : 0;
      const uint8_t shift = uint8_t(3 - (value >> 6));
      // The shift shares its register with the attack rate, so the channel is marked only if the
      // shift really changed.
      if (shift != op.ksr_shift) ch.slots[0].phase_step = -1;
      op.ksr_shift = shift;
      opn2_attack_lookup(op);
      break;
    }
    case 0x60:
      op.decay_rate = (value & 0x1F) ? 32 + 2 * (value & 0x1F) : 0;
      opn2_rate_lookup(op.decay_rate + op.ksr_value, op.decay_shift, op.decay_select);
      // All ones or zero, so the tremolo can be applied with an AND instead of a branch.
      op.am_mask = (value & 0x80) ? 0xFFFFFFFF : 0;
      break;
    case 0x70:
      op.sustain_rate = (value & 0x1F) ? 32 + 2 * (value & 0x1F) : 0;
      opn2_rate_lookup(op.sustain_rate + op.ksr_value, op.sustain_shift, op.sustain_select);
      break;
    case 0x80:
      op.sustain_level = opn2_sl_table[value >> 4];
      // The new sustain level may lie at or before the point the decay has reached; the state then
      // moves on now.
      if (op.eg_state == OPN2_EG_DECAY && uint32_t(op.eg_level) >= op.sustain_level) op.eg_state = OPN2_EG_SUSTAIN;
      // Release has only four bits, spread over 34 to 94 in steps of 4. It has no zero case.
      op.release_rate = 34 + 4 * (value & 15);
      opn2_rate_lookup(op.release_rate + op.ksr_value, op.release_shift, op.release_select);
      break;
    case 0x90:
      op.ssg_mode = uint8_t(value & 15);
      // SSG-EG shapes the output only in the attack, decay and sustain states; a released operator
      // keeps its plain level.
      if (op.eg_state > OPN2_EG_RELEASE) op.eg_out = opn2_ssg_level(op);
      break;
    case 0xA0:
      if (sub == 0) {
        // The low byte commits the frequency, using the high bits latched before. Software must
        // therefore write 0xA4-0xA6 first; that write alone changes no pitch. The latch is shared
        // by all six channels.
        opn2_fnum_write(c.fnum_latch, value, ch.key_code, ch.freq_base, ch.block_fnum);
        ch.slots[0].phase_step = -1;
      } else if (sub == 1) {
        c.fnum_latch = uint8_t(value & 0x3F);
      } else if (address & 0x100) {
        // 0x1A8-0x1AE: nothing
      } else if (sub == 2) {
        // The per-operator frequencies of channel 3 have their own latch, so they don't disturb
        // the one above.
        const int k = int(address & 3);
        opn2_fnum_write(c.ch3_fnum_latch, value, c.ch3_key_code[k], c.ch3_freq_base[k], c.ch3_block_fnum[k]);
        c.channels[OPN2_CH3].slots[0].phase_step = -1;
      } else {
        c.ch3_fnum_latch = uint8_t(value & 0x3F);
      }
      break;
    case 0xB0:
      if (sub == 0) {
        ch.feedback = uint8_t((value >> 3) & 7);
        ch.algorithm = uint8_t(value & 7);
        // The algorithm takes effect through the targets, which have to be rebuilt each time it
        // changes.
        opn2_route_ops(n);
      } else if (sub == 1) {
        ch.pm_depth = int32_t(value & 7) << 5;
        ch.am_shift = opn2_ams_shift[(value >> 4) & 3];
        c.pan_mask[n][0] = (value & 0x80) ? opn2_output_mask : 0;
        c.pan_mask[n][1] = (value & 0x40) ? opn2_output_mask : 0;
      }
      break;
    default: break;
  }
}

void opn2_route_ops(int n) {
  opn2_channel& ch = opn2_chip.channels[n];
  const opn2_route& r = opn2_routes[ch.algorithm & 7];
  ch.op1_target = r.op1;
  ch.op2_target = r.op2;
  ch.op3_target = r.op3;
  // Operator 4 is heard directly in every algorithm, so the table doesn't hold its target.
  ch.op4_target = OPN2_TO_OUT;
  ch.delay_target = r.delay;
}

// Inversion applies when the attack bit and ssg_invert differ and the operator isn't released or
// off. Bit 3 of ssg_mode isn't tested, so call this only for operators with SSG-EG on.
void opn2_slot_level_refresh(opn2_slot& op) {
  const bool inverted = (op.ssg_mode & 4) != op.ssg_invert && op.eg_state > OPN2_EG_RELEASE;
  op.eg_out = inverted ? opn2_inverted_level(op) : uint32_t(op.eg_level) + op.total_level;
}

void opn2_bus_write(unsigned port, uint8_t value) {
  opn2_record& c = opn2_chip;
  switch (port & 3) {
    case 0: c.address = value; return;
    // The bank is fixed by the port that took the address. Both data ports then write to the
    // latched register, whichever one is used.
    case 2: c.address = uint16_t(value | 0x100); return;
    default: break;
  }
  const uint32_t address = c.address;
  // Samples noted but not yet rendered must still be computed with the old register values. A
  // write to 0x2A changes only dac_level and doesn't ask for this.
  if (address != 0x2A) opn2_flush();
  if ((address & 0x1F0) == 0x20) {
    // Centres the unsigned sample and scales it to 14 bits: 0 gives -8192, 0x80 gives 0 and 0xFF
    // gives 8128.
    if (address == 0x2A) c.dac_level = (int32_t(value) - 128) << 6;
    else if (address == 0x2B) c.dac_enable = value & 0x80;
    else opn2_common_reg(address, value);
  } else {
    opn2_channel_reg(address, value);
  }
}

void opn2_set_dac_precision(int bits) {
  // Pending samples are rendered first so that they keep the old precision.
  opn2_flush();
  bits = std::clamp(bits, 9, 14);
  // Clears the low bits of the output: 14 bits clears none, 9 bits clears five and gives
  // 0xFFFFFFE0.
  opn2_output_mask = ~((1u << (14 - bits)) - 1);
  for (auto& side : opn2_chip.pan_mask)
    for (uint32_t& m : side)
      if (m) m = opn2_output_mask;
}

// Sets the counters and envelopes directly and the rest through the register code, so that derived
// rates, routes and masks agree with the registers. The latched address and detune_table are kept.
void opn2_chip_clear() {
  opn2_flush();
  opn2_record& c = opn2_chip;
  c.eg_divider = c.eg_counter = 0;
  c.lfo_period = c.lfo_timer = 0;
  c.lfo_step = 0;
  c.lfo_am = OPN2_LFO_AM_AT_STEP0;
  c.lfo_pm = 0;
  c.timer_a_count = c.timer_b_count = 0;
  c.csm_key = 0;
  c.dac_enable = 0;
  c.dac_level = 0;
  if (c.mode & OPN2_MODE_CH3) c.channels[OPN2_CH3].slots[0].phase_step = -1;
  c.status &= ~3;
  c.timer_b_value = c.timer_a_value = 0;
  // Both timers stopped and both reset bits set. The periods below match timer values of 0.
  c.mode = 0x30;
  c.timer_b_period = 4096;
  c.timer_a_period = 1024;
  for (opn2_channel& ch : c.channels) {
    ch.delay_value = 0;
    ch.op1_history[0] = ch.op1_history[1] = 0;
    for (opn2_slot& op : ch.slots) {
      op.phase_step = -1;
      op.phase = 0;
      op.ssg_invert = 0;
      op.key_on = 0;
      op.eg_state = OPN2_EG_OFF;
      op.eg_level = 1023;
      op.eg_out = 1023;
    }
  }
  // 0xC0 turns on left and right with no vibrato or tremolo; zero, as used for the other
  // registers, would mute every channel.
  for (uint32_t a = 0xB6; a >= 0xB4; --a) {
    opn2_channel_reg(a, 0xC0);
    opn2_channel_reg(a | 0x100, 0xC0);
  }
  // Going downward matters: 0xA4-0xA6 clear the frequency latch before 0xA0-0xA2 commit it, and
  // 0x90 turns SSG-EG off before 0x40 works out the level.
  for (uint32_t a = 0xB2; a >= 0x30; --a) {
    opn2_channel_reg(a, 0);
    opn2_channel_reg(a | 0x100, 0);
  }
}

// --- save block ----------------------------------------------------------------
// The record's image, field by field; reference fields carry the selector
// they stand for (detune row, routing target), which the reader ignores.

static void opn2_put_slot(snapshot_writer& w, const opn2_slot& op) {
  // One operator takes 76 bytes. The zero bytes after a lone byte field keep the next 32-bit field
  // on a multiple of four; they are part of the format and opn2_get_slot skips them one for one.
  w.put32(op.detune_row);
  w.put8(op.ksr_shift);
  w.put8(0), w.put16(0);
  w.put32(op.attack_rate);
  w.put32(op.decay_rate);
  w.put32(op.sustain_rate);
  w.put32(op.release_rate);
  w.put8(op.ksr_value);
  w.put8(0), w.put16(0);
  w.put32(op.multiple);
  w.put32(op.phase);
  w.put32(uint32_t(op.phase_step));
  w.put8(op.eg_state);
  w.put8(0), w.put16(0);
  w.put32(op.total_level);
  w.put32(uint32_t(op.eg_level));
  w.put32(op.sustain_level);
  w.put32(op.eg_out);
  w.put8(op.attack_shift), w.put8(op.attack_select);
  w.put8(op.decay_shift), w.put8(op.decay_select);
  w.put8(op.sustain_shift), w.put8(op.sustain_select);
  w.put8(op.release_shift), w.put8(op.release_select);
  w.put8(op.ssg_mode);
  w.put8(op.ssg_invert);
  w.put8(op.key_on);
  w.put8(0);
  w.put32(op.am_mask);
}

// Must read in exactly the order of opn2_put_slot. The values are taken raw here and limited later
// by opn2_slot_sanitize.
static void opn2_get_slot(snapshot_reader& r, opn2_slot& op) {
  r.get32();  // detune row reference: rebuilt from the index bytes
  op.ksr_shift = uint8_t(r.get8());
  r.get8(), r.get16();
  op.attack_rate = r.get32();
  op.decay_rate = r.get32();
  op.sustain_rate = r.get32();
  op.release_rate = r.get32();
  op.ksr_value = uint8_t(r.get8());
  r.get8(), r.get16();
  op.multiple = r.get32();
  op.phase = r.get32();
  op.phase_step = int32_t(r.get32());
  op.eg_state = uint8_t(r.get8());
  r.get8(), r.get16();
  op.total_level = r.get32();
  op.eg_level = int32_t(r.get32());
  op.sustain_level = r.get32();
  op.eg_out = r.get32();
  op.attack_shift = uint8_t(r.get8()), op.attack_select = uint8_t(r.get8());
  op.decay_shift = uint8_t(r.get8()), op.decay_select = uint8_t(r.get8());
  op.sustain_shift = uint8_t(r.get8()), op.sustain_select = uint8_t(r.get8());
  op.release_shift = uint8_t(r.get8()), op.release_select = uint8_t(r.get8());
  op.ssg_mode = uint8_t(r.get8());
  op.ssg_invert = uint8_t(r.get8());
  op.key_on = uint8_t(r.get8());
  r.get8();
  op.am_mask = r.get32();
}

size_t opn2_snapshot_write(uint8_t* dest) {
  // The image must show the chip after all the samples due so far, so these are rendered first.
  opn2_flush();
  const opn2_record& c = opn2_chip;
  snapshot_writer w{dest};
  for (const opn2_channel& ch : c.channels) {
    for (const opn2_slot& op : ch.slots) opn2_put_slot(w, op);
    w.put8(ch.algorithm);
    w.put8(ch.feedback);
    w.put16(0);
    w.put32(uint32_t(ch.op1_history[0]));
    w.put32(uint32_t(ch.op1_history[1]));
    // The targets go out in the order 1, 3, 2, 4, each byte widened to 32 bits.
    w.put32(ch.op1_target);
    w.put32(ch.op3_target);
    w.put32(ch.op2_target);
    w.put32(ch.op4_target);
    w.put32(ch.delay_target);
    w.put32(uint32_t(ch.delay_value));
    w.put32(uint32_t(ch.pm_depth));
    w.put8(ch.am_shift);
    w.put8(0), w.put16(0);
    w.put32(ch.freq_base);
    w.put8(ch.key_code);
    w.put8(0), w.put16(0);
    w.put32(ch.block_fnum);
  }
  w.put8(c.dac_enable);
  w.put8(0), w.put16(0);
  w.put32(uint32_t(c.dac_level));
  w.put16(c.address);
  w.put8(c.status);
  w.put8(0);
  w.put32(c.mode);
  w.put8(c.fnum_latch);
  w.put8(0), w.put16(0);
  w.put32(c.timer_a_value);
  w.put32(c.timer_a_period);
  w.put32(uint32_t(c.timer_a_count));
  w.put32(c.timer_b_value);
  w.put32(c.timer_b_period);
  w.put32(uint32_t(c.timer_b_count));
  for (const auto& row : c.detune_table)
    for (int32_t v : row) w.put32(uint32_t(v));
  for (uint32_t v : c.ch3_freq_base) w.put32(v);
  w.put8(c.ch3_fnum_latch);
  for (uint8_t v : c.ch3_key_code) w.put8(v);
  for (uint32_t v : c.ch3_block_fnum) w.put32(v);
  w.put8(c.csm_key);
  w.put8(0), w.put16(0);
  for (const auto& side : c.pan_mask) w.put32(side[0]), w.put32(side[1]);
  w.put32(c.eg_counter);
  w.put32(c.eg_divider);
  w.put8(c.lfo_step);
  w.put8(0), w.put16(0);
  w.put32(c.lfo_timer);
  w.put32(c.lfo_period);
  w.put32(c.lfo_am);
  w.put32(c.lfo_pm);
  // The detune indexes, each followed by a byte the reader skips (written as
  // 0, so that one machine state always gives one image).
  for (const opn2_channel& ch : c.channels)
    for (const opn2_slot& op : ch.slots) {
      w.put8(op.detune_row);
      w.put8(0);
    }
  // Six channels of 360 bytes and 1176 bytes of common state make 3336; the 48 index bytes bring
  // it to 3384. A field added or removed above must change the size constants and the reader as
  // well.
  return OPN2_SNAPSHOT_SIZE;
}

// Shifts, selects, states and indexes come back into their ranges: every one
// of them later addresses a table or sets a shift count.
static void opn2_slot_sanitize(opn2_slot& op) {
  op.ksr_shift = std::min<uint8_t>(op.ksr_shift, 3);
  // Key codes have five bits, so a shifted one can't exceed 31.
  op.ksr_value &= 31;
  op.attack_rate = std::min<uint32_t>(op.attack_rate, OPN2_MAX_RATE);
  op.decay_rate = std::min<uint32_t>(op.decay_rate, OPN2_MAX_RATE);
  op.sustain_rate = std::min<uint32_t>(op.sustain_rate, OPN2_MAX_RATE);
  op.release_rate = std::min<uint32_t>(op.release_rate, OPN2_MAX_RATE);
  // Twice the largest MUL, 15.
  op.multiple = std::min<uint32_t>(op.multiple, 30);
  op.eg_state = std::min<uint8_t>(op.eg_state, OPN2_EG_ATTACK);
  op.total_level &= 0x3F8;
  op.eg_level = std::clamp(op.eg_level, 0, 1023);
  op.sustain_level = std::min<uint32_t>(op.sustain_level, 992);
  // The highest level, 1023, plus the highest total level, 127 x 8 = 1016.
  op.eg_out = std::min<uint32_t>(op.eg_out, 1023 + 0x3F8);
  for (uint8_t* shift : {&op.attack_shift, &op.decay_shift, &op.sustain_shift, &op.release_shift})
    *shift = std::min<uint8_t>(*shift, 11);
  // A select is the start of a row of eight steps, so it is also rounded down to a multiple of 8:
  // 45 becomes 40.
  for (uint8_t* select : {&op.attack_select, &op.decay_select, &op.sustain_select, &op.release_select})
    *select = uint8_t(std::min<uint8_t>(*select, OPN2_SELECT_NONE) & ~7);
  op.ssg_mode &= 15;
  // Only 0 and 4 are valid, because it is compared directly with bit 2 of ssg_mode.
  op.ssg_invert &= 4;
  op.key_on &= 1;
}

size_t opn2_snapshot_read(const uint8_t* src) {
  // Pending samples belong to the state about to be overwritten, so they are dropped instead of
  // rendered.
  opn2_drop_pending();
  opn2_record& c = opn2_chip;
  snapshot_reader r{src};
  for (opn2_channel& ch : c.channels) {
    for (opn2_slot& op : ch.slots) opn2_get_slot(r, op);
    ch.algorithm = uint8_t(r.get8() & 7);
    ch.feedback = uint8_t(r.get8() & 7);
    r.get16();
    // Operator outputs and their sums stay far inside these bounds; a larger
    // value could only overflow the feedback and mixing sums.
    ch.op1_history[0] = std::clamp(int32_t(r.get32()), -8192, 8192);
    ch.op1_history[1] = std::clamp(int32_t(r.get32()), -8192, 8192);
    for (int i = 0; i < 5; ++i) r.get32();  // routing references: rebuilt below
    ch.delay_value = std::clamp(int32_t(r.get32()), -65536, 65536);
    ch.pm_depth = int32_t(r.get32() & 0xE0);
    ch.am_shift = uint8_t(std::min<uint32_t>(r.get8(), 8));
    r.get8(), r.get16();
    ch.freq_base = r.get32();
    ch.key_code = uint8_t(r.get8() & 31);
    r.get8(), r.get16();
    ch.block_fnum = r.get32() & 0x3FFF;
  }
  c.dac_enable = uint8_t(r.get8() & 0x80);
  r.get8(), r.get16();
  c.dac_level = std::clamp(int32_t(r.get32()), -8192, 8128);
  c.address = uint16_t(r.get16() & 0x1FF);
  c.status = uint8_t(r.get8() & 3);
  r.get8();
  c.mode = r.get32() & 0xFF;
  c.fnum_latch = uint8_t(r.get8() & 0x3F);
  r.get8(), r.get16();
  c.timer_a_value = r.get32() & 0x3FF;
  // At least 1, the period for the largest timer value, 1023.
  c.timer_a_period = std::clamp<uint32_t>(r.get32(), 1, 1024);
  c.timer_a_count = std::clamp(int32_t(r.get32()), OPN2_TIMER_COUNT_FLOOR, 1024);
  c.timer_b_value = r.get32() & 0xFF;
  c.timer_b_period = std::min<uint32_t>(r.get32(), 4096);
  c.timer_b_count = std::clamp(int32_t(r.get32()), OPN2_TIMER_COUNT_FLOOR, 4096);
  for (auto& row : c.detune_table)
    for (int32_t& v : row) v = int32_t(r.get32());
  for (uint32_t& v : c.ch3_freq_base) v = r.get32();
  c.ch3_fnum_latch = uint8_t(r.get8() & 0x3F);
  for (uint8_t& v : c.ch3_key_code) v = uint8_t(r.get8() & 31);
  for (uint32_t& v : c.ch3_block_fnum) v = r.get32() & 0x3FFF;
  c.csm_key = uint8_t(r.get8());
  r.get8(), r.get16();
  // Any non-zero saved mask counts as on and takes the current opn2_output_mask, so the precision
  // set now wins over the one in the image.
  for (auto& side : c.pan_mask)
    for (uint32_t& m : side) m = r.get32() ? opn2_output_mask : 0;
  c.eg_counter = r.get32();
  c.eg_divider = r.get32() % 3;
  c.lfo_step = uint8_t(r.get8() & 127);
  r.get8(), r.get16();
  c.lfo_timer = r.get32();
  c.lfo_period = r.get32();
  c.lfo_am = std::min<uint32_t>(r.get32(), 126);
  c.lfo_pm = r.get32() & 31;
  if (c.lfo_period > opn2_lfo_periods[0]) c.lfo_period = opn2_lfo_periods[0];
  // This also covers an LFO that is off: with period 0 the test always holds and the timer becomes
  // 0.
  if (c.lfo_timer >= c.lfo_period) c.lfo_timer = 0;
  // The detune indexes follow the whole record, so the operators are finished in this second pass,
  // and the routes rebuilt from the algorithms read earlier.
  for (int n = 0; n < 6; ++n) {
    opn2_channel& ch = c.channels[n];
    for (opn2_slot& op : ch.slots) {
      op.detune_row = uint8_t(r.get8() & 7);
      r.get8();
      opn2_slot_sanitize(op);
    }
    opn2_route_ops(n);
  }
  return OPN2_SNAPSHOT_SIZE;
}
