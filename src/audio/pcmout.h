// Audio output stage: owns every step buffer of the system and turns them, once
// per frame, into the interleaved 44,100 Hz signed 16-bit stereo the host gets.
#pragma once

#include <cstdint>

struct bbuf;

inline constexpr int32_t PCMOUT_RATE = 44100;
inline constexpr int32_t PCMOUT_MAX_FRAMES = 1534;  // stereo frames of pcmout_frame_buffer

struct pcmout_state {
  int32_t sample_rate;  // 44,100
  double frame_rate;    // given to the last pcmout_open; 0 = none
  bbuf* main_left;      // PSG and FM
  bbuf* main_right;
  bbuf* pcm_left;  // Mega CD PCM chip; none on other models
  bbuf* pcm_right;
  bbuf* cdda_left;  // Mega CD CD audio; none on other models
  bbuf* cdda_right;
};
extern pcmout_state pcmout_record;

// Filled by pcmout_frame: (left, right) frames.
extern int16_t pcmout_frame_buffer[PCMOUT_MAX_FRAMES][2];

struct tone_eq_state {
  double low_coef;
  double low_pole[4];
  double high_coef;
  double high_pole[4];
  double delay[3];  // last three inputs, newest first
  double low_gain;
  double mid_gain;
  double high_gain;
};
extern tone_eq_state tone_eq_record;

// 0, or -1 when a buffer cannot be allocated (then every buffer is freed and
// every producer is left without one, so the frames come out silent).
int pcmout_open(double frame_rate);
// Closes the sound frame; returns the number of stereo frames in pcmout_frame_buffer.
int pcmout_frame();
void pcmout_flush();
void pcmout_close();
double tone_eq_sample(int32_t x);
// The post-filters (low-pass or equaliser, then mono) over the first n frames.
void pcmout_post_filter(int n);

// The Mega CD's producers (megacd/rf5c164.h, megacd/cddrv.h) get their buffer
// pairs through their audio_rate calls when pcmout_open runs on the Mega CD,
// and nullptr, nullptr from pcmout_close: from then on they must keep none.
