/*
 * Builds the full paths of the ROM, BIOS and backup-RAM files below the host's system directory
 * and reads whole files into buffers the caller owns. host_build_paths has to run first, because
 * the BIOS loader picks its path from host_paths by console region and passes it to
 * host_load_file. boot_rom_state records which region's BIOS is held, so asking again for the same
 * one skips the disk. Problems are reported through host_message, and a load that fails returns 0.
 */
#include "libretro/support_files.h"

#include <cstdio>
#include <cstring>

#include "console/machine.h"
#include "libretro/host.h"
#include "megacd/megacd.h"

char host_paths[HOST_PATH_COUNT][SUPPORT_PATH_MAX];
uint8_t boot_rom_state;

struct support_file {
  const char* name;
  const char* log_line;
};
// Entry i belongs to host_paths[i], so the order here has to follow the PATH_ indices. Each
// log_line is used as a format with one string argument.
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

void host_build_paths(const char* sysdir) {
  // Long enough for any directory the host's own path buffers can hold; the log
  // line still names the intended file when the path is too long to be used.
  static char full[4096];
  for (int i = 0; i < HOST_PATH_COUNT; ++i) {
    char* p = host_paths[i];
    // snprintf returns the length of the uncut path, so n shows whether it fits; a length equal to
    // SUPPORT_PATH_MAX is refused because the terminator needs a byte too.
    int n = std::snprintf(full, sizeof full, "%s%c%s", sysdir, PATH_SEPARATOR, support_files[i].name);
    // A cut path could name another file that exists: leave it empty so it never opens.
    if (n >= 0 && static_cast<size_t>(n) < SUPPORT_PATH_MAX) std::memcpy(p, full, static_cast<size_t>(n) + 1);
    else p[0] = 0;
    host_message(lr::LOG_INFO, support_files[i].log_line, full);
  }
}

static bool is_bios_path(const char* path) {
  for (int i = PATH_BIOS_CD_E; i <= PATH_BIOS_CD_J; ++i)
    if (host_paths[i][0] && std::strcmp(path, host_paths[i]) == 0) return true;
  return false;
}

// Returns the number of bytes read, and 0 both for a failure and for an empty file. A non-null ext
// must have room for 4 bytes.
uint32_t host_load_file(const char* path, uint8_t* buffer, uint32_t max_size, char* ext) {
  std::FILE* f = path && path[0] ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    if (path && is_bios_path(path)) host_message(lr::LOG_ERROR, "Unable to open CD BIOS: %s.\n", path);
    else host_message(lr::LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0) {
    std::fclose(f);
    host_message(lr::LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  if (size > static_cast<long>(max_size)) {
    std::fclose(f);
    host_message(lr::LOG_ERROR, "File is too large.\n");
    return 0;
  }
  host_message(lr::LOG_INFO, "INFORMATION - Loading %d bytes ...\n", static_cast<int>(size));

  if (ext) {
    size_t len = std::strlen(path);
    // For "game.bin" the length is 8, so the tail starts at 5 and gives "bin"; a path of three
    // characters or fewer is taken whole.
    const char* tail = path + (len > 3 ? len - 3 : 0);
    std::memset(ext, 0, 4);
    std::memcpy(ext, tail, std::strlen(tail));
  }

  if (std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    host_message(lr::LOG_ERROR, "Unable to open file.\n");
    return 0;
  }
  constexpr long CHUNK = 0x10000;
  long done = 0;
  while (done < size) {
    long part = size - done < CHUNK ? size - done : CHUNK;
    if (std::fread(buffer + done, 1, static_cast<size_t>(part), f) != static_cast<size_t>(part)) {
      // A file that shrank or cannot be read must not pass for a shorter image.
      std::fclose(f);
      host_message(lr::LOG_ERROR, "Unable to open file.\n");
      return 0;
    }
    done += part;
  }
  std::fclose(f);
  if (size == 0) host_message(lr::LOG_ERROR, "File is empty.\n");
  return static_cast<uint32_t>(size);
}

// Returns 0 when the machine is no Mega CD or the load failed, -1 when this region's BIOS is
// already held, and otherwise the size just loaded.
int32_t system_bios_fetch() {
  if (machine_model != MODEL_MCD) return 0;
  uint8_t region_bits = console_region >> 4;
  if ((boot_rom_state & BOOT_ROM_MCD) && (boot_rom_state & 0x0C) == region_bits) return -1;

  const char* path = console_region == REGION_USA      ? host_paths[PATH_BIOS_CD_U]
                     : console_region == REGION_EUROPE ? host_paths[PATH_BIOS_CD_E]
                                                       : host_paths[PATH_BIOS_CD_J];
  uint8_t* bytes = reinterpret_cast<uint8_t*>(mcd_unit.mcd_bios);
  uint32_t n = host_load_file(path, bytes, sizeof mcd_unit.mcd_bios, nullptr);
  if (n == 0) return 0;
  // The file holds big-endian words; the BIOS is kept as host-order words.
  for (uint32_t i = 0; i < n; i += 2) {
    // Both bytes are read before the word is stored over them, so the conversion works in place:
    // 0x12, 0x34 becomes the word 0x1234.
    uint16_t w = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    mcd_unit.mcd_bios[i >> 1] = w;
  }
  boot_rom_state = static_cast<uint8_t>((boot_rom_state & 0xF0) | region_bits | BOOT_ROM_MCD);
  return static_cast<int32_t>(n);
}
