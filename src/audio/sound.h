#pragma once
// Sound: PSG, FM chips, the band-limited step buffers and the output stage.
#include <cstddef>
#include <cstdint>

struct bbuf;  // band-limited step buffer (4410 samples, 52-bit fractional time)

inline constexpr int PCMOUT_RATE = 44100;
inline constexpr int PCMOUT_MAX_FRAMES = 1534;  // stereo frames the output buffer holds

struct pcmout_state {
  double frame_rate;  // given to the last pcmout_open
  int sample_rate;    // 44,100
  bbuf* buffers[6];   // main left, main right, then the four Mega CD buffers
};
extern pcmout_state pcmout_record;
// Interleaved signed 16-bit stereo written by pcmout_frame.
extern int16_t pcmout_buffer[PCMOUT_MAX_FRAMES * 2];

int pcmout_open(double frame_rate);
// Closes the sound frame; returns the number of stereo frames in pcmout_buffer.
int pcmout_frame();
void pcmout_flush();
void pcmout_close();

void synth_select_chips();
// The sound manager's part of the reset sequence: the FM chip's reset hook, the
// PSG, and the FM sample bookkeeping (levels 0, buffer empty, time 0).
void synth_restart();

inline constexpr int SYNTH_FM_SAMPLES_MAX = 1200;  // stereo FM samples per frame, with margin
struct synth_fm_bookkeeping {
  int32_t last_left;
  int32_t last_right;
  int32_t* write_ptr;  // next free stereo pair in synth_fm_samples
  uint32_t time;       // mclk of the next FM sample
};
extern synth_fm_bookkeeping synth_fm_state;
extern int32_t synth_fm_samples[SYNTH_FM_SAMPLES_MAX * 2];
extern uint32_t synth_fm_start;  // mclk of the first buffered FM sample

extern void (*synth_fm_reset_hook)();
extern void (*synth_fm_write_hook)(unsigned port, uint8_t data);
void synth_fm_catch_up(uint32_t time);
uint8_t synth_fm_status_at(uint32_t time);
void synth_fm_reset_at(uint32_t time);
void opn2_set_dac_precision(int bits);  // 9 to 14

struct opll_record {
  uint8_t enable;  // bit 0 of the last byte written to FM port 2 or 3
};
extern opll_record opll_chip;

void sn_port_byte(uint8_t data, uint32_t time);
void sn_restart();
void sn_attach(bbuf* left, bbuf* right, int standard_noise);
void sn_set_stereo_mix(uint8_t mask, int preamp_percent, uint32_t time, int noise_boost);

inline constexpr size_t SYNTH_SNAPSHOT_MD = 3572;   // YM2612
inline constexpr size_t SYNTH_SNAPSHOT_SMS = 6172;  // YM2413
size_t synth_snapshot_write(uint8_t* dest);
size_t synth_snapshot_read(const uint8_t* src);
