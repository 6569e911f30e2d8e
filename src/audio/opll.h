// YM2413 (FM unit of the 8-bit machines), as the sound manager reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t OPLL_SNAPSHOT_SIZE = 5984;

struct opll_record {
  uint8_t enable;  // bit 0 of the last byte written to FM port 2 or 3
};
extern opll_record opll_chip;

void opll_build_tables();
void opll_rate_setup();
void opll_chip_clear();
void opll_render_block(int32_t* out, int32_t count);
void opll_bus_write(unsigned port, uint8_t value);
size_t opll_snapshot_write(uint8_t* dest);
size_t opll_snapshot_read(const uint8_t* src);
