// TMS9918 modes: the seven backgrounds of the mode bits, 32 sprites with four
// per line and the fifth-sprite number. They read VRAM bytes directly; line
// pixels are 0x10 + TMS colour, 0x40 for the text modes' margins.
#include <cstring>

#include "console/machine.h"
#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

namespace {

// Draws one scanline of the TMS9918 modes into the shared line buffer. A background routine fills
// 256 pixels from tables placed by the registers, then raster_sprites_tms merges one sprite list
// over them, so the background must come first. raster_sprite_scan_tms works a line ahead, storing
// up to four sprites in the list of the next line's parity. An overflow it finds waits in
// raster_sprite_carry until the next sprite draw moves it into vdp_status.
constexpr uint32_t VRAM_MASK = 0x3FFF;
constexpr uint8_t BORDER = 0x40;
constexpr uint8_t TMS = 0x10;
constexpr int TEXT_MARGIN = 8;

inline uint8_t* line_px() { return raster_line_pixels[0] + RASTER_LINE_ORIGIN; }
// Wraps within the first 16 KB of vdp_vram, so a table base plus an offset may run past the end
// and still read a byte inside it.
inline uint8_t vram(uint32_t a) { return vdp_vram[a & VRAM_MASK]; }

inline uint32_t name_table() { return (vdp_regs[VDP_REG_PLANE_A] & 0x0F) * 0x400u; }
inline uint32_t pattern_table() { return (vdp_regs[VDP_REG_PLANE_B] & 7) * 0x800u; }

// Graphics II and the M2 variants: pattern table base of line L's screen third.
uint32_t pattern_third(int line) {
  const uint32_t t = (uint32_t(line) >> 6) & 3;
  // The XOR sets bits 0-10 and leaves register bits 0-2 in bits 11-13, where they gate the third's
  // base. Register value 3 gives bases 0, 0x800 and 0x1000 for the three thirds; 4 gives 0x2000
  // for each.
  uint32_t pm = ((uint32_t(vdp_regs[VDP_REG_PLANE_B]) << 11) ^ 0xC7FF) & 0xFFFF;
  if (model_has_sms2_vdp(machine_model)) pm |= 0x1800;
  return (0x2000 | t << 11) & pm;
}

inline void put_pattern_bits(uint8_t* dst, uint32_t bits, uint32_t on, uint32_t off, int count) {
  for (int k = 0; k < count; ++k) dst[k] = uint8_t(TMS | (((bits >> (7 - k)) & 1) ? on : off));
}

void bg_text(int line, uint32_t patterns) {
  uint8_t* px = line_px();
  const uint32_t fg = vdp_regs[VDP_REG_BACKDROP] >> 4, bg = vdp_regs[VDP_REG_BACKDROP] & 0x0F;
  const uint32_t row = name_table() + (uint32_t(line) >> 3) * 40;
  std::memset(px, BORDER, TEXT_MARGIN);
  for (uint32_t c = 0; c < 40; ++c) {
    const uint32_t n = vram(row + c);
    put_pattern_bits(px + TEXT_MARGIN + 6 * c, vram(patterns + 8 * n + (line & 7)), fg, bg, 6);
  }
  std::memset(px + 256 - TEXT_MARGIN, BORDER, TEXT_MARGIN);
}

void bg_multicolour(int line, uint32_t patterns) {
  uint8_t* px = line_px();
  const uint32_t row = name_table() + (uint32_t(line) >> 3) * 32;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t d = vram(patterns + 8 * vram(row + c) + ((line >> 2) & 7));
    std::memset(px + 8 * c, TMS | (d >> 4), 4);
    std::memset(px + 8 * c + 4, TMS | (d & 0x0F), 4);
  }
}

}  // namespace

void raster_bg_tms_graphic1(int line) {
  uint8_t* px = line_px();
  const uint32_t row = name_table() + (uint32_t(line) >> 3) * 32;
  const uint32_t colours = vdp_regs[VDP_REG_WINDOW] * 64u;
  const uint32_t patterns = pattern_table();
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t n = vram(row + c);
    const uint32_t cb = vram(colours + (n >> 3));
    put_pattern_bits(px + 8 * c, vram(patterns + 8 * n + (line & 7)), cb >> 4, cb & 0x0F, 8);
  }
}

void raster_bg_tms_graphic2(int line) {
  uint8_t* px = line_px();
  const uint32_t t = (uint32_t(line) >> 6) & 3;
  uint32_t cm = ((uint32_t(vdp_regs[VDP_REG_WINDOW]) << 6) ^ 0xC03F) & 0xFFFF;
  if (model_has_sms2_vdp(machine_model)) cm |= 0x1FC0;
  const uint32_t colours = (0x2000 | t << 11) & cm;
  const uint32_t patterns = pattern_third(line);
  const uint32_t row = name_table() + (uint32_t(line) >> 3) * 32;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t n = vram(row + c);
    // The mask also cuts the name's offset, so names can share colours: with register value 0x80
    // and no forced bits, cm is 0xE03F and names 0 and 8 read the same bytes.
    const uint32_t cb = vram(colours + ((8 * n) & cm) + (line & 7));
    put_pattern_bits(px + 8 * c, vram(patterns + 8 * n + (line & 7)), cb >> 4, cb & 0x0F, 8);
  }
}

void raster_bg_tms_multicolour(int line) { bg_multicolour(line, pattern_table()); }
void raster_bg_tms_multicolour_m2(int line) { bg_multicolour(line, pattern_third(line)); }
void raster_bg_tms_text(int line) { bg_text(line, pattern_table()); }
void raster_bg_tms_text_m2(int line) { bg_text(line, pattern_third(line)); }

void raster_bg_tms_invalid(int) {
  uint8_t* px = line_px();
  const uint8_t fg = uint8_t(TMS | (vdp_regs[VDP_REG_BACKDROP] >> 4));
  const uint8_t bg = uint8_t(TMS | (vdp_regs[VDP_REG_BACKDROP] & 0x0F));
  std::memset(px, BORDER, TEXT_MARGIN);
  for (int c = 0; c < 40; ++c) {
    std::memset(px + TEXT_MARGIN + 6 * c, fg, 4);
    std::memset(px + TEXT_MARGIN + 6 * c + 4, bg, 2);
  }
  std::memset(px + 256 - TEXT_MARGIN, BORDER, TEXT_MARGIN);
}

void raster_sprite_scan_tms(int line) {
  const uint8_t r1 = vdp_regs[VDP_REG_MODE2];
  // Row 0 matches at line == Y but is stored for line + 1, so a sprite shows one line below its Y
  // byte.
  const int parity = (line + 1) & 1;
  if (r1 & 0x10) {
    raster_sprite_count[parity] = 0;
    vdp_status &= 0xE0;
    return;
  }
  const int size = 8 << ((r1 >> 1) & 1) << (r1 & 1);
  const uint32_t base = (vdp_regs[VDP_REG_SAT] & 0x7F) * 128u;
  raster_sprite_entry* list = raster_sprite_lists[parity];
  int count = 0;
  uint32_t j = 0;
  for (; j < 32; ++j) {
    const uint32_t a = base + 4 * j;
    int y = vram(a);
    if (y == 208) break;
    if (y >= 224) y -= 256;
    const int row = line - y;
    if (row < 0 || row >= size) continue;
    if (count == 4) {
      if (line < frame_surface.view_h) raster_sprite_carry = VDP_STATUS_OVERFLOW;
      break;
    }
    list[count].row = uint16_t(row >> (r1 & 1));
    list[count].x = vram(a + 1);
    list[count].attr = vram(a + 2);  // name
    list[count].size = vram(a + 3);  // colour, bit 7 early clock
    ++count;
  }
  raster_sprite_count[parity] = uint8_t(count);
  // Bits 5-7 survive. The low five become the index where the walk stopped (the fifth sprite or
  // the end mark), or 0 after all 32 entries, since 32 & 0x1F is 0.
  vdp_status = uint16_t((vdp_status & 0xE0) | (j & 0x1F));
}

void raster_sprites_tms(int parity) {
  vdp_status |= raster_sprite_carry;
  raster_sprite_carry = 0;

  uint8_t* px = line_px();
  const uint8_t r1 = vdp_regs[VDP_REG_MODE2];
  const uint8_t* merge = raster_layer_tables.raster_merge_sprite_m4;
  const bool big = r1 & 0x02;
  const bool magnified = r1 & 0x01;
  const int size = 8 << int(big) << int(magnified);
  // A 16 x 16 sprite takes four successive patterns, so the low two name bits are dropped: name 7
  // starts at pattern 4.
  const uint32_t mask = big ? 0xFC : 0xFF;
  const uint32_t patterns = (vdp_regs[6] & 7u) << 8;

  const int count = raster_sprite_count[parity & 1];
  const raster_sprite_entry* list = raster_sprite_lists[parity & 1];
  for (int i = 0; i < count; ++i) {
    const raster_sprite_entry& s = list[i];
    const int x = int(s.x) - ((s.size & 0x80) ? 32 : 0);
    const uint8_t colour = s.size & 0x0F;
    const uint32_t a = ((s.attr & mask) | patterns) * 8 + (s.row & 15);
    // The right half of a large sprite lies 16 bytes on; for a small one the second byte is
    // fetched but not used.
    const uint8_t bytes[2] = {vram(a), vram(a + 16)};
    const int first = x < 0 ? -x : 0;
    const int end = size < 256 - x ? size : 256 - x;
    const int step = magnified ? 2 : 1;
    for (int p = first; p < end; p += step) {
      const int bit =
          magnified ? (bytes[(p >> 4) & 1] >> (7 - ((p >> 1) & 7))) & 1 : (bytes[(p >> 3) & 1] >> (7 - (p & 7))) & 1;
      const uint8_t c = bit ? colour : 0;
      for (int q = 0; q < step; ++q) {
        uint8_t& dst = px[x + p + q];
        // Read before the write: the merge sets bit 7 on a sprite pixel it draws, so a later read
        // would report the sprite colliding with itself.
        const uint8_t prev = dst;
        dst = merge[(prev << 8) | c];
        if (prev & 0x80) vdp_status |= VDP_STATUS_COLLISION;
      }
    }
  }
  raster_gg_window(px);
}
