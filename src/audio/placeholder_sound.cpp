// Stand-in for the sound subsystem until it lands: silence of the right length each frame.
#include <cstring>

#include "audio/sound.h"
#include "console/machine.h"

// The definitions from here on provide the state that the sound headers declare extern.
pcmout_state pcmout_record;
int16_t pcmout_buffer[PCMOUT_MAX_FRAMES * 2];
synth_fm_bookkeeping synth_fm_state;
int32_t synth_fm_samples[SYNTH_FM_SAMPLES_MAX * 2];
uint32_t synth_fm_start;
opll_record opll_chip;

static double pcmout_pending;  // fractional stereo frames carried to the next frame

static void synth_no_reset() {}
static void synth_no_write(unsigned, uint8_t) {}
// The hooks start at empty functions rather than null, so synth_restart can call through them
// without a test.
void (*synth_fm_reset_hook)() = synth_no_reset;
void (*synth_fm_write_hook)(unsigned, uint8_t) = synth_no_write;

// Allocates no buffers, so it has no failure to report; the frame rate is what sets the length of
// the silence.
int pcmout_open(double frame_rate) {
  pcmout_close();
  pcmout_record = {};
  pcmout_record.frame_rate = frame_rate;
  pcmout_record.sample_rate = PCMOUT_RATE;
  pcmout_pending = 0;
  return 0;
}

int pcmout_frame() {
  if (pcmout_record.frame_rate <= 0) return 0;
  // Whole frames are taken out and the fraction stays: at 64 frames per second 689.0625 are due,
  // so the sixteenth frame has 690 instead of 689.
  pcmout_pending += PCMOUT_RATE / pcmout_record.frame_rate;
  int n = static_cast<int>(pcmout_pending);
  // Keeps the memset inside pcmout_buffer; the excess stays pending.
  if (n > PCMOUT_MAX_FRAMES) n = PCMOUT_MAX_FRAMES;
  pcmout_pending -= n;
  std::memset(pcmout_buffer, 0, sizeof(int16_t) * 2 * static_cast<size_t>(n));
  return n;
}

void pcmout_flush() { pcmout_pending = 0; }
void pcmout_close() {}

void synth_select_chips() {}

void synth_restart() {
  synth_fm_reset_hook();
  sn_restart();
  synth_fm_state.last_left = 0;
  synth_fm_state.last_right = 0;
  synth_fm_state.write_ptr = synth_fm_samples;
  synth_fm_state.time = 0;
  synth_fm_start = 0;
}
void synth_fm_catch_up(uint32_t) {}
uint8_t synth_fm_status_at(uint32_t) { return 0; }
void synth_fm_reset_at(uint32_t) {}
void opn2_set_dac_precision(int) {}

void sn_port_byte(uint8_t, uint32_t) {}
void sn_restart() {}
void sn_attach(bbuf*, bbuf*, int) {}
void sn_set_stereo_mix(uint8_t, int, uint32_t, int) {}

// Writer and reader share this length, so machine_model must be the same for both or whatever
// follows the block is read from the wrong place.
static size_t synth_snapshot_length() {
  return model_is_md_family(machine_model) ? SYNTH_SNAPSHOT_MD : SYNTH_SNAPSHOT_SMS;
}
size_t synth_snapshot_write(uint8_t* dest) {
  size_t n = synth_snapshot_length();
  std::memset(dest, 0, n);
  return n;
}
// Skips the saved block without using it, but still reports its length so the caller can move on.
size_t synth_snapshot_read(const uint8_t*) { return synth_snapshot_length(); }
