// Graphics ASIC: stamp maps rotated and scaled into an image buffer in word RAM.
#include "megacd/stamp.h"

#include <cstring>

#include "console/snapshot_bytes.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"
#include "megacd/word_ram.h"

namespace {

constexpr uint32_t REG_STATUS = 0x58;  // bit 7 GRON
constexpr uint32_t REG_STAMP_SIZE = 0x59;
constexpr uint32_t REG_MAP_BASE = 0x5A;
constexpr uint32_t REG_BUFFER_HEIGHT = 0x5D;
constexpr uint32_t REG_BUFFER_START = 0x5E;
constexpr uint32_t REG_BUFFER_OFFSET = 0x61;
constexpr uint32_t REG_H_DOTS = 0x62;
constexpr uint32_t REG_V_DOTS = 0x65;
constexpr uint8_t STAMP_RPT = 0x01;
constexpr uint8_t STAMP_STS = 0x02;
constexpr uint32_t WAIT_GFX = 0x0100;  // a sub CPU parked on byte register 0x58
constexpr uint8_t GFX_IRQ_BIT = 0x02;  // level 1
constexpr uint32_t WRAM_BYTES = sizeof mcd_record::mcd_word_ram;
// A pixel is 4 bits, so pixel addresses run to twice the byte count.
constexpr uint32_t WRAM_PIXELS = WRAM_BYTES * 2;

// Coordinates carry 11 fraction bits. A stamp_shift of 15 therefore means 16-dot stamps and 16
// means 32-dot ones; map_shift is the log2 of the stamps per map row. The base mask aligns the map
// to its own size: 16 * 16 entries of 2 bytes take 0x200, giving 0x3FE00.
struct stamp_geometry {
  uint32_t dot_mask;
  uint8_t stamp_shift;
  uint8_t map_shift;
  uint32_t map_base_mask;
};
// Indexed by bits 2-1 of the stamp size register: the low index bit picks 32-dot stamps, the high
// one the 4096-dot map instead of the 256-dot one.
constexpr stamp_geometry geometries[4] = {
    {0x7FFFF, 15, 4, 0x3FE00},
    {0x7FFFF, 16, 3, 0x3FF80},
    {0x7FFFFF, 15, 8, 0x20000},
    {0x7FFFFF, 16, 7, 0x38000},
};

uint8_t* wram() { return reinterpret_cast<uint8_t*>(mcd_unit.mcd_word_ram); }

uint16_t wram_word(uint32_t b) { return mcd_unit.mcd_word_ram[(b & (WRAM_BYTES - 1)) >> 1]; }

// Everything the pixel loop reads is copied to locals first: its byte stores into word
// RAM could otherwise alias the record and force every field to be read again.
void draw_line() {
  stamp_record& g = stamp;
  const uint8_t size_bits = mcd_reg8(REG_STAMP_SIZE);
  const uint32_t sts = (size_bits & STAMP_STS) ? 1u << 3 : 0;
  const uint32_t dot_mask = g.dot_mask;
  // With repeat on, coordinates wrap at the map's edge. Otherwise they wrap at 8192 dots, and
  // whatever lies outside the map gives pixel 0.
  const uint32_t wrap = (size_bits & STAMP_RPT) ? dot_mask : 0xFFFFFF;
  const uint32_t h_dots = mcd_reg16(REG_H_DOTS);
  const uint32_t mode = (mcd_reg8(0x03) >> 3) & 3;
  const uint8_t(*const prio)[256] = g.wram_prio_lut[mode];
  const uint8_t* const cell_orient = g.stamp_cell_orient;
  const uint8_t* const pixel_orient = g.stamp_pixel_orient;
  const uint32_t stamp_shift = g.stamp_shift, map_shift = g.map_shift, map_ptr = g.map_ptr;
  const uint32_t buffer_offset = g.buffer_offset;
  const uint16_t* const words = mcd_unit.mcd_word_ram;
  uint8_t* const bytes = wram();

  // The start words have 3 fraction bits and are shifted to 11; the deltas already have 11 and are
  // signed, so 0x0800 steps one dot forward and 0xF800 one back.
  uint32_t x = uint32_t(wram_word(g.trace_ptr)) << 8;
  uint32_t y = uint32_t(wram_word(g.trace_ptr + 2)) << 8;
  const uint32_t dx = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(wram_word(g.trace_ptr + 4))));
  const uint32_t dy = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(wram_word(g.trace_ptr + 6))));
  // Each line uses four trace words, and its output begins 8 pixels on, one row lower in the same
  // cell.
  g.trace_ptr = (g.trace_ptr + 8) & (WRAM_BYTES - 1);
  uint32_t f = g.buffer_start;
  g.buffer_start += 8;

  for (uint32_t i = 0; i < h_dots; ++i) {
    x &= wrap;
    y &= wrap;
    uint32_t pixel = 0;
    if (!((x | y) & ~dot_mask)) {
      const uint32_t index = (((y >> stamp_shift) << map_shift) | (x >> stamp_shift));
      const uint32_t entry = words[((map_ptr >> 1) + index) & (WRAM_BYTES / 2 - 1)];
      // Stamp number 0 is blank and reads no pixel data.
      const uint32_t n = entry & 0x7FF;
      if (n) {
        const uint32_t o = entry >> 13;
        const uint32_t cell = cell_orient[o | sts | ((x >> 14) & 3) << 4 | ((y >> 14) & 3) << 6];
        const uint32_t p = pixel_orient[o | ((x >> 11) & 7) << 3 | ((y >> 11) & 7) << 6];
        // A stamp number counts units of 256 pixels and a cell holds 64. Stamp 1, cell 2, pixel 5
        // is pixel 389: byte 194, low nibble.
        const uint32_t at = (n << 8) | (cell << 6) | p;
        const uint8_t source = bytes[((at >> 1) & (WRAM_BYTES - 1)) ^ 1];
        pixel = (at & 1) ? source & 0x0F : source >> 4;
      }
    }
    f &= WRAM_PIXELS - 1;
    uint8_t& b = bytes[(f >> 1) ^ 1];
    const uint32_t old = b;
    const uint32_t fresh = (f & 1) ? (old & 0xF0) | pixel : (old & 0x0F) | pixel << 4;
    b = mode ? prio[old][fresh] : static_cast<uint8_t>(fresh);  // mode 0 writes the new pixel as it is
    // Cells are stored down each column, so leaving a row's eighth pixel skips to the same row one
    // column over. For a buffer one cell high the offset is 57, and 7 + 57 = 64 is the next cell.
    f += (f & 7) == 7 ? buffer_offset : 1;
    x += dx;
    y += dy;
  }
}

}  // namespace

void stamp_build_tables() {
  stamp_record& g = stamp;
  // This clears the priority tables in the record as well, so every table has to be built after
  // it.
  std::memset(&g, 0, sizeof g);

  wram_build_tables();

  // Index: orientation in bits 0-2, stamp size in bit 3, cell column in bits 4-5, row in bits 6-7.
  // Orientation applies a mirror, then a half turn, then a quarter turn, and that order matters.
  // Cells are numbered down the columns: for 0x44, column 0 mirrors to 1 and row 1 stays, giving 1
  // * 2 + 1 = 3.
  for (uint32_t j = 0; j < 256; ++j) {
    uint32_t o = j & 7, a = (j & 8) ? 3 : 1;
    uint32_t cx = (j >> 4) & a, cy = (j >> 6) & a;
    if (o & 4) cx ^= a;
    if (o & 2) cx ^= a, cy ^= a;
    if (o & 1) {
      uint32_t t = cx;
      cx = cy ^ a;
      cy = t;
    }
    g.stamp_cell_orient[j] = static_cast<uint8_t>(cx * (a + 1) + cy);
  }
  // The same turns for the dot within a cell, but numbered along the rows: index 17 (quarter turn,
  // x 2, y 0) becomes x 7, y 2, or 23.
  for (uint32_t k = 0; k < 512; ++k) {
    uint32_t o = k & 7, px = (k >> 3) & 7, py = (k >> 6) & 7;
    if (o & 4) px ^= 7;
    if (o & 2) px ^= 7, py ^= 7;
    if (o & 1) {
      uint32_t t = px;
      px = py ^ 7;
      py = t;
    }
    g.stamp_pixel_orient[k] = static_cast<uint8_t>(py * 8 + px);
  }
}

// Latches geometry, map base and buffer position for the whole operation; the dot count, repeat
// bit and priority mode are read again for each line. Nothing starts while bit 2 of register 3
// selects the 1M layout, since drawing works on the 2M array.
void stamp_begin(uint32_t value, uint32_t time) {
  stamp_record& g = stamp;
  if (mcd_reg8(0x03) & 0x04) return;
  g.trace_ptr = ((value & 0xFFFE) * 4) & (WRAM_BYTES - 1);
  const stamp_geometry& geo = geometries[(mcd_reg8(REG_STAMP_SIZE) >> 1) & 3];
  g.dot_mask = geo.dot_mask;
  g.stamp_shift = geo.stamp_shift;
  g.map_shift = geo.map_shift;
  g.map_ptr = (uint32_t(mcd_reg16(REG_MAP_BASE)) * 4) & geo.map_base_mask;
  g.buffer_offset = static_cast<uint16_t>((mcd_reg8(REG_BUFFER_HEIGHT) & 0x1F) * 64 + 57);
  // In pixels: a register value of 8 is 64 pixels, one cell, and the offset register adds a
  // position inside the cell.
  g.buffer_start = (mcd_reg16(REG_BUFFER_START) & 0xFFF8u) * 8 + (mcd_reg8(REG_BUFFER_OFFSET) & 0x3F);
  g.clock = time;
  // 20 sclk per dot: a 256-dot line takes 5120.
  g.clocks_per_line = uint32_t(mcd_reg16(REG_H_DOTS)) * 20;
  mcd_reg8(REG_STATUS) = 0x80;
}

// Draws the lines begun by time t, rounding up, so 1 sclk is enough for the first. The V dot
// register counts down the lines left. Call it only while an operation runs: with no lines left, a
// later t enters the finishing branch again and can raise level 1 once more.
void stamp_render_until(uint32_t t) {
  stamp_record& g = stamp;
  int32_t d = static_cast<int32_t>(t - g.clock);
  if (d <= 0) return;
  uint32_t lines_left = mcd_reg8(REG_V_DOTS);
  // With an H dot size of 0 the lines take no time: the whole operation is due at once.
  uint32_t n = g.clocks_per_line ? (static_cast<uint32_t>(d) + g.clocks_per_line - 1) / g.clocks_per_line : lines_left;
  if (n < lines_left) {
    mcd_reg8(REG_V_DOTS) = static_cast<uint8_t>(lines_left - n);
    g.clock += n * g.clocks_per_line;
  } else {
    n = lines_left;
    mcd_reg8(REG_V_DOTS) = 0;
    mcd_reg8(REG_STATUS) = 0;
    mcd_resume_parked(cpu68k_sub, mcd_unit.mcd_line_base, WAIT_GFX);
    // Level 1 becomes pending only if it is enabled at this moment; a masked completion is not
    // remembered.
    if (mcd_reg8(0x33) & GFX_IRQ_BIT) {
      mcd_unit.mcd_irq_pending_bits |= GFX_IRQ_BIT;
      mcd_irq_update();
    }
  }
  while (n--) draw_line();
}

// Saves just what stamp_begin latched and drawing advances; the lookup tables are left out, and
// loading does not touch them.
size_t stamp_snapshot_write(uint8_t* dest) {
  const stamp_record& g = stamp;
  snapshot_writer w{dest};
  w.put32(g.clock);
  w.put32(g.clocks_per_line);
  w.put32(g.dot_mask);
  w.put8(g.stamp_shift);
  w.put8(g.map_shift);
  w.put16(g.buffer_offset);
  w.put32(g.buffer_start);
  w.put32(g.trace_ptr);
  w.put32(g.map_ptr);
  return static_cast<size_t>(w.p - dest);
}

size_t stamp_snapshot_read(const uint8_t* src) {
  stamp_record& g = stamp;
  snapshot_reader r{src};
  g.clock = r.get32();
  g.clocks_per_line = r.get32();
  // Shifts past 31 would be undefined; every word-RAM access masks its address.
  g.dot_mask = r.get32();
  g.stamp_shift = static_cast<uint8_t>(r.get8() & 31);
  g.map_shift = static_cast<uint8_t>(r.get8() & 31);
  g.buffer_offset = static_cast<uint16_t>(r.get16());
  g.buffer_start = r.get32();
  g.trace_ptr = r.get32() & (WRAM_BYTES - 1);
  g.map_ptr = r.get32() & (WRAM_BYTES - 1);
  return static_cast<size_t>(r.p - src);
}
