// Runs a CP/M .COM program (an instruction exerciser, say) on the core's Z80
// and copies its console output to stdout.
//
//   z80_cpm program.com [max-tstates]
//
// Exit status 0 when the program returned to CP/M, 1 when it halted or ran
// out of time, 2 on a bad command line or file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "z80/cpm_harness.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s program.com [max-tstates]\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (!f.is_open() || image.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const uint64_t budget = argc == 3 ? std::strtoull(argv[2], nullptr, 0) : 200'000'000'000ull;
  cpm::echo = [](char c) {
    std::putchar(c);
    if (c == '\n') std::fflush(stdout);
  };
  const cpm::run_result r = cpm::run(image.data(), image.size(), budget);
  std::printf("\n%s after %llu T-states\n", r.finished ? "returned to CP/M" : "stopped",
              static_cast<unsigned long long>(r.tstates));
  return r.finished ? 0 : 1;
}
