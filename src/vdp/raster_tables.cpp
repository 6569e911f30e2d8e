// Layer-merge, colour, sprite-cell and bitplane tables, and the palette
// pixel-table updates that keep raster_rgb565_map equal to colour RAM.
#include "vdp/raster_tables.h"

#include "console/machine.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"

// Precomputes the lookup tables the line renderers use, and writes palette changes through to the
// pixel-to-colour map. A line pixel is one byte: colour in bits 0-3, palette in bits 4-5, and two
// flag bits whose meaning changes from stage to stage. The per-pixel functions state the layering
// rules, and raster_build_tables runs them over every pair of bytes. The tables are zero until
// then, so it has to run before a line is merged or a palette entry set.
constinit raster_layer_tables_record raster_layer_tables{};
constinit raster_colour_tables_record raster_colour_tables{};
constinit uint8_t raster_sprite_cells[1024]{};
constinit uint64_t raster_bitplane_bytes[256]{};

const uint16_t raster_tms_rgb565[16] = {
    0x0000, 0x0000, 0x2648, 0x5ECF, 0x52BD, 0x7BBE, 0xD289, 0x475E,
    0xF2AA, 0xFBCF, 0xD60A, 0xE670, 0x2567, 0xC2F7, 0xCE59, 0xFFFF,
};

const uint8_t raster_tms_to_sms[16] = {0, 0, 8, 12, 16, 48, 1, 60, 2, 3, 5, 15, 4, 51, 21, 63};

namespace {

constexpr uint32_t PX_PRIORITY = 0x40;
// Set on a pixel a sprite has claimed; the shadow/highlight plane merge reuses it to mean that
// either plane had priority.
constexpr uint32_t PX_TAKEN = 0x80;

constexpr bool px_opaque(uint32_t v) { return (v & 0x0F) != 0; }
constexpr bool px_priority(uint32_t v) { return (v & PX_PRIORITY) != 0; }

// Plane B (f) against plane A or window (s): the prioritised pixel in front,
// falling back to the other one where the front is transparent.
uint32_t raster_pick_plane(uint32_t f, uint32_t s) {
  uint32_t front = s, back = f;
  if (px_priority(f) && !px_priority(s)) {
    front = f;
    back = s;
  }
  // Bit 7 is dropped so that it is free for the later stages. With f = 0x40 and s = 0x05, B is in
  // front but transparent, so A's 0x05 shows.
  return (px_opaque(front) ? front : back) & 0x7F;
}

uint8_t raster_merge_planes_pixel(uint32_t f, uint32_t s) {
  uint32_t r = raster_pick_plane(f, s);
  return px_opaque(r) ? static_cast<uint8_t>(r) : 0;
}

uint8_t raster_merge_planes_sh_pixel(uint32_t f, uint32_t s) {
  uint32_t r = raster_pick_plane(f, s);
  if (px_priority(f) || px_priority(s)) r |= PX_TAKEN;
  // A transparent pixel still carries bit 7, because the final merge takes the backdrop's
  // brightness from it.
  if (!px_opaque(r)) r &= PX_TAKEN;
  return static_cast<uint8_t>(r);
}

uint8_t raster_merge_sprite_pixel(uint32_t f, uint32_t s) {
  if (!px_opaque(s) || (f & PX_TAKEN)) return static_cast<uint8_t>(f);
  // The plane pixel stays visible but is marked taken, so a later sprite cannot show here even if
  // it has priority.
  if (!px_priority(s) && px_priority(f) && px_opaque(f)) return static_cast<uint8_t>((f & 0x3F) | PX_TAKEN);
  return static_cast<uint8_t>((s & 0x3F) | PX_TAKEN);
}

uint8_t raster_merge_sprite_sh_pixel(uint32_t f, uint32_t s) {
  if (!px_opaque(s)) return static_cast<uint8_t>(f);
  // The first sprite keeps the pixel. Its priority bit is kept too, since the planes are only
  // compared in the final merge.
  uint32_t r = (f & PX_TAKEN) ? (f & 0x7F) : (s & 0x7F);
  if (!px_opaque(r)) r &= PX_PRIORITY;
  return static_cast<uint8_t>(r | PX_TAKEN);
}

uint8_t raster_merge_sprite_m4_pixel(uint32_t f, uint32_t s) {
  if (!px_opaque(s) || (f & PX_TAKEN)) return static_cast<uint8_t>(f);
  // In this merge bit 5 of the background pixel puts it in front of sprites, unless its colour is
  // 0.
  if ((f & 0x20) && px_opaque(f)) return static_cast<uint8_t>((f & 0x3F) | PX_TAKEN);
  return static_cast<uint8_t>((s & 0x0F) | 0x90);
}

// Takes levels 0-15 and repeats the top bits below, so that 15 reaches full scale: 31, 63 and 31.
constexpr uint16_t raster_level_rgb565(uint32_t r, uint32_t g, uint32_t b) {
  uint32_t r5 = (r << 1) | (r >> 3);
  uint32_t g6 = (g << 2) | (g >> 2);
  uint32_t b5 = (b << 1) | (b >> 3);
  return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

uint16_t raster_gg_rgb565(uint32_t v) { return raster_level_rgb565(v & 15, (v >> 4) & 15, (v >> 8) & 15); }

}  // namespace

// Bits 6-7 of the result pick the brightness that raster_palette_set_mode5 stores there: 0 shadow,
// 0x40 normal, 0x80 highlight.
uint8_t raster_shadow_merge_pixel(uint32_t s, uint32_t f) {
  uint32_t lit = (f & PX_TAKEN) ? 0x40 : 0;
  uint32_t r;
  uint32_t sc = s & 0x3F;
  // Tested before the operator colours, so a sprite hidden behind a priority plane neither darkens
  // nor brightens it.
  if (!px_opaque(s) || (!px_priority(s) && px_priority(f) && px_opaque(f))) {
    r = (f & 0x3F) | lit;
  } else if (sc == 0x3F) {
    r = f & 0x3F;
  } else if (sc == 0x3E) {
    // Raises the plane one step: shadow to normal, or normal to highlight.
    r = (f & 0x3F) | ((f & PX_TAKEN) ? 0x80 : 0x40);
  } else if (sc == 0x0E || sc == 0x1E || sc == 0x2E) {
    r = sc | 0x40;
  } else {
    r = (px_priority(s) || (f & PX_TAKEN)) ? (sc | 0x40) : sc;
  }
  if (!px_opaque(r)) r &= 0xC0;
  return static_cast<uint8_t>(r);
}

void raster_build_colour_tables() {
  for (uint32_t n = 0; n < 512; n++) {
    uint32_t r = n & 7, g = (n >> 3) & 7, b = (n >> 6) & 7;
    raster_colour_tables.raster_md_colours[0][n] = raster_level_rgb565(r, g, b);
    // Normal spans levels 0-14 in steps of two; shadow covers the lower half (0-7) and highlight
    // the upper (7-14).
    raster_colour_tables.raster_md_colours[1][n] = raster_level_rgb565(2 * r, 2 * g, 2 * b);
    raster_colour_tables.raster_md_colours[2][n] = raster_level_rgb565(r + 7, g + 7, b + 7);
  }
  for (uint32_t n = 0; n < 64; n++)
    raster_colour_tables.raster_sms_colours[n] =
        raster_level_rgb565(5 * (n & 3), 5 * ((n >> 2) & 3), 5 * ((n >> 4) & 3));
}

void raster_build_sprite_cell_table() {
  // The index layout must match cell_base in raster_sprites.
  for (uint32_t i = 0; i < 1024; i++) {
    uint32_t col = i & 3, row = (i >> 2) & 3, vsize = (i >> 4) & 3, hsize = (i >> 6) & 3;
    bool hflip = (i >> 8) & 1, vflip = (i >> 9) & 1;
    if (row > vsize || col > hsize) {
      raster_sprite_cells[i] = 0xFF;
      continue;
    }
    uint32_t x = hflip ? hsize - col : col;
    uint32_t y = vflip ? vsize - row : row;
    // Cells run down each column first. In a sprite 2 wide and 3 high with hflip, column 0 of row
    // 1 gives x = 1, y = 1 and cell 1 * 3 + 1 = 4.
    raster_sprite_cells[i] = static_cast<uint8_t>(x * (vsize + 1) + y);
  }
}

void raster_build_bitplane_table() {
  for (uint32_t b = 0; b < 256; b++) {
    uint64_t v = 0;
    // Bit 7 goes to the lowest byte, so 0x80 gives 1.
    for (uint32_t k = 0; k < 8; k++) v |= uint64_t{(b >> (7 - k)) & 1} << (8 * k);
    raster_bitplane_bytes[b] = v;
  }
}

void raster_build_tables() {
  for (uint32_t f = 0; f < 256; f++) {
    for (uint32_t s = 0; s < 256; s++) {
      uint32_t i = (f << 8) | s;
      raster_layer_tables.raster_merge_planes[i] = raster_merge_planes_pixel(f, s);
      raster_layer_tables.raster_merge_sprite[i] = raster_merge_sprite_pixel(f, s);
      raster_layer_tables.raster_merge_planes_sh[i] = raster_merge_planes_sh_pixel(f, s);
      raster_layer_tables.raster_merge_sprite_sh[i] = raster_merge_sprite_sh_pixel(f, s);
      // The arguments are swapped here: this function takes the sprite pixel first, while the
      // index keeps the plane pixel in the high byte.
      raster_layer_tables.raster_merge_sh_final[i] = raster_shadow_merge_pixel(s, f);
      raster_layer_tables.raster_merge_sprite_m4[i] = raster_merge_sprite_m4_pixel(f, s);
    }
  }
  raster_build_colour_tables();
  raster_build_sprite_cell_table();
  raster_build_bitplane_table();
  raster_select_emit();
}

void raster_palette_set_mode4(uint32_t value, uint32_t index) {
  const uint32_t backdrop = vdp_regs[VDP_REG_BACKDROP] & 15;
  const bool mode4 = (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_M4) != 0;
  index &= 0x7F;
  uint16_t rgb;
  if (machine_model == MODEL_SG1000 || machine_model == MODEL_SG1000_II) {
    // Colour 0 is transparent, so it takes the backdrop's colour.
    rgb = raster_tms_rgb565[(index & 15) ? (index & 15) : backdrop];
  } else if (machine_model == MODEL_GG) {
    rgb = raster_gg_rgb565(value);
  } else if (mode4) {
    rgb = raster_colour_tables.raster_sms_colours[value & 0x3F];
  } else if (model_has_md_vdp(machine_model)) {
    rgb = raster_colour_tables.raster_sms_colours[0];
  } else if (machine_model == MODEL_GG_SMS) {
    rgb = raster_colour_tables.raster_sms_colours[value & 0x3F];
  } else {
    rgb = raster_colour_tables.raster_sms_colours[raster_tms_to_sms[(index & 15) ? (index & 15) : backdrop]];
  }

  if (mode4) {
    // Bits 5 and 7 are flags on the line pixel, so all four combinations need the same colour:
    // index 0x13 also fills 0x33, 0x93 and 0xB3.
    raster_rgb565_map[index] = rgb;
    raster_rgb565_map[index | 0x20] = rgb;
    raster_rgb565_map[index | 0x80] = rgb;
    raster_rgb565_map[index | 0xA0] = rgb;
    return;
  }
  if (index == 64 || index == (0x10 | backdrop)) {
    raster_rgb565_map[0x10] = rgb;
    raster_rgb565_map[0x30] = rgb;
    raster_rgb565_map[0x40] = rgb;
    raster_rgb565_map[0x90] = rgb;
    raster_rgb565_map[0xB0] = rgb;
  }
  // Colour 0 entries are skipped, which keeps the backdrop copies written above intact.
  if (index & 15) {
    raster_rgb565_map[index] = rgb;
    raster_rgb565_map[index | 0x20] = rgb;
    raster_rgb565_map[index | 0x80] = rgb;
    raster_rgb565_map[index | 0xA0] = rgb;
  }
}

void raster_palette_set_mode5(uint32_t index, uint32_t colour) {
  index &= 0x3F;
  colour &= 0x1FF;
  // With this mode bit clear only the lowest bit of each component counts, so 0x1FF becomes 0x49.
  if (!(vdp_regs[VDP_REG_MODE1] & VDP_MODE1_M4)) colour &= 0x49;
  const uint16_t normal = raster_colour_tables.raster_md_colours[1][colour];
  if (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_SHADOW) {
    raster_rgb565_map[index] = raster_colour_tables.raster_md_colours[0][colour];
    raster_rgb565_map[index | 0x40] = normal;
    raster_rgb565_map[index | 0x80] = raster_colour_tables.raster_md_colours[2][colour];
  } else {
    // Without shadow/highlight bits 6 and 7 are left over from priority and sprite marking, and
    // must not alter the colour.
    raster_rgb565_map[index] = normal;
    raster_rgb565_map[index | 0x40] = normal;
    raster_rgb565_map[index | 0x80] = normal;
  }
}
