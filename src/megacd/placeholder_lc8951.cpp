// Stand-in for the CD data controller until it lands: no transfer ever starts.
#include <cstring>

#include "megacd/lc8951.h"

void lc8951_clear() { lc8951.dma_worker = nullptr; }
void lc8951_reg_store(uint8_t) {}
uint8_t lc8951_reg_fetch() { return 0; }
uint16_t lc8951_host_word() { return 0xFFFF; }
void lc8951_dma_chunk() {}
int lc8951_sector_in(const uint8_t*) { return 0; }
size_t lc8951_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, LC8951_SNAPSHOT_SIZE);
  return LC8951_SNAPSHOT_SIZE;
}
size_t lc8951_snapshot_read(const uint8_t*) { return LC8951_SNAPSHOT_SIZE; }
