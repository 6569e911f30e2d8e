// Whole-machine frame cost with sound on: busy programs of ours run through
// the core's entry points (video and sound taken and dropped), pinned to one
// CPU. For each program it prints the best milliseconds per frame over a few
// rounds, then a breakdown by component from a separate sampled run: the
// kernel samples this thread's CPU time (a software event, so it works in a
// virtual machine too) and each sample's instruction address is looked up in
// this executable's own symbol table.
//
//   bench_frame [--frames N] [--rounds R] [--cpu K] [--top T] [GAME...]
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

// ---- symbols ------------------------------------------------------------------

struct symbol {
  // Run-time addresses, with end one past the last byte, so they compare directly with sampled
  // instruction addresses.
  uintptr_t start, end;
  std::string name;  // the function's own name, without scope, arguments or template arguments
};

// "void cpu68k_op_tst<cpu68k_main_traits, 8, 1>()" -> "cpu68k_op_tst".
std::string base_name(const char* mangled) {
  // Demangling fails for plain C names such as retro_run. The input text is then used as it
  // stands, and freeing the null result does nothing.
  int status = 0;
  char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string s = status == 0 && text ? text : mangled;
  std::free(text);
  size_t depth = 0, cut = s.size();
  for (size_t i = 0; i < s.size(); ++i) {
    // The parenthesis of an anonymous namespace is not an argument list. Stepping over its 21
    // characters (20 here, one in the loop) lets "(anonymous namespace)::foo(int)" be cut before
    // "(int)", which leaves "foo" after the scope is dropped.
    if (s[i] == '(' && s.compare(i, 21, "(anonymous namespace)") == 0) {
      i += 20;
      continue;
    }
    if ((s[i] == '<' || s[i] == '(') && depth == 0) {
      cut = i;
      break;
    }
  }
  s.resize(cut);
  size_t from = s.find_last_of(" :");
  return from == std::string::npos ? s : s.substr(from + 1);
}

// The load bias, the difference between the addresses in the ELF file and those in memory. It is
// zero for an executable linked at a fixed address.
uintptr_t main_program_base() {
  uintptr_t base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uintptr_t*>(out) = info->dlpi_addr;
        return 1;  // the first entry is the program itself
      },
      &base);
  return base;
}

// The function symbols of this executable (local ones too), sorted by address.
std::vector<symbol> read_symbols() {
  std::vector<symbol> out;
  int fd = open("/proc/self/exe", O_RDONLY);
  if (fd < 0) return out;
  struct stat st {};
  fstat(fd, &st);
  // The mapping outlives the descriptor, so the file can be closed at once.
  void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return out;
  const auto* bytes = static_cast<const uint8_t*>(map);
  const auto* eh = static_cast<const Elf64_Ehdr*>(map);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
  const uintptr_t base = main_program_base();
  for (unsigned i = 0; i < eh->e_shnum; ++i) {
    // The full symbol table also holds local functions, which the dynamic one leaves out. A
    // stripped executable has none, and the result is then empty.
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes + sections[i].sh_offset);
    // For a symbol table, sh_link is the index of the section with its names.
    const char* names = reinterpret_cast<const char*>(bytes + sections[sections[i].sh_link].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      // A symbol of size zero covers no address and could never match a sample.
      if (ELF64_ST_TYPE(syms[k].st_info) != STT_FUNC || syms[k].st_size == 0) continue;
      uintptr_t start = base + syms[k].st_value;
      out.push_back({start, start + syms[k].st_size, base_name(names + syms[k].st_name)});
    }
  }
  munmap(map, size_t(st.st_size));
  // find_symbol searches by halves and needs this order.
  std::sort(out.begin(), out.end(), [](const symbol& a, const symbol& b) { return a.start < b.start; });
  return out;
}

// The candidate is the last symbol that starts at or before ip, and it counts only if ip lies
// before its end. With functions at 0x100-0x140 and 0x200-0x220, 0x150 falls in the gap and gives
// null. The pointer refers into syms, so the vector must stay unchanged while it is used.
const symbol* find_symbol(const std::vector<symbol>& syms, uintptr_t ip) {
  auto it = std::upper_bound(syms.begin(), syms.end(), ip, [](uintptr_t v, const symbol& s) { return v < s.start; });
  if (it == syms.begin()) return nullptr;
  --it;
  return ip < it->end ? &*it : nullptr;
}

// ---- components ------------------------------------------------------------------

constexpr const char* COMPONENTS[] = {"68000", "Z80", "VDP/renderer", "sound", "bus, I/O, frame loop", "other"};
// Index of the last entry of COMPONENTS. The numbers component_of returns are indices into that
// array, so the two must change together.
constexpr int OTHER = 5;

// Searching backwards from position 0 tests the start of the string only.
bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The order of the tests matters: z80_area, z80_bus and z80_window also begin with "z80_", so the
// bus list has to come before the Z80 test. A function named z80_bus_read gives 4, not 1.
int component_of(const std::string& name) {
  for (const char* p : {"z80md_", "z80win_", "z80ports", "z80_area", "z80_bus", "z80_window"})
    if (starts(name, p)) return 4;
  if (starts(name, "cpu68k_")) return 0;
  if (starts(name, "z80_")) return 1;
  for (const char* p : {"vdp_", "raster_"})
    if (starts(name, p)) return 2;
  for (const char* p : {"opn2_", "sn_", "synth_", "bbuf_", "pcmout_", "opll_", "tone_eq"})
    if (starts(name, p)) return 3;
  for (const char* p : {"bus68k_", "io_", "input_", "frame_", "retro_", "console_", "psg_", "window_", "machine_"})
    if (starts(name, p)) return 4;
  return OTHER;
}

// ---- sampling ------------------------------------------------------------------

constexpr uint64_t SAMPLE_PERIOD_NS = 5000;
// The kernel wants a power of two here, with one control page in front. With 4096-byte pages the
// ring holds 262144 bytes, or 16384 samples of 16 bytes, which at 5000 ns each is at least 82 ms
// of CPU time between drains.
constexpr size_t RING_PAGES = 64;

// Samples the calling thread through a ring buffer shared with the kernel. Call open_self first
// and use the rest only if it returned true; then enable, drain often enough that the ring does
// not fill, disable, and drain once more.
struct sampler {
  int fd = -1;
  perf_event_mmap_page* meta = nullptr;
  size_t page = 0;
  std::map<uintptr_t, uint64_t> hits;  // instruction address -> samples

  bool open_self() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.sample_period = SAMPLE_PERIOD_NS;
    attr.sample_type = PERF_SAMPLE_IP;
    // Nothing is counted until enable(true), so loading and the timed rounds stay out of the
    // samples.
    attr.disabled = 1;
    // User code only, which is also what stricter perf_event_paranoid settings still allow without
    // privileges.
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // Process 0 and CPU -1 mean the calling thread, on whichever CPU it runs.
    fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd < 0) return false;
    page = size_t(sysconf(_SC_PAGESIZE));
    // The mapping is writable because drain reports its progress through data_tail. The kernel
    // then drops new records when the ring is full instead of overwriting unread ones.
    void* m = mmap(nullptr, (RING_PAGES + 1) * page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      close(fd);
      fd = -1;
      return false;
    }
    meta = static_cast<perf_event_mmap_page*>(m);
    return true;
  }
  void enable(bool on) { ioctl(fd, on ? PERF_EVENT_IOC_ENABLE : PERF_EVENT_IOC_DISABLE, 0); }

  // Takes every record out of the ring.
  void drain() {
    const auto* ring = reinterpret_cast<const uint8_t*>(meta) + page;
    const size_t size = RING_PAGES * page;
    // The acquire load makes the records before head visible to the reads below. Head and tail
    // grow without wrapping; only the index into the ring is reduced.
    uint64_t head = __atomic_load_n(&meta->data_head, __ATOMIC_ACQUIRE);
    uint64_t tail = meta->data_tail;
    while (tail < head) {
      perf_event_header h;
      // Copied byte by byte because a record may wrap. With a ring of 262144 bytes and tail at
      // 262136, the header takes the last 8 bytes and the address starts again at offset 0.
      for (size_t i = 0; i < sizeof h; ++i) reinterpret_cast<uint8_t*>(&h)[i] = ring[(tail + i) % size];
      if (h.type == PERF_RECORD_SAMPLE) {
        uint64_t ip = 0;
        // The address follows the header directly because PERF_SAMPLE_IP is the only field asked
        // for.
        for (size_t i = 0; i < sizeof ip; ++i) reinterpret_cast<uint8_t*>(&ip)[i] = ring[(tail + sizeof h + i) % size];
        ++hits[uintptr_t(ip)];
      }
      // The size covers the whole record, so other kinds, such as notes of lost samples, are
      // stepped over.
      tail += h.size;
    }
    // Released only after the copies, since the kernel may reuse the space as soon as it sees the
    // new tail.
    __atomic_store_n(&meta->data_tail, tail, __ATOMIC_RELEASE);
  }
};

// Gives "?" when the file cannot be read.
std::string load_average() {
  char text[64] = "?";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) std::strcpy(text, "?");
    std::fclose(f);
  }
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// ---- one program ------------------------------------------------------------------

bool bench_game(const std::string& path, long frames, int rounds, int top, sampler* s,
                const std::vector<symbol>& syms) {
  lr::game_info info{path.c_str(), nullptr, 0, nullptr};
  if (!retro_load_game(&info)) {
    std::fprintf(stderr, "bench_frame: cannot load %s\n", path.c_str());
    return false;
  }
  for (int i = 0; i < 120; ++i) retro_run();  // past the set-up

  double best = 1e30;
  // The game is not reloaded between rounds, so each round times the frames that follow the last
  // one's.
  for (int r = 0; r < rounds; ++r) best = std::min(best, bench_host::time_frames(frames));
  const double ms = 1000.0 * best / double(frames);
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::printf("%-26s %.4f ms per frame (best of %d x %ld frames)\n", name.c_str(), ms, rounds, frames);

  if (s) {
    // The sampler is shared by all programs, so the counts of the previous one must go.
    s->hits.clear();
    s->enable(true);
    for (long i = 0; i < frames; ++i) {
      retro_run();
      // Drains after every sixteenth frame. Of 3000 frames the last 8 are left for the drain after
      // the loop.
      if ((i & 15) == 15) s->drain();
    }
    s->enable(false);
    s->drain();
    double by_component[std::size(COMPONENTS)] = {};
    std::map<std::string, uint64_t> by_function;
    uint64_t total = 0;
    for (const auto& [ip, n] : s->hits) {
      // An address in a shared library finds no symbol and is counted under "other".
      const symbol* sym = find_symbol(syms, ip);
      by_component[sym ? component_of(sym->name) : OTHER] += double(n);
      by_function[sym ? sym->name : "(outside the program)"] += n;
      total += n;
    }
    // Without samples the shares would divide by zero. The sampled run supplies only proportions,
    // which are applied to the time measured without sampling: 250 of 1000 samples at 2 ms per
    // frame print as 25.0% and 0.5 ms.
    if (total) {
      for (size_t c = 0; c < std::size(COMPONENTS); ++c)
        std::printf("    %-22s %5.1f%%  %.4f ms\n", COMPONENTS[c], 100.0 * by_component[c] / double(total),
                    ms * by_component[c] / double(total));
      std::vector<std::pair<uint64_t, std::string>> fns;
      for (const auto& [fn, n] : by_function) fns.emplace_back(n, fn);
      // Sorting through reverse iterators puts the largest count first.
      std::sort(fns.rbegin(), fns.rend());
      for (int i = 0; i < top && i < int(fns.size()); ++i)
        std::printf("      %5.1f%%  %s\n", 100.0 * double(fns[size_t(i)].first) / double(total),
                    fns[size_t(i)].second.c_str());
    }
  }
  retro_unload_game();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 3000;
  int rounds = 5;
  int cpu = -1;
  int top = 0;
  std::vector<std::string> games;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) cpu = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--top") && i + 1 < argc) top = std::atoi(argv[++i]);
    else if (argv[i][0] != '-') games.emplace_back(argv[i]);
    else {
      // An option that lacks its value, such as a final --cpu, also ends up here.
      std::fprintf(stderr, "usage: bench_frame [--frames N] [--rounds R] [--cpu K] [--top T] [GAME...]\n");
      return 2;
    }
  }
  // atol and atoi give 0 for text that is no number, so that is refused here too.
  if (frames <= 0 || rounds <= 0) return 2;
  // The macro has to expand to a comma-separated list of strings.
  if (games.empty()) games = {QUENDEL_BENCH_FRAME_GAMES};

  // Without --cpu the thread stays on the CPU it is on now. A refused pinning is reported but does
  // not stop the run.
  if (cpu < 0) cpu = sched_getcpu();
  if (!bench_host::pin_cpu(cpu)) std::perror("bench_frame: sched_setaffinity");
  std::printf("bench_frame: cpu %d, load average %s\n", cpu, load_average().c_str());

  sampler s;
  const bool sampling = s.open_self();
  if (!sampling) std::printf("bench_frame: no CPU-time sampling here (perf_event_open refused): no breakdown\n");
  const std::vector<symbol> syms = sampling ? read_symbols() : std::vector<symbol>{};

  bench_host::start();
  for (const std::string& g : games) {
    // The first program that fails to load ends the whole run.
    if (!bench_game(g, frames, rounds, top, sampling ? &s : nullptr, syms)) return 1;
  }
  return 0;
}
