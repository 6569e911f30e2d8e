// YM2413 register interface, instrument patches, key on/off and the reset.
#include "audio/opll.h"

#include <cstring>
#include <initializer_list>

#include "audio/opll_tables.h"

// The one chip state shared by the register code, the renderer and the snapshot functions. A
// zeroed record is not a silent one, because level 0 is the loudest: opll_chip_clear has to set
// the levels to 255 and load the instruments before rendering.
constinit opll_record opll_chip{};

namespace {

constexpr uint8_t opll_patch_rom[19][8] = {
    {0x49, 0x4C, 0x4C, 0x12, 0x00, 0x00, 0x00, 0x00}, {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x78, 0x00, 0x17},
    {0x13, 0x41, 0x1E, 0x0D, 0xD7, 0xF7, 0x13, 0x13}, {0x13, 0x01, 0x99, 0x04, 0xF2, 0xF4, 0x11, 0x23},
    {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x64, 0x40, 0x27}, {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x75, 0x08, 0x18},
    {0x31, 0x22, 0x16, 0x05, 0x90, 0x71, 0x00, 0x13}, {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x10, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07}, {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xF0, 0x70, 0x07}, {0x23, 0x01, 0x07, 0x11, 0xF0, 0xA4, 0x00, 0x22},
    {0x97, 0xC1, 0x24, 0x07, 0xFF, 0xF8, 0x22, 0x12}, {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xF4, 0x40, 0x44},
    {0x01, 0x01, 0x55, 0x03, 0xF3, 0x92, 0xF3, 0xF3}, {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
    {0x01, 0x01, 0x16, 0x00, 0xFD, 0xF8, 0x2F, 0x6D},  // bass drum
    {0x01, 0x01, 0x00, 0x00, 0xD8, 0xD8, 0xF9, 0xF8},  // hi-hat, snare drum
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xBA, 0x49, 0x55},  // tom-tom, top cymbal
};

constexpr uint8_t opll_mul_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Indexed by block_fnum >> 5, so 16 columns (the top four fnum bits) for each of the 8 blocks.
// Block 4 with fnum 0x120 gives 0x920 >> 5 = 73, which holds 52.
constexpr uint32_t opll_ksl_table[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,  4,
    6,  8,  10, 12, 14, 16, 0,  0,  0,  0,  0,  6,  10, 14, 16, 20, 22, 24,  26,  28,  30,  32,  0,   0,   0,  10,
    16, 22, 26, 30, 32, 36, 38, 40, 42, 44, 46, 48, 0,  0,  16, 26, 32, 38,  42,  46,  48,  52,  54,  56,  58, 60,
    62, 64, 0,  16, 32, 42, 48, 54, 58, 62, 64, 68, 70, 72, 74, 76, 78, 80,  0,   32,  48,  58,  64,  70,  74, 78,
    80, 84, 86, 88, 90, 92, 94, 96, 0,  48, 64, 74, 80, 86, 90, 94, 96, 100, 102, 104, 106, 108, 110, 112,
};

constexpr uint32_t MODULATOR = 0, CARRIER = 1;
constexpr uint32_t INSTANT_ATTACK_LIMIT = 77;
constexpr uint8_t INSTANT_ATTACK_SELECT = 104;  // the row of eight 8s
constexpr uint8_t RHYTHM_ON = 0x20;

// 16 + 4 x the 4-bit rate, or 0.
uint32_t rate_of(uint32_t field) { return field ? 16 + 4 * field : 0; }

// Register values reach at most 76 + 15 = 91; the cap also covers a larger ksr_value restored from
// a snapshot.
void rate_lookup(uint32_t r, uint8_t& shift, uint8_t& select) {
  if (r > 95) r = 95;
  shift = opll_rate_shift(r);
  select = opll_rate_select(r);
}

void attack_lookup(opll_slot& s) {
  // AR 15 gives 76, so it becomes instant from ksr_value 2 on (78 > 77), and AR 14 (72) from
  // ksr_value 6.
  if (s.attack_rate + s.ksr_value > INSTANT_ATTACK_LIMIT) {
    // Shift 0 steps on every envelope clock, and an increment of 8 ends the attack in one: from
    // level 255, (-256 * 8) >> 2 = -512 takes it below 0, which envelope_step clamps to 0.
    s.attack_shift = 0;
    s.attack_select = INSTANT_ATTACK_SELECT;
  } else {
    rate_lookup(s.attack_rate + s.ksr_value, s.attack_shift, s.attack_select);
  }
}

// tl_scaled is a cached sum, so this has to run after a change of total_level, ksl_shift or
// ksl_base.
void scale_level(opll_slot& s, const opll_channel& ch) {
  s.tl_scaled = int32_t(s.total_level + (ch.ksl_base >> s.ksl_shift));
}

void slot_rates_refresh(opll_channel& ch, opll_slot& s) {
  s.phase_step = s.multiple * ch.freq_base;
  const uint32_t r = ch.key_code >> s.ksr_shift;
  // The register writers look these rates up again when their own fields change, so here they
  // depend on ksr_value alone and an unchanged one saves the work.
  if (r != s.ksr_value) {
    s.ksr_value = uint8_t(r);
    attack_lookup(s);
    rate_lookup(s.decay_rate + r, s.decay_shift, s.decay_select);
    rate_lookup(s.release_rate + r, s.release_shift, s.release_select);
  }
  // The constants are on the scale of rate_of: 36 is rate 5, 44 is rate 7, and the 68 of the dump
  // is rate 13.
  rate_lookup(s.ksr_value + (ch.sustain_on ? 36u : 44u), s.sus_release_shift, s.sus_release_select);
  rate_lookup(s.ksr_value + 68u, s.dump_shift, s.dump_select);
}

void reg_mul_flags(opll_channel& ch, opll_slot& s, uint32_t v) {
  s.multiple = opll_mul_table[v & 15];
  s.ksr_shift = (v & 0x10) ? 0 : 2;
  s.eg_type = uint8_t(v & 0x20);
  s.vibrato = uint8_t(v & 0x40);
  s.am_mask = (v & 0x80) ? 0xFFFFFFFFu : 0;
  slot_rates_refresh(ch, s);
}

// A shift of 31 turns any table value (at most 112) into 0. Otherwise 0x40 gives 2 and 0xC0 gives
// 0, the full value. v must fit in 8 bits or the subtraction goes below 0.
uint8_t ksl_shift_of(uint32_t v) { return v < 64 ? 31 : uint8_t(3 - (v >> 6)); }

void reg_mod_level(opll_channel& ch, uint32_t v) {
  opll_slot& m = ch.slots[MODULATOR];
  m.ksl_shift = ksl_shift_of(v);
  m.total_level = (v & 0x3F) * 2;
  scale_level(m, ch);
}

// The byte is shared: bits 0-3 belong to the modulator, bits 4, 6 and 7 to the carrier. The
// carrier's total_level is left alone because it comes from the volume register.
void reg_wave_feedback(opll_channel& ch, uint32_t v) {
  opll_slot& m = ch.slots[MODULATOR];
  opll_slot& c = ch.slots[CARRIER];
  m.wave_offset = (v & 0x08) ? 1024 : 0;
  m.feedback_shift = (v & 7) ? uint8_t((v & 7) + 8) : 0;
  c.wave_offset = (v & 0x10) ? 1024 : 0;
  c.ksl_shift = ksl_shift_of(v);
  scale_level(c, ch);
}

void reg_attack_decay(opll_slot& s, uint32_t v) {
  s.attack_rate = rate_of(v >> 4);
  attack_lookup(s);
  s.decay_rate = rate_of(v & 15);
  rate_lookup(s.decay_rate + s.ksr_value, s.decay_shift, s.decay_select);
}

// For v = 0x17 the sustain level is 1 * 8 = 8 and the release rate 16 + 4 * 7 = 44.
void reg_sustain_release(opll_slot& s, uint32_t v) {
  s.sustain_level = (v >> 4) * 8;
  s.release_rate = rate_of(v & 15);
  rate_lookup(s.release_rate + s.ksr_value, s.release_shift, s.release_select);
}

void apply_byte(opll_channel& ch, uint32_t byte, uint32_t v) {
  switch (byte) {
    case 0: reg_mul_flags(ch, ch.slots[MODULATOR], v); break;
    case 1: reg_mul_flags(ch, ch.slots[CARRIER], v); break;
    case 2: reg_mod_level(ch, v); break;
    case 3: reg_wave_feedback(ch, v); break;
    case 4: reg_attack_decay(ch.slots[MODULATOR], v); break;
    case 5: reg_attack_decay(ch.slots[CARRIER], v); break;
    case 6: reg_sustain_release(ch.slots[MODULATOR], v); break;
    default: reg_sustain_release(ch.slots[CARRIER], v); break;
  }
}

// Envelope state, level and phase are not touched, so a sounding note goes on with the new
// settings.
void apply_patch(uint32_t instrument, opll_channel& ch) {
  for (uint32_t b = 0; b < 8; ++b) apply_byte(ch, b, opll_chip.instruments[instrument][b]);
}

// Two sources can hold a slot: bit 0 the channel key, bit 1 the rhythm register. The dump starts
// when neither was set, so repeating a key-on does not restart the note.
void key_on(opll_slot& s, uint32_t bit) {
  if (!s.key_on) s.eg_state = OPLL_EG_DUMP;
  s.key_on |= bit;
}

void key_release(opll_slot& s, uint32_t mask) {
  if (!s.key_on) return;
  s.key_on &= mask;
  // The slot is released once both sources have let go. The comparison leaves a slot that is
  // already off or releasing as it is.
  if (!s.key_on && s.eg_state > OPLL_EG_RELEASE) s.eg_state = OPLL_EG_RELEASE;
}

opll_slot& rhythm_slot(int k) {
  // bass drum (both slots of 7), snare (carrier of 8), tom-tom (modulator of 9),
  // top cymbal (carrier of 9), hi-hat (modulator of 8)
  static constexpr uint8_t ch[6] = {6, 6, 7, 8, 8, 7};
  // The order of k has to match bits[] in reg_rhythm, where the bass drum bit appears twice for
  // its two slots.
  static constexpr uint8_t slot[6] = {0, 1, 1, 0, 1, 0};
  return opll_chip.channels[ch[k]].slots[slot[k]];
}

void reg_rhythm(uint32_t v) {
  opll_record& c = opll_chip;
  if (v & RHYTHM_ON) {
    // The drum patches are loaded on entering rhythm mode; later writes change just the keys.
    if (!(c.rhythm & RHYTHM_ON)) {
      apply_patch(16, c.channels[6]);
      apply_patch(17, c.channels[7]);
      apply_patch(18, c.channels[8]);
      for (uint32_t n : {7u, 8u}) {
        opll_slot& m = c.channels[n].slots[MODULATOR];
        // This must follow apply_patch, which has just set the modulator level from patch byte 2.
        // Hi-hat and tom-tom take theirs from the high nibble instead: 0x30 gives 3 * 8 = 24.
        m.total_level = uint32_t(c.inst_vol[n] >> 4) * 8;
        scale_level(m, c.channels[n]);
      }
    }
    // key bits: 4 bass drum, 3 snare drum, 2 tom-tom, 1 top cymbal, 0 hi-hat
    static constexpr uint8_t bits[6] = {0x10, 0x10, 0x08, 0x04, 0x02, 0x01};
    for (int k = 0; k < 6; ++k) {
      if (v & bits[k]) key_on(rhythm_slot(k), 2);
      else key_release(rhythm_slot(k), ~2u);
    }
  } else {
    if (c.rhythm & RHYTHM_ON)
      for (uint32_t n = 6; n < 9; ++n) apply_patch(c.inst_vol[n] >> 4, c.channels[n]);
    for (int k = 0; k < 6; ++k) key_release(rhythm_slot(k), ~2u);
  }
  // Stored last, because the tests above compare the new value with the old mode.
  c.rhythm = uint8_t(v & 0x3F);
}

void reg_frequency(opll_channel& ch, uint32_t reg, uint32_t v) {
  uint32_t bf = ch.block_fnum;
  if (reg < 0x20) {
    bf = (bf & 0xF00) | v;
  } else {
    bf = ((v & 15) << 8) | (bf & 0xFF);
    for (opll_slot& s : ch.slots) {
      if (v & 0x10) {
        key_on(s, 1);
      } else {
        s.key_on &= ~1u;
        if (!s.key_on && s.eg_state > OPLL_EG_RELEASE) s.eg_state = OPLL_EG_RELEASE;
      }
    }
    ch.sustain_on = uint8_t(v & 0x20);
  }
  // Key and sustain bits are handled before this return, so a key-on at an unchanged pitch still
  // takes effect.
  if (bf == ch.block_fnum) return;
  ch.block_fnum = bf;
  ch.key_code = uint8_t((bf >> 8) & 15);
  ch.ksl_base = opll_ksl_table[bf >> 5];
  // The mask drops the block from the doubled value. Block 4, fnum 0x120: entry 576 is 576 * 4096,
  // >> 3 gives 294912; times a multiple of 2 that is 589824, or 9 sine entries a sample.
  ch.freq_base = opll_chip.fnum_table[(2 * bf) & 0x3FF] >> (7 - (bf >> 9));
  for (opll_slot& s : ch.slots) {
    scale_level(s, ch);
    slot_rates_refresh(ch, s);
  }
}

void reg_instrument_volume(uint32_t n, uint32_t v) {
  opll_record& c = opll_chip;
  opll_channel& ch = c.channels[n];
  opll_slot& carrier = ch.slots[CARRIER];
  carrier.total_level = (v & 15) * 8;
  scale_level(carrier, ch);
  if ((c.rhythm & RHYTHM_ON) && n >= 6) {
    if (n == 6) return;
    opll_slot& m = ch.slots[MODULATOR];  // hi-hat or tom-tom volume
    m.total_level = (v >> 4) * 8;
    scale_level(m, ch);
    return;
  }
  // inst_vol is stored on a change of instrument, not of volume, so rely on its high nibble alone.
  if ((v >> 4) != uint32_t(c.inst_vol[n] >> 4)) {
    c.inst_vol[n] = uint8_t(v);
    apply_patch(v >> 4, ch);
  }
}

}  // namespace

void opll_reg_store(uint32_t reg, uint32_t v) {
  opll_record& c = opll_chip;
  v &= 0xFF;
  if (reg > 0x3F) return;
  if (reg < 0x08) {
    c.instruments[0][reg] = uint8_t(v);
    // A user instrument byte reaches the channels playing instrument 0 at once (inst_vol below
    // 16). In rhythm mode the last three hold drum patches and are skipped.
    const uint32_t channels = (c.rhythm & RHYTHM_ON) ? 6 : 9;
    for (uint32_t n = 0; n < channels; ++n)
      if (c.inst_vol[n] < 16) apply_byte(c.channels[n], reg, v);
    return;
  }
  if (reg == 0x0E) {
    reg_rhythm(v);
    return;
  }
  if (reg < 0x10) return;
  const uint32_t k = reg & 15;
  const uint32_t n = k < 9 ? k : k - 9;  // offsets 9-15 address channels 1-7
  if (reg < 0x30) reg_frequency(c.channels[n], reg, v);
  else reg_instrument_volume(n, v);
}

void opll_bus_write(unsigned port, uint8_t value) {
  if (port & 2) opll_chip.output_enable = value & 1;
  else if (port & 1) opll_reg_store(opll_chip.address, value);
  else opll_chip.address = value;
}

void opll_chip_clear() {
  opll_record& c = opll_chip;
  c.eg_timer = 0;
  c.eg_counter = 0;
  // The shift register must not start at 0: with no bit set it would stay 0 and give no noise.
  c.noise_lfsr = 1;
  // Loaded before the register writes, since those may apply a patch from this table.
  std::memcpy(c.instruments, opll_patch_rom, sizeof c.instruments);
  opll_reg_store(0x0F, 0);
  for (uint32_t r = 0x3F; r >= 0x10; --r) opll_reg_store(r, 0);
  for (opll_channel& ch : c.channels)
    for (opll_slot& s : ch.slots) {
      s.wave_offset = 0;
      // Set after the register writes, whose key-off would leave a sounding slot in release rather
      // than off.
      s.eg_state = OPLL_EG_OFF;
      s.eg_level = 255;
    }
}

void opll_rate_setup() {
  opll_record& c = opll_chip;
  // The table has two entries per fnum so that vibrato can move the pitch by half an fnum.
  for (uint32_t i = 0; i < 1024; ++i) c.fnum_table[i] = i * 4096;
  // At these steps the tremolo table advances every 64 samples and the vibrato every 1024, while
  // the noise and the envelope are clocked once a sample.
  c.lfo_am_step = 0x40000;
  c.lfo_pm_step = 0x4000;
  c.noise_step = 0x10000;
  c.eg_timer_step = 0x10000;
  c.eg_timer_limit = 0x10000;
}
