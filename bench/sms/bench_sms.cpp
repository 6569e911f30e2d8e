// Times Master System frames (Z80, Mode 4 rendering, PSG, output) on our busy
// program through the core's entry points, and prints milliseconds per frame.
//
//   bench_sms [--frames N] [--rounds R] [--cpu K]
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libretro/libretro_api.h"

extern "C" {
void retro_set_environment(lr::environment_fn);
void retro_set_video_refresh(lr::video_refresh_fn);
void retro_set_audio_sample_batch(lr::audio_sample_batch_fn);
void retro_set_input_poll(lr::input_poll_fn);
void retro_set_input_state(lr::input_state_fn);
void retro_init();
bool retro_load_game(const lr::game_info*);
void retro_run();
}

namespace {

bool environment(unsigned cmd, void*) { return cmd == lr::ENV_SET_PIXEL_FORMAT; }
void video(const void*, unsigned, unsigned, size_t) {}
size_t audio(const int16_t*, size_t frames) { return frames; }
void poll() {}
int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  long frames = 20000;
  int rounds = 3;
  int cpu = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
  }
  if (frames <= 0 || rounds <= 0) return 2;
  if (cpu < 0) cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);

  retro_set_environment(environment);
  retro_set_video_refresh(video);
  retro_set_audio_sample_batch(audio);
  retro_set_input_poll(poll);
  retro_set_input_state(input);
  retro_init();
  lr::game_info info{QUENDEL_BENCH_SMS_PATH, nullptr, 0, nullptr};
  if (!retro_load_game(&info)) {
    std::fprintf(stderr, "bench_sms: cannot load %s\n", QUENDEL_BENCH_SMS_PATH);
    return 1;
  }
  for (int i = 0; i < 120; ++i) retro_run();  // past the set-up

  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) retro_run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  std::printf("bench_sms: %ld frames, best of %d: %.4f ms per frame (%.0f frames per second)\n", frames, rounds,
              1000.0 * best / double(frames), double(frames) / best);
  return 0;
}
