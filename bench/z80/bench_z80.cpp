// Runs our benchmark workload on a bare Z80 (64 KB of flat RAM behind the
// memory hooks, a port sink) in line-sized slices as the frame loops do,
// and prints emulated T-states per host second and the ratio to the real
// 3.58 MHz part.
//
//   bench_z80 [--frames N] [--cpu K]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_host.h"
#include "z80/z80.h"

namespace {

uint8_t ram[0x10000];
constexpr uint32_t kLineMclk = 3420;
constexpr uint32_t kFrameLines = 262;
constexpr double kRealHz = 53693175.0 / 15;
constexpr uint32_t kRoundsAddress = 0xFE00;

uint32_t ram_load(uint32_t a) { return ram[a]; }
void ram_store(uint32_t a, uint32_t v) { ram[a] = static_cast<uint8_t>(v); }
uint32_t port_idle(uint32_t) { return 0xFF; }
uint32_t port_sink_value = 0;
void port_sink(uint32_t, uint32_t v) { port_sink_value += v; }

}  // namespace

int main(int argc, char** argv) {
  long frames = 20000;
  int cpu = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
  }
  FILE* f = std::fopen(QUENDEL_Z80_BENCH_PROGRAM, "rb");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", QUENDEL_Z80_BENCH_PROGRAM);
    return 1;
  }
  const size_t n = std::fread(ram, 1, kRoundsAddress, f);
  std::fclose(f);
  if (n == 0) return 1;
  if (cpu >= 0) bench_host::pin_cpu(cpu);

  z80_setup();
  for (int k = 0; k < 64; ++k) z80_fetch_pages[k] = z80_store_pages[k] = ram + k * 0x400;
  z80_load_byte = ram_load;
  z80_store_byte = ram_store;
  z80_port_in = port_idle;
  z80_port_out = port_sink;

  const uint32_t frame_mclk = kLineMclk * kFrameLines;
  uint64_t mclk = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long fr = 0; fr < frames; ++fr) {
    for (uint32_t line = 1; line <= kFrameLines; ++line) z80_advance_to(line * kLineMclk);
    mclk += frame_mclk;
    z80_unit.clock -= frame_mclk;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const uint32_t rounds = ram[kRoundsAddress] | ram[kRoundsAddress + 1] << 8;
  if (rounds == 0 || z80_unit.in_halt) {
    std::printf("the workload did not run (pc %04x): no figure\n", z80_unit.pc);
    return 2;
  }
  const double tstates_per_second = double(mclk) / 15.0 / seconds;
  std::printf("%ld frames, %.3f s, %u rounds: %.1f million T-states per second, %.1fx the real %.2f MHz\n", frames,
              seconds, rounds, tstates_per_second / 1e6, tstates_per_second / kRealHz, kRealHz / 1e6);
  return 0;
}
