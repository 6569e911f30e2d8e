// Sound manager: chooses the FM chip and reaches it only through three hooks,
// renders whole FM samples lazily (when a data write, a status read or a reset
// needs the chip up to date), and at the frame end turns the frame's FM samples
// into level steps in the main step buffers beside the PSG's own.
//
// Time: mclk from the frame start, the stamp of the accessing CPU. `time` is the
// time of the next FM sample to render: every sample before it exists, so a
// write stamped t takes effect from the first sample at or after t ("caught
// up"). Between frames `time` equals `synth_fm_start`, within one period.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/opll.h"
#include "audio/opn2.h"
#include "audio/sn76489.h"

// Stereo pairs: 313 lines x 3420 mclk at 1008 mclk per sample need 1062.
inline constexpr int32_t SYNTH_FM_SAMPLES_MAX = 1080;
inline constexpr uint32_t SYNTH_PERIOD_YM2612 = 1008;  // 144 x 7
inline constexpr uint32_t SYNTH_PERIOD_YM2413 = 1080;  // 72 x 15

struct synth_fm_bookkeeping {
  int32_t* write_ptr;  // next free pair in synth_fm_samples
  uint32_t time;       // mclk of the next sample to render
  uint32_t period;     // mclk per FM sample
  int32_t last_left;   // FM level (after the FM gain) last entered per side
  int32_t last_right;
};
extern synth_fm_bookkeeping synth_fm_state;
extern int32_t synth_fm_samples[SYNTH_FM_SAMPLES_MAX * 2];  // (left, right) pairs of the frame
extern uint32_t synth_fm_start;                             // mclk of the first pair in synth_fm_samples

extern void (*synth_fm_render_hook)(int32_t* out, int32_t count);
extern void (*synth_fm_reset_hook)();
extern void (*synth_fm_write_hook)(unsigned port, uint8_t value);

void synth_select_chips();
// The sound manager's part of the reset sequence: the FM chip's reset hook, the
// PSG, and the FM sample bookkeeping (levels 0, buffer empty, time 0).
void synth_restart();
void synth_fm_catch_up(uint32_t time);
uint8_t synth_fm_status_at(uint32_t time);
void synth_fm_reset_at(uint32_t time);
// Runs the PSG and FM to the frame end (line_start_clock), rebases their times and
// returns the whole output samples ready in the main left buffer.
int32_t synth_frame_close();

// Sound block: the FM chip's block, the PSG's, then the first FM sample's time (u32).
inline constexpr size_t SYNTH_SNAPSHOT_MD = OPN2_SNAPSHOT_SIZE + SN_SNAPSHOT_SIZE + 4;   // YM2612, 3,572
inline constexpr size_t SYNTH_SNAPSHOT_SMS = OPLL_SNAPSHOT_SIZE + SN_SNAPSHOT_SIZE + 4;  // YM2413, 6,172
size_t synth_snapshot_write(uint8_t* dest);
size_t synth_snapshot_read(const uint8_t* src);
