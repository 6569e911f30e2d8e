// Stand-in for the YM2413 until it lands: a silent chip that keeps its enable bit.
#include <cstring>

#include "audio/opll.h"

constinit opll_record opll_chip = {};

void opll_build_tables() {}
void opll_rate_setup() {}
void opll_chip_clear() {}
void opll_render_block(int32_t* out, int32_t count) { std::memset(out, 0, sizeof(int32_t) * 2 * size_t(count)); }
void opll_bus_write(unsigned port, uint8_t value) {
  if (port & 2) opll_chip.enable = value & 1;
}
size_t opll_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, OPLL_SNAPSHOT_SIZE);
  return OPLL_SNAPSHOT_SIZE;
}
size_t opll_snapshot_read(const uint8_t*) { return OPLL_SNAPSHOT_SIZE; }
