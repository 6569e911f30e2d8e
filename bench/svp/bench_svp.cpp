// Runs a busy DSP program of ours (tests/cartridge/svp_busy.h) on the SVP as
// the Mega Drive frame does (one slice after each of 262 lines) and prints the
// milliseconds per frame and the DSP instructions per second.
//
// Each of R rounds is timed by the thread's CPU clock, so time the machine
// spends on other work does not count; the best round is printed.
//
//   bench_svp [--frames N] [--rounds R] [--cpu K] [--switched]
//
// --switched runs the portable dispatch instead of the threaded one.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_host.h"
#include "cartridge/cart16.h"
#include "cartridge/ssp_asm.h"
#include "cartridge/svp/svp.h"
#include "cartridge/svp_busy.h"
#include "console/bus68k.h"
#include "console/game_load.h"
#include "console/machine.h"

namespace {

constexpr int kFrameLines = 262;

}  // namespace

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int main(int argc, char** argv) {
  long frames = 2000;
  int rounds = 5;
  int cpu = -1;
  void (*slice)() = ssp_exec_slice;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--switched")) slice = ssp_exec_slice_switched;
  }
  if (cpu >= 0) bench_host::pin_cpu(cpu);

  const ssp_asm::program prog = ssp_asm::assemble(svp_busy_program);
  if (!prog.error.empty()) {
    std::fprintf(stderr, "%s\n", prog.error.c_str());
    return 1;
  }
  machine_model = MODEL_MD;
  std::memset(&game_header, 0, sizeof game_header);
  std::strcpy(game_header.name_overseas, "Virtua Racing");
  cart16.image_size = 0x20000;
  for (uint32_t i = 0; i < 0x20000; i += 2) cart16_word_put(i, uint16_t(i * 0x9E37));
  for (size_t i = 0; i < prog.words.size(); ++i) cart16_word_put(uint32_t(2 * (prog.origin + i)), prog.words[i]);
  console_build_maps();
  if (!svp_attached) return 1;
  cart16_restart();
  for (int i = 0; i < 512; ++i) ssp_state.ram[i] = uint16_t(i * 0x0101 + 7);

  double seconds = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double start = thread_seconds();
    for (long f = 0; f < frames; ++f)
      for (int line = 0; line < kFrameLines; ++line) slice();
    const double t = thread_seconds() - start;
    if (t < seconds) seconds = t;
  }

  if (ssp_state.status & SSP_WAITS) {
    std::printf("the DSP idled (pc %04x): no figure\n", ssp_state.pc);
    return 2;
  }
  const double ms_per_frame = seconds * 1000.0 / double(frames);
  // Each slice spends 800 budget units; taken branches and PC writes cost two.
  const double units_per_second = double(frames) * kFrameLines * 800.0 / seconds;
  std::printf(
      "best of %d rounds of %ld frames, %.3f s: %.4f ms per SVP frame (%d slices of 800 units), "
      "%.1f million units per second\n",
      rounds, frames, seconds, ms_per_frame, kFrameLines, units_per_second / 1e6);
  return 0;
}
