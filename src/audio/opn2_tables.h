// YM2612 constant and derived tables, shared by the register side, the
// synthesis and the tests.
#pragma once

#include <cstdint>

#include "audio/opn2.h"

inline constexpr uint32_t OPN2_INSTANT_ATTACK = 94;  // attack rate + ksr at or above: no attack phase
inline constexpr uint8_t OPN2_SELECT_NONE = 144;     // the all-zero row of opn2_eg_step_table
inline constexpr uint32_t OPN2_MAX_RATE = 94;        // largest rate field value (32 + 2 x 31, 34 + 4 x 15)
inline constexpr uint32_t OPN2_LFO_AM_AT_STEP0 = 126;
inline constexpr uint32_t OPN2_SILENT_ENV = 832;  // envelope at or above: the operator is silent
// A timer count this far below zero only comes from renders much longer than
// the period; it saturates there instead of drifting toward an overflow.
inline constexpr int32_t OPN2_TIMER_COUNT_FLOOR = -(1 << 30);
inline constexpr int32_t OPN2_TL_ENTRIES = 6656;  // 13 rows of 256 (positive, negative) pairs
// Followed by zeros up to the largest sum of a sine value and a silent envelope.
inline constexpr int32_t OPN2_TL_PADDED = 4275 + OPN2_SILENT_ENV * 8 + 1;

inline constexpr uint32_t opn2_sl_table[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                               256, 288, 320, 352, 384, 416, 448, 992};
inline constexpr uint8_t opn2_fkey_table[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
inline constexpr uint8_t opn2_ams_shift[4] = {8, 3, 1, 0};
inline constexpr uint32_t opn2_lfo_periods[8] = {108, 77, 71, 67, 62, 44, 8, 5};

struct opn2_rate_tables {
  uint8_t shift[128];
  uint8_t select[128];
};

constexpr opn2_rate_tables opn2_make_rate_tables() {
  opn2_rate_tables t{};
  for (int r = 0; r < 128; ++r) {
    if (r < 34) {
      t.shift[r] = 11, t.select[r] = OPN2_SELECT_NONE;
    } else if (r < 36) {
      t.shift[r] = 11, t.select[r] = 0;
    } else if (r < 38) {
      t.shift[r] = 10, t.select[r] = 0;
    } else if (r < 40) {
      t.shift[r] = 10, t.select[r] = 16;
    } else if (r < 80) {
      t.shift[r] = uint8_t(9 - (r - 40) / 4), t.select[r] = uint8_t(8 * ((r - 40) % 4));
    } else if (r < 92) {
      t.shift[r] = 0, t.select[r] = uint8_t(32 + 8 * (r - 80));
    } else {
      t.shift[r] = 0, t.select[r] = 128;
    }
  }
  return t;
}
inline constexpr opn2_rate_tables opn2_rates = opn2_make_rate_tables();
inline constexpr const uint8_t* opn2_rate_shift = opn2_rates.shift;
inline constexpr const uint8_t* opn2_rate_select = opn2_rates.select;

// Envelope increments; a select value is a row number x 8.
inline constexpr uint8_t opn2_eg_step_table[19][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},         {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},         {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4},         {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 8, 4, 4, 4, 8},         {4, 8, 4, 8, 4, 8, 4, 8}, {4, 8, 8, 8, 4, 8, 8, 8},
    {8, 8, 8, 8, 8, 8, 8, 8}, {16, 16, 16, 16, 16, 16, 16, 16}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// Where operators 1, 2 and 3 and the delay cell send their output, by
// algorithm; operator 4 always feeds the channel output.
struct opn2_route {
  uint8_t op1, op2, op3, delay;
};
inline constexpr opn2_route opn2_routes[8] = {
    {OPN2_TO_OP2, OPN2_TO_DELAY, OPN2_TO_OP4, OPN2_TO_OP3}, {OPN2_TO_DELAY, OPN2_TO_DELAY, OPN2_TO_OP4, OPN2_TO_OP3},
    {OPN2_TO_OP4, OPN2_TO_DELAY, OPN2_TO_OP4, OPN2_TO_OP3}, {OPN2_TO_OP2, OPN2_TO_DELAY, OPN2_TO_OP4, OPN2_TO_OP4},
    {OPN2_TO_OP2, OPN2_TO_OUT, OPN2_TO_OP4, OPN2_TO_DELAY}, {OPN2_TO_NONE, OPN2_TO_OUT, OPN2_TO_OUT, OPN2_TO_OP3},
    {OPN2_TO_OP2, OPN2_TO_OUT, OPN2_TO_OUT, OPN2_TO_DELAY}, {OPN2_TO_OUT, OPN2_TO_OUT, OPN2_TO_OUT, OPN2_TO_DELAY},
};

// Built by opn2_build_tables.
// Held in 16 bits (every value fits) so that both stay in the first-level cache.
extern int16_t opn2_tl_table[OPN2_TL_PADDED];  // index 2x + sign, x in 1/256 of a factor two
extern uint16_t opn2_sin_table[1024];          // log-sine, doubled, sign in bit 0
extern int32_t opn2_pm_table[128][8][32];      // vibrato offset by fnum bits 10-4, depth, LFO PM step

void opn2_rate_lookup(uint32_t rate, uint8_t& shift, uint8_t& select);
void opn2_slot_rates_refresh(opn2_slot& op);

// An operator's attenuation from its envelope: SSG-EG shows the envelope
// upside down while its attack bit and the invert state differ.
inline uint32_t opn2_inverted_level(const opn2_slot& op) {
  return uint32_t((-512 - op.eg_level) & 0x3FF) + op.total_level;
}
inline uint32_t opn2_ssg_level(const opn2_slot& op) {
  const bool inverted = (op.ssg_mode & 8) && (op.ssg_mode & 4) != op.ssg_invert;
  return inverted ? opn2_inverted_level(op) : uint32_t(op.eg_level) + op.total_level;
}
