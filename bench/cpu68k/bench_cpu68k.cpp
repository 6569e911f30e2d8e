// Runs our benchmark program on a bare main 68000 (program at 0, 64 KB of RAM
// at 0xFF0000, no wait states) in frame-sized slices, pinned to one CPU, and
// prints emulated 68000 cycles per host second and the ratio to the real
// 7.67 MHz part.
//
//   bench_cpu68k [--frames N] [--cpu K]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_host.h"
#include "cpu68k/cpu68k.h"

namespace {

alignas(2) uint8_t rom[65536], ram[65536], unmapped[65536];
constexpr uint32_t kFrameMclk = 896040;  // one NTSC frame
constexpr double kRealHz = 7670453.0;

bool load_program(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t image[65536];
  const size_t n = std::fread(image, 1, sizeof image, f);
  std::fclose(f);
  // The map holds 16-bit words in host order.
  for (size_t i = 0; i < n; ++i) rom[i ^ 1] = image[i];
  return n >= 8;
}

uint32_t rom_long(uint32_t a) {
  return uint32_t(rom[a ^ 1]) << 24 | rom[(a + 1) ^ 1] << 16 | rom[(a + 2) ^ 1] << 8 | rom[(a + 3) ^ 1];
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 3000;
  int cpu = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
  }
  if (!load_program(QUENDEL_CPU68K_BENCH_PROGRAM)) {
    std::fprintf(stderr, "cannot read %s\n", QUENDEL_CPU68K_BENCH_PROGRAM);
    return 1;
  }
  if (cpu >= 0) bench_host::pin_cpu(cpu);

  cpu68k_state& c = cpu68k_main;
  for (uint32_t s = 0; s < 256; ++s) c.map[s] = cpu68k_map_slot{unmapped, nullptr, nullptr, nullptr, nullptr};
  c.map[0].host_mem = rom;
  c.map[0xFF].host_mem = ram;
  c.sr_s = 4;
  c.irq_level = 0;
  cpu68k_write_sr(0x2700);
  c.a[7] = rom_long(0);
  c.pc = rom_long(4);
  c.fault_enabled = 1;
  c.clock = 0;

  uint64_t mclk = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; ++f) {
    cpu68k_advance_to(kFrameMclk);
    mclk += kFrameMclk;
    c.clock -= kFrameMclk;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (c.wait_state || (ram[0x2000 ^ 1] == 0xDE && ram[0x2001 ^ 1] == 0xAD)) {
    std::printf("the program took an exception at pc %06x: no figure\n", c.pc & 0xFFFFFF);
    return 2;
  }
  const double cycles_per_second = double(mclk) / 7.0 / seconds;
  std::printf("%ld frames, %.3f s: %.1f million 68000 cycles per second, %.1fx the real %.2f MHz\n", frames, seconds,
              cycles_per_second / 1e6, cycles_per_second / kRealHz, kRealHz / 1e6);
  return 0;
}
