// Times Master System frames (Z80, Mode 4 rendering, PSG, output) on our busy
// program through the core's entry points, and prints milliseconds per frame.
//
//   bench_sms [--frames N] [--rounds R] [--cpu K]
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_host.h"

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
  bench_host::pin_cpu(cpu);

  bench_host::start();
  lr::game_info info{QUENDEL_BENCH_SMS_PATH, nullptr, 0, nullptr};
  if (!retro_load_game(&info)) {
    std::fprintf(stderr, "bench_sms: cannot load %s\n", QUENDEL_BENCH_SMS_PATH);
    return 1;
  }
  for (int i = 0; i < 120; ++i) retro_run();  // past the set-up

  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double s = bench_host::time_frames(frames);
    if (s < best) best = s;
  }
  std::printf("bench_sms: %ld frames, best of %d: %.4f ms per frame (%.0f frames per second)\n", frames, rounds,
              1000.0 * best / double(frames), double(frames) / best);
  return 0;
}
