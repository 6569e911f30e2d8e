// A careless host must not bring the core down. Each case runs in a child
// process with a freshly loaded core, so one case cannot prepare the next.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libretro/host_process.h"
#include "libretro/libretro_api.h"

namespace {

struct core_fns {
  void (*set_environment)(lr::environment_fn);
  void (*init)();
  void (*deinit)();
  void (*run)();
  void (*reset)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  bool (*load_game)(const lr::game_info*);
  void (*unload_game)();
  void (*get_system_info)(lr::system_info*);
  void (*get_system_av_info)(lr::system_av_info*);
  void (*set_controller_port_device)(unsigned, unsigned);
  void* (*get_memory_data)(unsigned);
};

core_fns open_core() {
  void* lib = dlopen(QUENDEL_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) _exit(90);
  core_fns c{};
  auto get = [&](const char* name, auto& fn) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (!fn) _exit(91);
  };
  get("retro_set_environment", c.set_environment);
  get("retro_init", c.init);
  get("retro_deinit", c.deinit);
  get("retro_run", c.run);
  get("retro_reset", c.reset);
  get("retro_serialize", c.serialize);
  get("retro_unserialize", c.unserialize);
  get("retro_load_game", c.load_game);
  get("retro_unload_game", c.unload_game);
  get("retro_get_system_info", c.get_system_info);
  get("retro_get_system_av_info", c.get_system_av_info);
  get("retro_set_controller_port_device", c.set_controller_port_device);
  get("retro_get_memory_data", c.get_memory_data);
  return c;
}

std::vector<std::string> logged;
void keep_log(lr::log_level, const char* fmt, ...) { logged.emplace_back(fmt); }

// Offers a log interface and nothing else.
bool log_only_env(unsigned cmd, void* data) {
  if (cmd != lr::ENV_GET_LOG_INTERFACE) return false;
  static_cast<lr::log_callback*>(data)->log = keep_log;
  return true;
}

// Runs body in a child; the child's exit code, or 100 + signal when it died.
template <typename F> int in_child(F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

std::string demo_path() { return std::string(QUENDEL_BINARY_DIR) + "/demo/demo.bin"; }

}  // namespace

// No callback set at all (not even the environment): every entry point still returns.
TEST(HostMisuse, NoCallbacksAtAll) {
  EXPECT_EQ(in_child([] {
              core_fns c = open_core();
              c.init();
              lr::game_info gi{nullptr, nullptr, 0, nullptr};
              std::string demo = demo_path();
              gi.path = demo.c_str();
              if (!c.load_game(&gi)) return 1;  // a game loads without any host callback
              c.set_controller_port_device(0, 0x201);
              for (int i = 0; i < 3; ++i) c.run();
              c.reset();
              c.unload_game();
              c.deinit();
              return 0;
            }),
            0);
}

// Before a successful load there is no machine to run, reset or save.
TEST(HostMisuse, MachineCallsBeforeALoadDoNothing) {
  EXPECT_EQ(in_child([] {
              core_fns c = open_core();
              c.set_environment(log_only_env);
              c.init();
              static uint8_t state[0xFD000];
              std::memset(state, 0x5A, sizeof state);
              c.run();
              c.reset();
              if (c.serialize(state, sizeof state)) return 1;
              if (state[0] != 0x5A || state[sizeof state - 1] != 0x5A) return 2;
              if (c.unserialize(state, sizeof state)) return 3;
              c.unload_game();
              // A failed load leaves the core as unloaded as before.
              lr::game_info missing{"/nonexistent/dir/game.md", nullptr, 0, nullptr};
              if (c.load_game(&missing)) return 4;
              c.run();
              if (c.serialize(state, sizeof state)) return 5;
              c.deinit();
              return 0;
            }),
            0);
}

TEST(HostMisuse, NullRecordsAndPaths) {
  EXPECT_EQ(in_child([] {
              core_fns c = open_core();
              c.set_environment(log_only_env);
              c.init();
              c.get_system_info(nullptr);
              c.get_system_av_info(nullptr);
              if (c.load_game(nullptr)) return 1;
              lr::game_info no_path{nullptr, nullptr, 0, nullptr};
              if (c.load_game(&no_path)) return 2;
              lr::game_info empty_path{"", nullptr, 0, nullptr};
              if (c.load_game(&empty_path)) return 3;
              if (c.serialize(nullptr, 0xFD000)) return 4;
              if (c.unserialize(nullptr, 0xFD000)) return 5;
              c.set_controller_port_device(7, 0x201);
              c.deinit();
              return 0;
            }),
            0);
}

// A path too long for the core's buffers is refused with the loader's message,
// never cut into the name of some other file.
TEST(HostMisuse, OverLongPathIsRefused) {
  host_test::temp_dir dir;
  // dir/aaa...a/../game.md resolves to dir/game.md, which exists; cut anywhere it names something else.
  std::string game = dir.file("game.md");
  std::filesystem::copy_file(demo_path(), game);
  std::string deep = dir.file(std::string(200, 'a'));
  std::filesystem::create_directory(deep);
  std::string path = dir.path().string();
  while (path.size() < 1100) path += "/" + std::string(200, 'a') + "/..";
  path += "/game.md";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(in_child([&] {
              core_fns c = open_core();
              c.set_environment(log_only_env);
              c.init();
              lr::game_info gi{path.c_str(), nullptr, 0, nullptr};
              if (c.load_game(&gi)) return 1;
              if (logged.empty() || logged.back() != "Unable to open file.\n") return 2;
              c.run();
              c.deinit();
              return 0;
            }),
            0);
}

// What ends a game ends it for good: after a failed load (even one refused
// for its path's length), an unload or a deinit, the previous game neither
// runs nor saves.
TEST(HostMisuse, NoGameAfterAFailedLoadAnUnloadOrADeinit) {
  const std::string too_long = "/" + std::string(1100, 'a') + ".md";
  for (int ending = 0; ending < 3; ++ending) {
    SCOPED_TRACE(ending == 0 ? "over-long path" : ending == 1 ? "unload" : "deinit");
    EXPECT_EQ(in_child([&] {
                core_fns c = open_core();
                c.set_environment(log_only_env);
                c.init();
                std::string demo = demo_path();
                lr::game_info gi{demo.c_str(), nullptr, 0, nullptr};
                if (!c.load_game(&gi)) return 1;
                c.run();
                static uint8_t state[0xFD000];
                if (!c.serialize(state, sizeof state)) return 2;
                if (ending == 0) {
                  lr::game_info long_gi{too_long.c_str(), nullptr, 0, nullptr};
                  if (c.load_game(&long_gi)) return 3;
                } else if (ending == 1) {
                  c.unload_game();
                } else {
                  c.deinit();
                }
                c.run();
                c.reset();
                if (c.serialize(state, sizeof state)) return 4;
                if (c.unserialize(state, sizeof state)) return 5;
                if (ending != 2) c.deinit();
                return 0;
              }),
              0);
  }
}
