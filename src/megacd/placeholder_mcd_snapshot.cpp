// Stand-in for the Mega CD save-state block until it lands: a zeroed block of
// the right length.
#include <cstring>

#include "megacd/megacd.h"

size_t mcd_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, MCD_SNAPSHOT_SIZE);
  return MCD_SNAPSHOT_SIZE;
}
size_t mcd_snapshot_read(const uint8_t*) { return MCD_SNAPSHOT_SIZE; }
