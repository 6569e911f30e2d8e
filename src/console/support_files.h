#pragma once
// Support files in the system directory, the whole-file loader and which boot images are held.
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum host_path_index {
  PATH_GGENIE,
  PATH_AREPLAY,
  PATH_SK,
  PATH_S2K,
  PATH_BIOS_CD_E,
  PATH_BIOS_CD_U,
  PATH_BIOS_CD_J,
  PATH_BRAM_E,
  PATH_BRAM_U,
  PATH_BRAM_J,
  PATH_CART_BRM,
  HOST_PATH_COUNT
};
inline constexpr size_t SUPPORT_PATH_MAX = 256;  // with the terminator
extern char host_paths[HOST_PATH_COUNT][SUPPORT_PATH_MAX];

// Builds the eleven paths in sysdir and logs where each file is looked for.
void host_build_paths(const char* sysdir);

// The path as built from the system directory, also when it is too long for
// host_paths (whose entry is then empty): for the messages that name it.
const char* host_path_wanted(host_path_index index);

// Opens a path for reading when it names a regular file; nullptr otherwise (a
// directory, a device, or a named pipe, which would block without a writer).
std::FILE* console_open_file(const char* path);

// Reads a whole file into buffer; bytes read, or 0 on failure (empty files too).
// ext, when given, receives the last three characters of the path and a terminator.
uint32_t host_load_file(const char* path, uint8_t* buffer, uint32_t max_size, char* ext);

// Bits of boot_rom_state: 2-3 region >> 4 of the held image, 4 Mega CD BIOS held,
// 5/6 Master System / Game Gear boot image, 7 Mega Drive boot image.
inline constexpr uint8_t BOOT_ROM_REGION = 0x0C;
inline constexpr uint8_t BOOT_ROM_MCD = 0x10;
inline constexpr uint8_t BOOT_ROM_SMS = 0x20;
inline constexpr uint8_t BOOT_ROM_GG = 0x40;
inline constexpr uint8_t BOOT_ROM_8BIT = BOOT_ROM_SMS | BOOT_ROM_GG;
inline constexpr uint8_t BOOT_ROM_MD = 0x80;
extern uint8_t boot_rom_state;
