// Runs a game (the bundled demo unless one is named) through the headless
// host with no frame limit, pinned to one CPU, and prints frames per second
// and milliseconds per frame. A run of zero frames is timed as well and taken
// off, so start-up and loading do not count.
//
//   bench_machine [--frames N] [--cpu K] [--rounds R] [GAME]
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Wall time of one host run in seconds, or a negative value when it failed.
double time_host_run(const std::string& game, long frames) {
  std::string frames_text = std::to_string(frames);
  std::vector<const char*> argv = {QUENDEL_HOST_PATH, "--no-log",   "--frames", frames_text.c_str(),
                                   QUENDEL_CORE_PATH, game.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 3000;
  int rounds = 3;
  int cpu = -1;
  std::string game = QUENDEL_DEMO_PATH;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      frames = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--cpu" && i + 1 < argc) {
      cpu = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (a[0] != '-') {
      game = a;
    } else {
      std::fprintf(stderr, "usage: bench_machine [--frames N] [--cpu K] [--rounds R] [GAME]\n");
      return 2;
    }
  }
  if (frames <= 0 || rounds <= 0) return 2;

  // The host inherits the pinning.
  if (cpu < 0) cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("bench_machine: sched_setaffinity");

  double best = -1;
  for (int r = 0; r < rounds; ++r) {
    double base = time_host_run(game, 0);
    double full = time_host_run(game, frames);
    if (base < 0 || full < 0) {
      std::fprintf(stderr, "bench_machine: the host failed to run %s\n", game.c_str());
      return 1;
    }
    double run = full - base > 0 ? full - base : full;
    if (best < 0 || run < best) best = run;
  }
  std::printf("%s: %ld frames on cpu %d, best of %d: %.1f fps, %.4f ms/frame\n", game.c_str(), frames, cpu, rounds,
              frames / best, best * 1000.0 / frames);
  return 0;
}
