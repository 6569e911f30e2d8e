#include "audio/synth.h"

#include <algorithm>
#include <cstring>

#include "audio/bbuf.h"
#include "audio/opll.h"
#include "audio/opn2.h"
#include "audio/pcmout.h"
#include "audio/sn76489.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/snapshot_bytes.h"

constinit synth_fm_bookkeeping synth_fm_state = {nullptr, 0, SYNTH_PERIOD_YM2612, 0, 0};
constinit int32_t synth_fm_samples[SYNTH_FM_SAMPLES_MAX * 2] = {};
constinit uint32_t synth_fm_start = 0;

static void synth_no_render(int32_t* out, int32_t count) { std::memset(out, 0, sizeof(int32_t) * 2 * size_t(count)); }
static void synth_no_reset() {}
static void synth_no_write(unsigned, uint8_t) {}

void (*synth_fm_render_hook)(int32_t*, int32_t) = synth_no_render;
void (*synth_fm_reset_hook)() = synth_no_reset;
void (*synth_fm_write_hook)(unsigned, uint8_t) = synth_no_write;

static int32_t* synth_fm_write_pos() {
  synth_fm_bookkeeping& s = synth_fm_state;
  if (!s.write_ptr) s.write_ptr = synth_fm_samples;
  return s.write_ptr;
}

// Pairs still free in synth_fm_samples: no access time, however late, renders past its end.
static int32_t synth_fm_room() { return SYNTH_FM_SAMPLES_MAX - int32_t((synth_fm_write_pos() - synth_fm_samples) / 2); }

void synth_select_chips() {
  synth_fm_bookkeeping& s = synth_fm_state;
  if (model_is_md_family(machine_model)) {
    opn2_drop_pending();
    opn2_chip = {};
    opn2_build_tables();
    opn2_set_dac_precision(user_settings.fm_dac_bits);
    synth_fm_reset_hook = opn2_chip_clear;
    synth_fm_render_hook = opn2_render_block;
    synth_fm_write_hook = opn2_bus_write;
    s.period = SYNTH_PERIOD_YM2612;
  } else {
    opll_build_tables();
    opll_chip = {};
    opll_rate_setup();
    synth_fm_reset_hook = opll_chip_clear;
    synth_fm_render_hook = opll_render_block;
    synth_fm_write_hook = opll_bus_write;
    s.period = SYNTH_PERIOD_YM2413;
  }
  // The output stage attached the PSG before the set-up settled the model (an
  // 8-bit game's table row can make it an SG-1000): the noise follows it now.
  sn_attach(sn_state.left_buf, sn_state.right_buf, machine_model != MODEL_SG1000);
  sn_set_stereo_mix(0xFF, user_settings.psg_gain, 0, user_settings.psg_noise_boost);
}

void synth_restart() {
  synth_fm_bookkeeping& s = synth_fm_state;
  synth_fm_reset_hook();
  sn_restart();
  // The reset leaves the Game Gear's stereo register all on (and every other
  // machine has no other mix), so the PSG sounds every channel on both sides
  // again, as a state taken now would restore it.
  sn_set_stereo_mix(0xFF, user_settings.psg_gain, 0, user_settings.psg_noise_boost);
  s.last_left = s.last_right = 0;
  s.write_ptr = synth_fm_samples;
  s.time = 0;
  synth_fm_start = 0;
}

void synth_fm_catch_up(uint32_t t) {
  synth_fm_bookkeeping& s = synth_fm_state;
  if (t <= s.time) return;
  const uint32_t n = std::min<uint32_t>((t - s.time + s.period - 1) / s.period, uint32_t(synth_fm_room()));
  if (n == 0) return;
  synth_fm_render_hook(synth_fm_write_pos(), int32_t(n));
  s.time += n * s.period;
  s.write_ptr += 2 * n;
}

uint8_t synth_fm_status_at(uint32_t t) {
  synth_fm_catch_up(t);
  return opn2_status();
}

void synth_fm_reset_at(uint32_t t) {
  synth_fm_catch_up(t);
  synth_fm_reset_hook();
}

static inline void synth_fm_enter(bbuf* buf, int32_t& last, int32_t sample, uint32_t t, bool full, int32_t gain) {
  const int32_t v = gain == 100 ? sample : int32_t(int64_t(sample) * gain / 100);
  const int32_t delta = v - last;
  last = v;
  if (!buf || delta == 0) return;  // a step of 0 adds nothing
  if (full) bbuf_add_step(buf, delta, t);
  else bbuf_add_step_fast(buf, delta, t);
}

int32_t synth_frame_close() {
  synth_fm_bookkeeping& s = synth_fm_state;
  const uint32_t frame_length = line_start_clock;
  sn_frame_close(frame_length);

  int32_t* const start = synth_fm_samples;
  int32_t* end = synth_fm_write_pos();
  uint32_t time_end = s.time;
  if (frame_length > s.time) {
    const uint32_t n = std::min<uint32_t>((frame_length - s.time + s.period - 1) / s.period, uint32_t(synth_fm_room()));
    if (n) synth_fm_render_hook(end, int32_t(n));
    end += 2 * n;
    time_end += n * s.period;
  }

  if (model_is_md_family(machine_model)) opn2_flush();  // samples the chip has only noted

  bbuf* left = pcmout_record.main_left;
  bbuf* right = pcmout_record.main_right;
  const bool full = user_settings.fm_full_steps != 0;
  const int32_t gain = user_settings.fm_gain;
  uint32_t t = synth_fm_start;
  int32_t* pair = start;
  if (pair < end) {
    do {
      synth_fm_enter(left, s.last_left, pair[0], t, full, gain);
      synth_fm_enter(right, s.last_right, pair[1], t, full, gain);
      pair += 2;
      t += s.period;
    } while (pair < end && t < frame_length);
  }

  // Pairs an access rendered past the frame end open the next frame.
  const size_t carried = size_t(end - pair);
  if (carried) std::memmove(start, pair, sizeof(int32_t) * carried);
  s.write_ptr = start + carried;
  if (t >= frame_length) {
    synth_fm_start = t - frame_length;
    s.time = time_end - frame_length;
  } else {
    synth_fm_start = s.time = 0;  // a frame longer than the sample buffer: the grid starts again
  }

  if (!left || !right) return 0;
  bbuf_end_frame(left, frame_length);
  bbuf_end_frame(right, frame_length);
  return bbuf_samples_ready(left);
}

size_t synth_snapshot_write(uint8_t* dest) {
  const bool md = model_is_md_family(machine_model);
  uint8_t* p = dest;
  p += md ? opn2_snapshot_write(p) : opll_snapshot_write(p);
  p += sn_snapshot_write(p);
  snapshot_writer w{p};
  w.put32(synth_fm_start);
  return size_t(w.p - dest);
}

size_t synth_snapshot_read(const uint8_t* src) {
  const bool md = model_is_md_family(machine_model);
  const uint8_t* p = src;
  p += md ? opn2_snapshot_read(p) : opll_snapshot_read(p);
  p += sn_snapshot_read(p);
  snapshot_reader r{p};
  const uint32_t period = synth_fm_state.period ? synth_fm_state.period : SYNTH_PERIOD_YM2612;
  // Between frames the first sample lies within one period of the frame start.
  synth_fm_start = r.get32() % period;
  synth_fm_state.time = synth_fm_start;
  if (md) opn2_set_dac_precision(user_settings.fm_dac_bits);
  return size_t(r.p - src);
}
