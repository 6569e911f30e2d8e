// Times the sound of one Mega Drive frame as the frame loop and a sound driver
// would drive it, through the sound manager's entry points, and prints
// milliseconds per frame for two workloads:
//   busy: all six FM channels playing (every algorithm, feedback, LFO with AM
//         and vibrato, SSG-EG on one operator) and the three PSG tones and the
//         noise sounding, notes changed every few frames;
//   dac:  channel 6 as the DAC, fed one byte every 450 mclk (30 T-states, the
//         pace of the tightest Z80 store loop) as a Z80 sample
//         loop does (each write a catch-up of its own), channels 1-5 playing.
//
//   bench_sound [--frames N] [--cpu K] [--busy | --dac]   (best of five rounds of N frames)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/sound.h"
#include "bench_host.h"
#include "console/machine.h"
#include "console/settings.h"

namespace {

constexpr uint32_t kFrameMclk = 262 * 3420;

// CPU time of this thread: on a shared machine, time spent waiting for the CPU does not count.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void fm(uint32_t address, uint8_t value, uint32_t t) {
  synth_fm_write_hook(address & 0x100 ? 2 : 0, uint8_t(address));
  synth_fm_catch_up(t);
  synth_fm_write_hook(address & 0x100 ? 3 : 1, value);
}

void voices(uint32_t t) {
  fm(0x22, 0x0B, t);  // LFO on
  for (int n = 0; n < 6; ++n) {
    const uint32_t bank = n < 3 ? 0 : 0x100, c = uint32_t(n % 3);
    fm(bank | (0xB0 + c), uint8_t((n + 1) | (n & 3) << 3), t);  // algorithms 1-6, feedback
    fm(bank | (0xB4 + c), n & 1 ? 0xF3 : 0xC0, t);              // AMS 3, PMS 3 on odd channels
    for (uint32_t s = 0; s < 4; ++s) {
      const uint32_t r = bank | (s * 4 + c);
      fm(0x30 + r, uint8_t(0x11 + s), t);
      fm(0x40 + r, uint8_t(s == 3 ? 0 : 0x18), t);
      fm(0x50 + r, 0x1C, t);
      fm(0x60 + r, uint8_t(0x84 | s), t);
      fm(0x70 + r, 0x02, t);
      fm(0x80 + r, 0x2A, t);
    }
  }
  fm(0x94, 0x0A, t);  // SSG-EG on channel 1's operator 3
}

void notes(int frame, uint32_t t, bool with_channel6) {
  for (int n = 0; n < (with_channel6 ? 6 : 5); ++n) {
    const uint32_t bank = n < 3 ? 0 : 0x100, c = uint32_t(n % 3);
    const uint32_t fnum = 600 + 40 * uint32_t((frame + n) % 12);
    const uint8_t key = uint8_t((n < 3 ? n : n + 1));
    fm(0x28, key, t);
    fm(bank | (0xA4 + c), uint8_t(3 << 3 | fnum >> 8), t);
    fm(bank | (0xA0 + c), uint8_t(fnum), t);
    fm(0x28, uint8_t(0xF0 | key), t);
  }
  sn_port_byte(uint8_t(0x80 | (frame % 14)), t);
  sn_port_byte(0x0A, t);
  sn_port_byte(0x90, t);
  sn_port_byte(0xA5, t);
  sn_port_byte(0x0C, t);
  sn_port_byte(0xB2, t);
  sn_port_byte(0xC0, t);
  sn_port_byte(0x14, t);
  sn_port_byte(0xD4, t);
  sn_port_byte(uint8_t(0xE4 | (frame & 3)), t);
  sn_port_byte(0xF3, t);
}

void boot() {
  host_default_settings();
  machine_model = MODEL_MD;
  pal_timing = 0;
  mclk_hz = MCLK_NTSC;
  vdp_frame_lines = 262;
  pcmout_open(59.92274340431231);
  synth_select_chips();
  synth_restart();
  pcmout_flush();
}

double run(bool dac, long frames) {
  boot();
  voices(0);
  if (dac) fm(0x2B, 0x80, 0);
  int16_t sink = 0;
  const double start = thread_seconds();
  for (long f = 0; f < frames; ++f) {
    if (f % 6 == 0) notes(int(f / 6), 5000, !dac);
    if (dac) {
      synth_fm_write_hook(0, 0x2A);
      for (uint32_t t = 20000; t < kFrameMclk; t += 450) {
        synth_fm_catch_up(t);
        synth_fm_write_hook(1, uint8_t(t >> 6));
      }
    }
    line_start_clock = kFrameMclk;
    const int n = pcmout_frame();
    sink = int16_t(sink + pcmout_frame_buffer[n / 2][0]);
  }
  const double seconds = thread_seconds() - start;
  if (sink == 12345) std::puts("");
  return seconds * 1000 / double(frames);
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 20000;
  int cpu = -1;
  bool only_busy = false, only_dac = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--busy")) only_busy = true;
    else if (!std::strcmp(argv[i], "--dac")) only_dac = true;
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
  }
  if (cpu >= 0) bench_host::pin_cpu(cpu);
  double busy = 1e9, dac = 1e9;
  for (int round = 0; round < 5; ++round) {
    if (!only_dac) busy = std::min(busy, run(false, frames));
    if (!only_busy) dac = std::min(dac, run(true, frames));
  }
  std::printf("sound of one Mega Drive frame (thread CPU time, best of 5 rounds of %ld frames):\n", frames);
  if (!only_dac) std::printf("  busy: six FM channels and the PSG  %.4f ms\n", busy);
  if (!only_busy) std::printf("  dac: a sample loop's catch-ups     %.4f ms\n", dac);
  pcmout_close();
  return 0;
}
