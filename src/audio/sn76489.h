// SN76489 PSG: three square-wave tone channels and one noise channel, emulated
// edge by edge. It never makes samples: every level change of a channel enters
// the main step buffers (fast two-tap steps) at the edge's time.
//
// Time: mclk from the start of the current frame, one counter step every 240
// mclk. `psg_clock` is the step boundary the channels have been run to; a write
// stamped t first runs every channel up to t ("caught up"), so an amplitude
// change reaches the buffers at the next catch-up, from `psg_clock` on. The
// frame close runs them to the frame end and rebases every time by its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct bbuf;

inline constexpr uint32_t SN_STEP_MCLK = 240;  // mclk / 15 / 16
inline constexpr size_t SN_SNAPSHOT_SIZE = 184;

struct sn_record {
  int32_t side_level[4][2];  // percent per channel (tone 0-2, noise) and side; 0 = side off
  int32_t noise_taps;        // LFSR bits fed back for white noise: 9, or 6 on the SG-1000
  int32_t lfsr_width;        // 16, or 15 on the SG-1000
  int32_t regs[8];           // tone 0 period, volume, tone 1 ..., noise control, noise volume
  int32_t latch_reg;         // 0-7, chosen by the last byte with bit 7 set
  int32_t lfsr;              // bit 0 is the noise output
  int32_t noise_period;      // half-period in steps: 16, 32, 64, or 128 = follow tone 2
  int32_t edge_time[4];      // mclk of each channel's next edge
  int32_t polarity[4];       // +1 or -1
  int32_t amp[4][2];         // side_level x sn_volume_table[volume] / 100
  int32_t last_out[4][2];    // level last entered into the buffers
  uint32_t psg_clock;        // mclk the step grid has been run to
  bbuf* left_buf;            // the main pair, or none while the output is closed
  bbuf* right_buf;
};
static_assert(std::is_trivially_copyable_v<sn_record>);
extern sn_record sn_state;

extern const int32_t sn_volume_table[16];

void sn_attach(bbuf* left, bbuf* right, int standard_noise);
void sn_detach();  // the output stage freed the buffers: enter no more steps
void sn_restart();
void sn_port_byte(uint8_t value, uint32_t time);
void sn_set_stereo_mix(uint8_t mask, int preamp_percent, uint32_t time, int noise_boost);
void sn_frame_close(uint32_t frame_length);

size_t sn_snapshot_write(uint8_t* dest);
size_t sn_snapshot_read(const uint8_t* src);
