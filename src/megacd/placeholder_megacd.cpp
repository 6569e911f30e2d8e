// Stand-in for the Mega CD hardware until it lands: no path is a disc image.
#include <cstring>

#include "megacd/megacd.h"

cddrv_record cddrv;
mcd_record mcd_unit;
const uint8_t mcd_priority_table[64] = {};

int cddrv_mount_image(const char*, uint8_t*) { return 0; }
void cddrv_eject_image() {
  cddrv.disc_loaded = 0;
  cddrv.sector_size = 0;
}
void mcd_power_on() {}
void mcd_restart(int) {}
void mcd_run_line(uint32_t) {}
void cpu68k_wake_on_write(uint32_t) {}
uint16_t lc8951_host_word() { return 0xFFFF; }

size_t mcd_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, MCD_SNAPSHOT_SIZE);
  return MCD_SNAPSHOT_SIZE;
}
size_t mcd_snapshot_read(const uint8_t*) { return MCD_SNAPSHOT_SIZE; }
