// YM2612 (OPN2), the FM chip of the Mega Drive family: six four-operator
// channels, two timers, CSM, a DAC on channel 6.
//
// Time: the chip counts in its own samples, one per 1008 mclk; the sound manager
// renders every sample before an access first, so a register write takes effect
// from the next sample and the timers (counted in samples) are exact at every
// status read.
//
// Levels are logarithmic attenuations (eg_out: 0 loudest to 1023 silent, about
// 0.094 dB a step) added to a log-sine value and turned linear by one lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr size_t OPN2_RECORD_SIZE = 3336;  // the record's image, before the detune indexes
// Then a detune index and a spare byte for each of the 6 x 4 operators.
inline constexpr size_t OPN2_SNAPSHOT_SIZE = OPN2_RECORD_SIZE + 6 * 4 * 2;

enum : uint8_t { OPN2_EG_OFF = 0, OPN2_EG_RELEASE = 1, OPN2_EG_SUSTAIN = 2, OPN2_EG_DECAY = 3, OPN2_EG_ATTACK = 4 };

// Where an operator's output goes: the inputs of the other operators, the
// one-sample delay cell, the channel output, or nowhere (algorithm 5's
// operator 1, which feeds three inputs itself).
enum : uint8_t {
  OPN2_TO_OP2 = 0,
  OPN2_TO_OP3 = 1,
  OPN2_TO_OP4 = 2,
  OPN2_TO_DELAY = 3,
  OPN2_TO_OUT = 4,
  OPN2_TO_NONE = 5,
};

struct opn2_slot {
  uint8_t detune_row;  // DT 0-7, the row of detune_table
  uint8_t ksr_shift;   // 3 - KS
  uint32_t attack_rate;
  uint32_t decay_rate;
  uint32_t sustain_rate;
  uint32_t release_rate;
  uint8_t ksr_value;   // the channel's key code >> ksr_shift
  uint32_t multiple;   // 2 x MUL, 1 for MUL 0
  uint32_t phase;      // sine index in bits 19-10
  int32_t phase_step;  // -1: to be recomputed before the next sample
  uint8_t eg_state;
  uint32_t total_level;  // TL x 8
  int32_t eg_level;      // 0 loudest .. 1023 silent
  uint32_t sustain_level;
  uint32_t eg_out;  // eg_level (inverted by SSG-EG when it asks) + total_level
  uint8_t attack_shift, attack_select;
  uint8_t decay_shift, decay_select;
  uint8_t sustain_shift, sustain_select;
  uint8_t release_shift, release_select;
  uint8_t ssg_mode;    // register 0x90 bits 3-0
  uint8_t ssg_invert;  // 0 or 4
  uint8_t key_on;
  uint32_t am_mask;  // all ones when AM is on
};

struct opn2_channel {
  opn2_slot slots[4];  // register order: operator 1, 3, 2, 4
  uint8_t algorithm;
  uint8_t feedback;
  int32_t op1_history[2];                                                // operator 1's two last outputs, older first
  uint8_t op1_target, op3_target, op2_target, op4_target, delay_target;  // OPN2_TO_*
  int32_t delay_value;                                                   // the delayed operator sum
  int32_t pm_depth;                                                      // PMS x 32
  uint8_t am_shift;
  uint32_t freq_base;   // (fnum << 6) >> (7 - block)
  uint8_t key_code;     // block << 2 | fkey
  uint32_t block_fnum;  // block << 11 | fnum
};

struct opn2_record {
  opn2_channel channels[6];
  uint8_t dac_enable;
  int32_t dac_level;  // (register 0x2A - 128) << 6
  uint16_t address;   // latched register, bank 1 = 0x100-0x1FF
  uint8_t status;     // bit 0 timer A overflow, bit 1 timer B overflow
  uint32_t mode;      // register 0x27
  uint8_t fnum_latch;
  uint32_t timer_a_value;
  uint32_t timer_a_period;  // samples
  int32_t timer_a_count;
  uint32_t timer_b_value;
  uint32_t timer_b_period;  // samples
  int32_t timer_b_count;
  int32_t detune_table[8][32];
  uint32_t ch3_freq_base[3];
  uint8_t ch3_fnum_latch;
  uint8_t ch3_key_code[3];
  uint32_t ch3_block_fnum[3];
  uint8_t csm_key;
  uint32_t pan_mask[6][2];  // left, right: opn2_output_mask when the side is on
  uint32_t eg_counter;
  uint32_t eg_divider;  // samples since the last envelope clock, 0-2
  uint8_t lfo_step;     // 0-127
  uint32_t lfo_timer;
  uint32_t lfo_period;  // samples per LFO step, 0 = off
  uint32_t lfo_am;      // 0-126
  uint32_t lfo_pm;      // 0-31
};
static_assert(std::is_trivially_copyable_v<opn2_record>);
extern opn2_record opn2_chip;
extern uint32_t opn2_output_mask;

void opn2_build_tables();
void opn2_chip_clear();
void opn2_bus_write(unsigned port, uint8_t value);
void opn2_render_block(int32_t* out, int32_t count);
// The same samples computed one sample at a time across all channels, as the
// chip's steps are listed; the render hook uses it while CSM runs and the
// tests hold the channel-by-channel path above against it.
void opn2_render_block_plain(int32_t* out, int32_t count);
// Renders the samples the render hook has only noted (see opn2_render_block).
void opn2_flush();
void opn2_drop_pending();
void opn2_set_dac_precision(int bits);  // 9 to 14
inline uint8_t opn2_status() { return opn2_chip.status & 3; }

size_t opn2_snapshot_write(uint8_t* dest);
size_t opn2_snapshot_read(const uint8_t* src);

// Internals shared by the register side and the synthesis.
void opn2_route_ops(int channel);
void opn2_slot_level_refresh(opn2_slot& op);
void opn2_slot_timer_press(opn2_slot& op);
void opn2_slot_timer_release(opn2_slot& op);
void opn2_ch3_timer_press();
void opn2_ch3_timer_release();
