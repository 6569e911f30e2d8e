#pragma once
// YM2413 (OPLL): the FM sound unit of the 8-bit machines. Nine two-operator
// channels, the last three a five-voice rhythm section in rhythm mode, fifteen
// built-in instruments and one user instrument. One sample per 1080 mclk (72
// Z80 clocks); the sound manager renders whole samples through the hooks and
// resamples them.
//
// The record is the chip's save-state block, 5984 bytes in this layout, little
// endian. Levels are logarithmic attenuations in steps of 1/16 of a factor two
// until the last table lookup.
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum : uint8_t {
  OPLL_EG_OFF = 0,
  OPLL_EG_RELEASE = 1,
  OPLL_EG_SUSTAIN = 2,
  OPLL_EG_DECAY = 3,
  OPLL_EG_ATTACK = 4,
  OPLL_EG_DUMP = 5,
};

struct opll_slot {       // 84 bytes; slot 0 the modulator, slot 1 the carrier
  uint32_t attack_rate;  // 0 when AR = 0, else 16 + 4 x AR
  uint32_t decay_rate;
  uint32_t release_rate;
  uint8_t ksr_shift;  // 0 with KSR, else 2
  uint8_t ksl_shift;  // 31 for KSL 0, else 3 - KSL
  uint8_t ksr_value;  // key_code >> ksr_shift
  uint8_t multiple;   // twice the frequency multiple
  uint32_t phase;     // 16 fraction bits; sine index in bits 25-16
  uint32_t phase_step;
  uint8_t feedback_shift;  // 0, or FB + 8 (modulator)
  uint8_t reserved_25[3];
  int32_t op_history[2];  // the modulator's two last outputs, older first
  uint8_t eg_type;        // 0x20 sustained, 0 percussive
  uint8_t eg_state;       // OPLL_EG_*
  uint8_t reserved_38[2];
  uint32_t total_level;  // envelope steps
  int32_t tl_scaled;     // total_level + ksl_base >> ksl_shift
  int32_t eg_level;      // 0 loudest .. 255 silent
  uint32_t sustain_level;
  uint8_t dump_shift;
  uint8_t dump_select;  // row x 8 of the envelope step table
  uint8_t attack_shift;
  uint8_t attack_select;
  uint8_t decay_shift;
  uint8_t decay_select;
  uint8_t release_shift;
  uint8_t release_select;
  uint8_t sus_release_shift;  // percussive tones and SUS on
  uint8_t sus_release_select;
  uint8_t reserved_66[2];
  uint32_t key_on;   // bit 0 the channel's key bit, bit 1 the rhythm register
  uint32_t am_mask;  // 0xFFFFFFFF with AM
  uint8_t vibrato;   // 0x40 with vibrato
  uint8_t reserved_77[3];
  uint32_t wave_offset;  // 0 sine, 1024 half sine
};

struct opll_channel {  // 184 bytes
  opll_slot slots[2];
  uint32_t block_fnum;  // block << 9 | fnum
  uint32_t freq_base;   // fnum_table[2 x fnum] >> (7 - block)
  uint32_t ksl_base;
  uint8_t key_code;    // block and fnum bit 8
  uint8_t sustain_on;  // 0x20 with SUS
  uint8_t reserved_182[2];
};

struct opll_record {  // 5984 bytes
  opll_channel channels[9];
  uint8_t inst_vol[9];  // register 0x30 + n as last stored
  uint8_t reserved_1665[3];
  uint32_t eg_counter;
  uint32_t eg_timer;
  uint32_t eg_timer_step;
  uint32_t eg_timer_limit;
  uint8_t rhythm;  // register 0x0E & 0x3F
  uint8_t reserved_1685[3];
  uint32_t lfo_am_counter;
  uint32_t lfo_am_step;
  uint32_t lfo_pm_counter;
  uint32_t lfo_pm_step;
  uint32_t noise_lfsr;  // 23 bits
  uint32_t noise_phase;
  uint32_t noise_step;
  uint8_t instruments[19][8];  // 0 user, 1-15 melody, 16-18 rhythm
  uint32_t fnum_table[1024];
  uint8_t address;
  uint8_t output_enable;  // bit 0 of the last write to port 2 or 3
  uint8_t reserved_5966[18];
};
static_assert(std::is_trivially_copyable_v<opll_record>);
static_assert(sizeof(opll_slot) == 84 && sizeof(opll_channel) == 184 && sizeof(opll_record) == 5984);

extern opll_record opll_chip;

inline constexpr uint32_t OPLL_SAMPLE_MCLK = 1080;
inline constexpr size_t OPLL_SNAPSHOT_SIZE = 5984;
static_assert(sizeof(opll_record) == OPLL_SNAPSHOT_SIZE);

// Chip choice: the tables first, then the record cleared, then the rate constants.
void opll_build_tables();
void opll_rate_setup();

// Sound manager hooks: reset, bus write (port 0 address, 1 data, 2-3 output
// enable), render `count` stereo pairs (left = right) into `out`.
void opll_chip_clear();
void opll_bus_write(unsigned port, uint8_t value);
void opll_render_block(int32_t* out, int32_t count);

void opll_reg_store(uint32_t reg, uint32_t value);

// Silent channels and an all-silent chip skip their operators (the result is
// the same); tests turn it off to compare with the plain path.
extern bool opll_skip_silence;

// The record as its save-state block, field by field; the reader brings every
// index and level back into range. Both return OPLL_SNAPSHOT_SIZE.
size_t opll_snapshot_write(uint8_t* dest);
size_t opll_snapshot_read(const uint8_t* src);
