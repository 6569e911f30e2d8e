#include "console/console_hooks.h"

#include <cstdio>

constinit console_log_fn console_log_hook = nullptr;
constinit console_poll_fn console_input_poll_hook = nullptr;

void console_message(console_log_level level, const char* fmt, ...) {
  if (!console_log_hook) return;
  char line[4608];  // room for a support-file path the host can give, and its message
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  console_log_hook(level, line);
}
