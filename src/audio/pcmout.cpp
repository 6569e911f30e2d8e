/*
 * Turns one frame of buffered level steps into interleaved 16-bit stereo. pcmout_open creates the
 * buffers and hands them to their producers. pcmout_frame then closes the synth frame, tops up the
 * Mega CD producers, drains the main pair, adds the other pairs on top and filters the sum.
 * pcmout_close takes the buffers away from the producers before freeing them. The filter histories
 * live across frames, so a frame continues the sound of the one before until pcmout_flush clears
 * them.
 */
#include "audio/pcmout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/bbuf.h"
#include "audio/sn76489.h"
#include "audio/synth.h"
#include "console/machine.h"
#include "console/settings.h"
#include "megacd/cddrv.h"
#include "megacd/rf5c164.h"

constinit pcmout_state pcmout_record = {};
constinit int16_t pcmout_frame_buffer[PCMOUT_MAX_FRAMES][2] = {};
constinit tone_eq_state tone_eq_record = {};
// Last low-pass output of each side, carried over so that the filter does not restart at a frame
// boundary.
static constinit int16_t pcmout_lowpass_hist[2] = {};

// Without buffers (a failed open) the frames still have their length, in silence.
static constinit double pcmout_silent_pending = 0;

static constexpr double PCMOUT_PI = 3.1415927410125732;  // single-precision pi
static constexpr double TONE_EQ_DENORMAL_GUARD = 2.3283064370807974e-10;
static constexpr uint8_t OUTPUT_FILTER_LOWPASS = 1;
static constexpr uint8_t OUTPUT_FILTER_EQ = 2;

// Walks the six buffer pointers of pcmout_state as an array: 0-1 main, 2-3 PCM, 4-5 CD audio. They
// must stay adjacent and in this order.
static bbuf** pcmout_slots() { return &pcmout_record.main_left; }
static constexpr int PCMOUT_SLOTS = 6;

void pcmout_close() {
  // The producers let go of their buffers first, or they would write steps into freed memory.
  sn_detach();
  if (pcmout_record.pcm_left) {
    rf5c164_audio_rate(nullptr, nullptr);
    cddrv_audio_rate(nullptr, nullptr);
  }
  bbuf** slot = pcmout_slots();
  for (int i = 0; i < PCMOUT_SLOTS; ++i) {
    bbuf_free(slot[i]);
    slot[i] = nullptr;
  }
}

int pcmout_open(double frame_rate) {
  const uint32_t lines = pal_timing ? 313 : 262;
  // With a frame rate given, the clock is scaled so that one emulated frame lasts exactly one host
  // frame: 60 x 262 x 3420 = 53,762,400 Hz makes a frame of 896,040 mclk yield 44,100 / 60 = 735
  // samples.
  const double clock = frame_rate == 0 ? double(mclk_hz) : frame_rate * lines * MCLK_PER_LINE;
  pcmout_close();
  pcmout_record = {};
  pcmout_record.sample_rate = PCMOUT_RATE;
  pcmout_record.frame_rate = frame_rate;
  pcmout_silent_pending = 0;

  pcmout_record.main_left = bbuf_create();
  pcmout_record.main_right = bbuf_create();
  if (!pcmout_record.main_left || !pcmout_record.main_right) {
    pcmout_close();
    return -1;
  }
  bbuf_set_clock_ratio(pcmout_record.main_left, clock, PCMOUT_RATE);
  bbuf_set_clock_ratio(pcmout_record.main_right, clock, PCMOUT_RATE);
  sn_attach(pcmout_record.main_left, pcmout_record.main_right, machine_model != MODEL_SG1000);

  if (machine_model == MODEL_MCD) {
    bbuf** slot = pcmout_slots();
    for (int i = 2; i < PCMOUT_SLOTS; ++i) {
      slot[i] = bbuf_create();
      if (!slot[i]) {
        pcmout_close();
        return -1;
      }
    }
    rf5c164_audio_rate(pcmout_record.pcm_left, pcmout_record.pcm_right);
    cddrv_audio_rate(pcmout_record.cdda_left, pcmout_record.cdda_right);
  }
  pcmout_flush();
  return 0;
}

// Empties the buffers and filter histories and copies the equaliser settings. tone_eq_sample reads
// the copies, so a changed setting is heard after the next flush.
void pcmout_flush() {
  bbuf** slot = pcmout_slots();
  for (int i = 0; i < PCMOUT_SLOTS; ++i)
    if (slot[i]) bbuf_clear(slot[i]);
  pcmout_lowpass_hist[0] = pcmout_lowpass_hist[1] = 0;

  tone_eq_state& eq = tone_eq_record;
  eq = {};
  // Before the first open the record holds rate 0, which must not become a divisor.
  const double rate = pcmout_record.sample_rate ? pcmout_record.sample_rate : PCMOUT_RATE;
  // One-pole coefficient for the cutoff: 880 Hz at 44,100 Hz gives 2 x sin(0.0627), about 0.125.
  eq.low_coef = 2 * std::sin(PCMOUT_PI * user_settings.eq_low_hz / rate);
  eq.high_coef = 2 * std::sin(PCMOUT_PI * user_settings.eq_high_hz / rate);
  eq.low_gain = user_settings.eq_low_gain / 100.0;
  eq.mid_gain = user_settings.eq_mid_gain / 100.0;
  eq.high_gain = user_settings.eq_high_gain / 100.0;
}

// Splits the input into three bands: l is four cascaded low-passes, h is the delayed input minus a
// second such cascade, and m is what remains. The bands sum to v, so equal gains change just the
// volume.
double tone_eq_sample(int32_t x) {
  tone_eq_state& eq = tone_eq_record;
  const double v = x;
  // The tiny constant keeps a decaying pole from sinking into denormal numbers, which are slow on
  // many processors.
  eq.low_pole[0] += eq.low_coef * (v - eq.low_pole[0]) + TONE_EQ_DENORMAL_GUARD;
  for (int s = 1; s < 4; ++s) eq.low_pole[s] += eq.low_coef * (eq.low_pole[s - 1] - eq.low_pole[s]);
  const double l = eq.low_pole[3];
  eq.high_pole[0] += eq.high_coef * (v - eq.high_pole[0]) + TONE_EQ_DENORMAL_GUARD;
  for (int s = 1; s < 4; ++s) eq.high_pole[s] += eq.high_coef * (eq.high_pole[s - 1] - eq.high_pole[s]);
  // Read before the delay line shifts, so delay[2] is still the input of three calls ago.
  const double h = eq.delay[2] - eq.high_pole[3];
  eq.delay[2] = eq.delay[1];
  eq.delay[1] = eq.delay[0];
  eq.delay[0] = v;
  const double m = v - (l + h);
  return std::trunc(l * eq.low_gain + m * eq.mid_gain + h * eq.high_gain);
}

// Clamped before the cast, because converting an out-of-range double to int16_t is undefined.
static int16_t pcmout_clamp16(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

void pcmout_post_filter(int n) {
  const uint8_t filter = user_settings.output_filter;
  // The low-pass wins when both filter bits are set.
  if (filter & OUTPUT_FILTER_LOWPASS) {
    const int64_t a = uint16_t(user_settings.lowpass_factor);
    for (int side = 0; side < 2; ++side) {
      int64_t p = pcmout_lowpass_hist[side];
      for (int k = 0; k < n; ++k) {
        // The weights add up to 65536, so p stays within 16 bits. With a = 32768 and p = 0, two
        // inputs of 1000 give 500, then 750.
        p = (p * a + pcmout_frame_buffer[k][side] * (65536 - a)) >> 16;
        pcmout_frame_buffer[k][side] = int16_t(p);
      }
      pcmout_lowpass_hist[side] = int16_t(p);
    }
  } else if (filter & OUTPUT_FILTER_EQ) {
    for (int k = 0; k < n; ++k) {
      pcmout_frame_buffer[k][0] = pcmout_clamp16(tone_eq_sample(pcmout_frame_buffer[k][0]));
      pcmout_frame_buffer[k][1] = pcmout_clamp16(tone_eq_sample(pcmout_frame_buffer[k][1]));
    }
  }
  if (user_settings.mono_output) {
    for (int k = 0; k < n; ++k) {
      const int16_t mid = int16_t((pcmout_frame_buffer[k][0] + pcmout_frame_buffer[k][1]) / 2);
      pcmout_frame_buffer[k][0] = pcmout_frame_buffer[k][1] = mid;
    }
  }
}

// The PCM input samples still missing for n output samples.
static uint64_t pcmout_pcm_missing(const bbuf* pcm, int32_t n) {
  // Counts in fixed point, rounding up. If an input sample is worth 0.5 output samples and the
  // offset is 0.25, n = 1 needs 0.75 / 0.5, so 2 inputs.
  const uint64_t target = uint64_t(n) << BBUF_FRAC_BITS;
  // The subtraction below is unsigned and would wrap if the buffer were already past the target.
  if (target < pcm->offset) return 0;
  return (target - pcm->offset + pcm->factor - 1) / pcm->factor;
}

// A producer that left fewer samples than the frame has only adds what it has.
static void pcmout_mix_in(bbuf* buf, int side, int32_t n) {
  bbuf_drain_add(&pcmout_frame_buffer[0][side], buf, std::min(n, bbuf_samples_ready(buf)));
}

int pcmout_frame() {
  // Called even without buffers, since it also rebases the PSG and FM times to the next frame.
  int32_t n = synth_frame_close();
  if (!pcmout_record.main_left) {
    if (pcmout_record.frame_rate <= 0) return 0;
    // The fraction carries over: at 32 frames per second 1378.125 samples are due, so seven frames
    // get 1378 and the eighth 1379.
    pcmout_silent_pending += PCMOUT_RATE / pcmout_record.frame_rate;
    n = std::min(int32_t(pcmout_silent_pending), PCMOUT_MAX_FRAMES);
    pcmout_silent_pending -= n;
    std::memset(pcmout_frame_buffer, 0, sizeof(int16_t) * 2 * size_t(n));
    return n;
  }
  n = std::min(n, PCMOUT_MAX_FRAMES);

  const bool mega_cd = pcmout_record.pcm_left != nullptr;
  if (mega_cd) {
    // The PCM chip renders its shortfall before the drain. The rebase below runs even when nothing
    // was missing.
    const uint64_t need = pcmout_pcm_missing(pcmout_record.pcm_left, n);
    if (need) rf5c164_render(int32_t(std::min<uint64_t>(need, BBUF_SIZE)));
    rf5c164_frame_rebase();
    cddrv_mix_cdda(n);
  }
  // These two overwrite the previous frame's samples, so they must come before the mixing that
  // adds to them.
  bbuf_drain_set(&pcmout_frame_buffer[0][0], pcmout_record.main_left, n);
  bbuf_drain_set(&pcmout_frame_buffer[0][1], pcmout_record.main_right, n);
  if (mega_cd) {
    pcmout_mix_in(pcmout_record.pcm_left, 0, n);
    pcmout_mix_in(pcmout_record.pcm_right, 1, n);
    pcmout_mix_in(pcmout_record.cdda_left, 0, n);
    pcmout_mix_in(pcmout_record.cdda_right, 1, n);
  }
  pcmout_post_filter(n);
  return n;
}
