// Stand-in for the PCM chip until it lands: silent, wave RAM reads 0xFF.
#include <cstring>

#include "megacd/rf5c164.h"

void rf5c164_clear() {}
void rf5c164_store(uint8_t, uint32_t) {}
uint8_t rf5c164_fetch(uint32_t) { return 0xFF; }
void rf5c164_dma_words(uint32_t) {}
size_t rf5c164_snapshot_write(uint8_t* dest) {
  std::memset(dest, 0, RF5C164_SNAPSHOT_SIZE);
  return RF5C164_SNAPSHOT_SIZE;
}
size_t rf5c164_snapshot_read(const uint8_t*) { return RF5C164_SNAPSHOT_SIZE; }
