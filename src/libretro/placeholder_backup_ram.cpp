// Stand-in for the Mega CD backup-RAM files until they land: nothing is read or written.
#include "libretro/host.h"

void host_backup_ram_restore() {}
void host_backup_ram_flush() {}
