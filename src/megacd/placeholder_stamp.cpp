// Stand-in for the graphics ASIC until it lands: operations never start.
#include <cstring>

#include "megacd/stamp.h"

void stamp_build_tables() {}
void stamp_begin(uint32_t, uint32_t) {}
void stamp_render_until(uint32_t) {}
size_t stamp_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, STAMP_SNAPSHOT_SIZE);
  return STAMP_SNAPSHOT_SIZE;
}
size_t stamp_snapshot_read(const uint8_t*) { return STAMP_SNAPSHOT_SIZE; }
