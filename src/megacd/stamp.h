#pragma once
// Graphics ASIC: rotated and scaled stamp maps drawn into word RAM, line by
// line as Mega CD time passes. Its record, with the word-RAM view tables that
// follow it, lives in mcd_unit; stamp names it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct stamp_record {
  uint32_t clock;  // sclk of the next line to draw
  uint32_t clocks_per_line;
  uint32_t dot_mask;
  uint32_t trace_ptr;  // byte offsets into mcd_word_ram
  uint32_t map_ptr;
  uint8_t stamp_shift;
  uint8_t map_shift;
  uint16_t buffer_offset;
  uint32_t buffer_start;  // pixel position of the next line's first pixel
  // Built once at power-on and never saved.
  uint16_t wram_cell_map[0x8000];      // cell image: 4-byte group -> bank offset (low 16 bits)
  uint8_t wram_prio_lut[4][256][256];  // priority mode, old byte, new byte -> stored byte
  uint8_t stamp_pixel_orient[512];
  uint8_t stamp_cell_orient[256];
};
static_assert(std::is_trivially_copyable_v<stamp_record>);

extern stamp_record& stamp;

// Save-state block: clock, clocks per line, dot mask (u32 each), the two shifts,
// buffer offset (u16), buffer start, trace and map pointers (u32 each).
inline constexpr size_t STAMP_SNAPSHOT_SIZE = 3 * 4 + 1 + 1 + 2 + 3 * 4;

void stamp_build_tables();  // zeroes the record and builds its tables
void stamp_begin(uint32_t value, uint32_t time);
void stamp_render_until(uint32_t time);
size_t stamp_snapshot_write(uint8_t* dest);
size_t stamp_snapshot_read(const uint8_t* src);
