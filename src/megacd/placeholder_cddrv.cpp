// Stand-in for the CD drive until it lands: it answers no command and reads nothing.
#include "megacd/cddrv.h"

void cddrv_restart() {
  cddrv.clock = 0;
  cddrv.latency = 0;
  cddrv.track = 0;
  cddrv.lba = 0;
  cddrv.drive_status = cddrv.loaded ? CDD_STOPPED : CDD_STOPPED_EMPTY;
  cddrv.volume = 0x400;
}
void cddrv_tick75() {}
void cddrv_run_command() {}
void cddrv_fetch_user_data(uint8_t*) {}
size_t cddrv_snapshot_read(const uint8_t*) { return CDDRV_SNAPSHOT_SIZE; }
