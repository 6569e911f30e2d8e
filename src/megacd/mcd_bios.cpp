#include "megacd/mcd_bios.h"

#include <cstring>

#include "console/console_hooks.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "megacd/megacd.h"

int32_t system_bios_fetch() {
  if (machine_model != MODEL_MCD) return 0;
  uint8_t region_bits = console_region >> 4;
  if ((boot_rom_state & BOOT_ROM_MCD) && (boot_rom_state & BOOT_ROM_REGION) == region_bits) return -1;

  const host_path_index which = console_region == REGION_USA      ? PATH_BIOS_CD_U
                                : console_region == REGION_EUROPE ? PATH_BIOS_CD_E
                                                                  : PATH_BIOS_CD_J;
  const char* path = host_paths[which];
  if (!path[0]) {
    // Too long to be used, and never cut into another file's name.
    console_message(CONSOLE_LOG_ERROR, "Unable to open CD BIOS: %s.\n", host_path_wanted(which));
    return 0;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(mcd_unit.mcd_bios);
  uint32_t n = host_load_file(path, bytes, sizeof mcd_unit.mcd_bios, nullptr);
  if (n == 0) return 0;
  // A short image leaves no bytes of an earlier BIOS behind it.
  std::memset(bytes + n, 0, sizeof mcd_unit.mcd_bios - n);
  // The file holds big-endian words; the BIOS is kept as host-order words.
  for (uint32_t i = 0; i < n; i += 2) {
    uint16_t w = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    mcd_unit.mcd_bios[i >> 1] = w;
  }
  boot_rom_state = static_cast<uint8_t>((boot_rom_state & 0xF0) | region_bits | BOOT_ROM_MCD);
  return static_cast<int32_t>(n);
}
