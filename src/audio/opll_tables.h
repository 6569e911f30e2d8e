#pragma once
// YM2413 tables shared by the register side and the synthesis.
#include <cstdint>

// Envelope increments: a select value is a row x 8; row 13 is the instant
// attack, row 14 no change.
inline constexpr uint8_t opll_eg_step_table[15][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4}, {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4}, {8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
};
inline constexpr uint8_t OPLL_SELECT_MAX = 14 * 8;

// Rate r (rate field + KSR value, 0-95): the clock shift and the step row.
constexpr uint8_t opll_rate_shift(uint32_t r) { return (r >= 16 && r < 68) ? uint8_t(13 - (r - 16) / 4) : 0; }
constexpr uint8_t opll_rate_select(uint32_t r) {
  if (r < 16) return OPLL_SELECT_MAX;
  if (r < 68) return uint8_t((r & 3) * 8);
  if (r < 76) return uint8_t(32 + (r - 68) * 8);
  return 96;
}
