// Band-limited step buffer: producers add level changes (steps) stamped in their
// input clock; the buffer spreads each over a few 44,100 Hz output samples and
// the read-out integrates them back into levels.
//
// Time: a step time is counted in input clocks from the start of the current
// sound frame. `offset` holds the output position of time 0 in 52-bit fixed
// point, counted from the first unread sample; bbuf_end_frame moves it on by
// the frame, and its integer part is then the number of samples ready.
//
// The integer part of a position is at most 12 bits (positions are 64-bit), so
// no step, however late its time, can reach past the last kernel tap of
// `samples`: the array is 4410 + 18 entries and a step touches 16 from index
// 4095 at most.
#pragma once

#include <cstdint>

inline constexpr int32_t BBUF_SIZE = 4410;  // 0.1 s at 44,100 Hz
inline constexpr int32_t BBUF_REACH = 18;   // kernel reach past the last whole sample
inline constexpr int BBUF_FRAC_BITS = 52;

struct bbuf {
  uint64_t factor;                          // output samples per input clock, 52 fraction bits
  uint64_t offset;                          // output position of input time 0, 52 fraction bits
  int32_t size;                             // BBUF_SIZE
  int32_t integrator;                       // running level of the read-out, scaled by 2^15
  int32_t samples[BBUF_SIZE + BBUF_REACH];  // delta accumulators, index 0 = first unread sample
};

// Row r: taps 0-7 of the 16-tap step kernel at phase r/32; taps 8-15 of phase r
// are row 32 - r reversed. Every phase sums to 32768.
extern const int16_t (&bbuf_step_table)[33][8];

bbuf* bbuf_create();  // nullptr when memory is exhausted
void bbuf_free(bbuf* buf);
void bbuf_set_clock_ratio(bbuf* buf, double clock_rate, double sample_rate);
void bbuf_clear(bbuf* buf);
void bbuf_add_step(bbuf* buf, int32_t delta, uint32_t time);
void bbuf_remove(bbuf* buf, int32_t count);
// Read count samples into out[0], out[2], ... (one side of interleaved stereo):
// _set replaces, _add adds with saturation. Both return count.
int32_t bbuf_drain_set(int16_t* out, bbuf* buf, int32_t count);
int32_t bbuf_drain_add(int16_t* out, bbuf* buf, int32_t count);

// Two-tap linear step on the kernel's centre taps (no band limiting).
inline void bbuf_add_step_fast(bbuf* buf, int32_t delta, uint32_t time) {
  const uint64_t pos = uint64_t(time) * buf->factor + buf->offset;
  const uint32_t i = uint32_t(pos >> BBUF_FRAC_BITS);
  const int64_t f = int64_t((pos >> 37) & 0x7FFF);
  const int64_t e = f * delta;
  buf->samples[i + 7] = int32_t(uint32_t(buf->samples[i + 7]) + uint32_t(int64_t(delta) * 32768 - e));
  buf->samples[i + 8] = int32_t(uint32_t(buf->samples[i + 8]) + uint32_t(e));
}

inline void bbuf_end_frame(bbuf* buf, uint32_t frame_length) { buf->offset += uint64_t(frame_length) * buf->factor; }

inline int32_t bbuf_samples_ready(const bbuf* buf) { return int32_t(buf->offset >> BBUF_FRAC_BITS); }
