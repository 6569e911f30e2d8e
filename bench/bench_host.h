#pragma once
// What the benchmarks share: the core's entry points they call, a host that
// takes the picture and the sound and drops them, the timing of a run of
// frames and the pinning to one CPU.
#include <sched.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "libretro/libretro_api.h"

extern "C" {
void retro_set_environment(lr::environment_fn);
void retro_set_video_refresh(lr::video_refresh_fn);
void retro_set_audio_sample_batch(lr::audio_sample_batch_fn);
void retro_set_input_poll(lr::input_poll_fn);
void retro_set_input_state(lr::input_state_fn);
void retro_init();
bool retro_load_game(const lr::game_info*);
void retro_unload_game();
void retro_run();
}

namespace bench_host {

inline bool environment(unsigned cmd, void*) { return cmd == lr::ENV_SET_PIXEL_FORMAT; }
inline void video(const void*, unsigned, unsigned, size_t) {}
inline size_t audio(const int16_t*, size_t frames) { return frames; }
inline void poll() {}
inline int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }

// Installs the callbacks (a benchmark may bring its own environment or sound
// sink) and initialises the core.
inline void start(lr::environment_fn env = environment, lr::audio_sample_batch_fn sound = audio) {
  retro_set_environment(env);
  retro_set_video_refresh(video);
  retro_set_audio_sample_batch(sound);
  retro_set_input_poll(poll);
  retro_set_input_state(input);
  retro_init();
}

// Wall time of `frames` frames of the loaded game, in seconds.
inline double time_frames(long frames) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < frames; ++i) retro_run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps this process on CPU `cpu`; false when the system refuses.
inline bool pin_cpu(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace bench_host
