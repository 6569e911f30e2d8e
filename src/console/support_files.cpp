#include "console/support_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/console_hooks.h"

char host_paths[HOST_PATH_COUNT][SUPPORT_PATH_MAX];
uint8_t boot_rom_state;

struct support_file {
  const char* name;
  const char* log_line;
};
static const support_file support_files[HOST_PATH_COUNT] = {
    {"ggenie.bin", "Game Genie ROM should be located at: %s\n"},
    {"areplay.bin", "Action Replay (Pro) ROM should be located at: %s\n"},
    {"sk.bin", "Sonic & Knuckles (2 MB) ROM should be located at: %s\n"},
    {"s2k.bin", "Sonic & Knuckles UPMEM (256 KB) ROM should be located at: %s\n"},
    {"bios_CD_E.bin", "Mega CD PAL BIOS should be located at: %s\n"},
    {"bios_CD_U.bin", "Sega CD NTSC-U BIOS should be located at: %s\n"},
    {"bios_CD_J.bin", "Mega CD NTSC-J BIOS should be located at: %s\n"},
    {"scd_E.brm", "Mega CD PAL BRAM is located at: %s\n"},
    {"scd_U.brm", "Sega CD NTSC-U BRAM is located at: %s\n"},
    {"scd_J.brm", "Mega CD NTSC-J BRAM is located at: %s\n"},
    {"cart.brm", "Mega CD RAM CART is located at: %s\n"},
};

static constexpr char PATH_SEPARATOR = '/';

// The paths as meant, long enough for any directory the host's own path
// buffers can hold: the log lines name the intended file even when its path
// is too long to be used.
static char wanted_paths[HOST_PATH_COUNT][4096];

void host_build_paths(const char* sysdir) {
  // A game named without a directory leaves none: its files lie in the working
  // directory, not at the root a bare separator would name.
  if (!sysdir[0]) sysdir = ".";
  for (int i = 0; i < HOST_PATH_COUNT; ++i) {
    char* p = host_paths[i];
    char* full = wanted_paths[i];
    int n = std::snprintf(full, sizeof wanted_paths[i], "%s%c%s", sysdir, PATH_SEPARATOR, support_files[i].name);
    // A cut path could name another file that exists: leave it empty so it never opens.
    if (n >= 0 && static_cast<size_t>(n) < SUPPORT_PATH_MAX) std::memcpy(p, full, static_cast<size_t>(n) + 1);
    else p[0] = 0;
    console_message(CONSOLE_LOG_INFO, support_files[i].log_line, full);
  }
}

const char* host_path_wanted(host_path_index index) { return wanted_paths[index]; }

std::FILE* console_open_file(const char* path) {
  if (!path || !path[0]) return nullptr;
  // Non-blocking, so that opening a named pipe with no writer returns at once.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

static bool is_bios_path(const char* path) {
  for (int i = PATH_BIOS_CD_E; i <= PATH_BIOS_CD_J; ++i)
    if (host_paths[i][0] && std::strcmp(path, host_paths[i]) == 0) return true;
  return false;
}

uint32_t host_load_file(const char* path, uint8_t* buffer, uint32_t max_size, char* ext) {
  std::FILE* f = console_open_file(path);
  if (!f) {
    if (path && is_bios_path(path)) console_message(CONSOLE_LOG_ERROR, "Unable to open CD BIOS: %s.\n", path);
    else console_message(CONSOLE_LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0) {
    std::fclose(f);
    console_message(CONSOLE_LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  if (size > static_cast<long>(max_size)) {
    std::fclose(f);
    console_message(CONSOLE_LOG_ERROR, "File is too large.\n");
    return 0;
  }
  console_message(CONSOLE_LOG_INFO, "INFORMATION - Loading %d bytes ...\n", static_cast<int>(size));

  if (ext) {
    size_t len = std::strlen(path);
    const char* tail = path + (len > 3 ? len - 3 : 0);
    std::memset(ext, 0, 4);
    std::memcpy(ext, tail, std::strlen(tail));
  }

  if (std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    console_message(CONSOLE_LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  constexpr long CHUNK = 0x10000;
  long done = 0;
  while (done < size) {
    long part = size - done < CHUNK ? size - done : CHUNK;
    if (std::fread(buffer + done, 1, static_cast<size_t>(part), f) != static_cast<size_t>(part)) {
      // A file that shrank or cannot be read must not pass for a shorter image.
      std::fclose(f);
      console_message(CONSOLE_LOG_ERROR, "Unable to open file.\n");
      return 0;
    }
    done += part;
  }
  std::fclose(f);
  if (size == 0) console_message(CONSOLE_LOG_ERROR, "File is empty.\n");
  return static_cast<uint32_t>(size);
}
