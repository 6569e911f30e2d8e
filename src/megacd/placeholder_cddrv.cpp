// Stand-in for the CD drive and disc images until they land: no path is a disc image.
#include "megacd/cddrv.h"

int cddrv_mount_image(const char*, uint8_t*) { return 0; }
void cddrv_eject_image() {
  cddrv.loaded = 0;
  cddrv.sector_size = 0;
}
void cddrv_restart() {
  cddrv.clock = 0;
  cddrv.latency = 0;
  cddrv.track = 0;
  cddrv.lba = 0;
  cddrv.drive_status = cddrv.loaded ? 9 : 0;
  cddrv.volume = 0x400;
}
void cddrv_tick75() {}
void cddrv_run_command() {}
size_t cddrv_snapshot_read(const uint8_t*) { return CDDRV_SNAPSHOT_SIZE; }
