#pragma once
// The host's callbacks as the core keeps them, and the host-side helpers of the shell.
#include <cstddef>
#include <cstdint>

#include "console/game_load.h"
#include "libretro/libretro_api.h"

extern lr::environment_fn host_environment;
extern lr::video_refresh_fn host_video_refresh;
extern lr::audio_sample_batch_fn host_audio_batch;
extern lr::input_poll_fn host_input_poll;
extern lr::input_state_fn host_input_query;
extern lr::log_printf_fn host_log;  // none: log lines are dropped

// Calls the environment; false when the host gave no callback.
bool host_env(unsigned cmd, void* data);

inline constexpr size_t HOST_PATH_MAX = GAME_PATH_MAX;  // host_game_dir, with its terminator
extern char host_game_dir[HOST_PATH_MAX];

// Polls the host's controllers into controller_inputs; installed as the core's
// once-per-frame input poll.
void host_poll_input();

// Mega CD backup-RAM files: read after a Mega CD load, written at unload when changed.
void host_backup_ram_restore();
void host_backup_ram_flush();

// Log line through the host's log interface; dropped without one.
template <typename... Args> inline void host_message(lr::log_level level, const char* fmt, Args... args) {
  if (host_log) host_log(level, fmt, args...);
}
