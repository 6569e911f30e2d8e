#pragma once
// The few calls the core makes upward, into whatever drives it: log lines and
// the once-per-frame input poll. The shell installs them; until then log lines
// are dropped and the poll does nothing, so a test or tool can run the core
// without the host face.
#include <cstdarg>

// Same values as the host's log levels.
enum console_log_level : int {
  CONSOLE_LOG_DEBUG = 0,
  CONSOLE_LOG_INFO = 1,
  CONSOLE_LOG_WARN = 2,
  CONSOLE_LOG_ERROR = 3
};

// line: the formatted message, as the core would print it.
using console_log_fn = void (*)(console_log_level level, const char* line);
using console_poll_fn = void (*)();

extern console_log_fn console_log_hook;
extern console_poll_fn console_input_poll_hook;

// printf-style log line through console_log_hook.
void console_message(console_log_level level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Fills controller_inputs for this frame; called once per frame by the frame loops.
inline void console_poll_input() {
  if (console_input_poll_hook) console_input_poll_hook();
}
