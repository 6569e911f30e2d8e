// Shared set-up for the renderer tests: a Mega Drive VDP state written
// directly (no ports), whole-frame rendering, and exact RGB565 comparison with
// checked-in PNG references.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/kept_settings.h"
#include "console/machine.h"
#include "console/settings.h"
#include "vdp/raster.h"
#include "vdp/raster_tables.h"
#include "vdp/vdp.h"

namespace raster_test {

// ---- PNG references (8-bit RGB) through libpng ----

struct picture {
  // Rows run top to bottom without padding, so pixel (x, y) is px[y * width + x].
  int width = 0, height = 0;
  std::vector<uint16_t> px;  // RGB565
};

// Each channel is widened to 8 bits by repeating its own top bits below it, so 0 stays 0 and full
// scale becomes 255. A red of 29 becomes 232 | 7 = 239, and png_read's shift by 3 gives 29 again:
// writing and reading back loses nothing.
inline bool png_write(const std::string& path, const picture& pic) {
  std::vector<uint8_t> rgb;
  rgb.reserve(pic.px.size() * 3);
  for (uint16_t c : pic.px) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
    rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
    rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pic.width);
  image.height = static_cast<png_uint_32>(pic.height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are tightly packed.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The picture is filled only after the whole file has decoded, so on failure the caller's one is
// unchanged.
inline bool png_read(const std::string& path, picture& pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The size is bounded before the buffer is allocated. After a successful begin, libpng holds
  // read state, which this early exit must free itself; png_image_finish_read frees it on the
  // other paths.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.px.resize(static_cast<size_t>(pic.width) * pic.height);
  for (size_t i = 0; i < pic.px.size(); ++i) {
    uint32_t r = rgb[3 * i] >> 3, g = rgb[3 * i + 1] >> 2, b = rgb[3 * i + 2] >> 3;
    pic.px[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
  }
  return true;
}

// ---- VDP state written directly ----

// The renderer tests set the VDP's and the picture's state by hand; what the
// core carries from one game load to the next is put back after each.
class Raster : public ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so this member's lifetime spans exactly
  // one test body.
  core_test::kept_settings kept_;
};

// Call this first in a test: it overwrites the model, settings, view and hooks, and wipes video
// memory. Since no register write goes through the ports, the values derived from the registers
// are set here by hand and must agree with them.
inline void reset_mode5(bool h40 = true, int view_h = 224) {
  machine_model = MODEL_MD;
  pal_timing = 0;
  vdp_frame_lines = 262;
  user_settings = {};
  // Zeroing also sets view_x and view_y to 0, so there is no border until a test asks for one.
  frame_surface = {};
  frame_surface.pixels = frame_pixels;
  frame_surface.width = FRAME_WIDTH;
  frame_surface.height = FRAME_HEIGHT;
  frame_surface.pitch = FRAME_PITCH;
  frame_surface.view_w = h40 ? 320 : 256;
  frame_surface.view_h = view_h;
  raster_build_tables();
  raster_clear();
  std::memset(vdp_vram, 0, sizeof vdp_vram);
  std::memset(vdp_cram, 0, sizeof vdp_cram);
  std::memset(vdp_vsram, 0, sizeof vdp_vsram);
  std::memset(vdp_sat_cache, 0, sizeof vdp_sat_cache);
  // The row masks and the count must be cleared together. vram_word queues a pattern only while
  // its mask is 0, so a leftover mask with an empty list would keep that pattern from being queued
  // again.
  std::memset(raster_tile_dirty_rows, 0, sizeof raster_tile_dirty_rows);
  raster_tile_dirty_count = 0;
  ++vdp_sat_serial;
  std::memset(vdp_regs, 0, sizeof vdp_regs);
  vdp_status = 0;
  vdp_odd_field = vdp_interlace = vdp_im2 = 0;
  vdp_regs[VDP_REG_MODE1] = VDP_MODE1_M4;
  vdp_regs[VDP_REG_MODE2] = VDP_MODE2_DISPLAY_ON | VDP_MODE2_MODE5;
  vdp_regs[VDP_REG_MODE4] = static_cast<uint8_t>(h40 ? VDP_MODE4_H40 : 0u);
  vdp_plane_a_base = 0xC000;
  vdp_plane_b_base = 0xE000;
  vdp_window_base = 0xB000;
  vdp_sat_base = 0xA800;
  vdp_hscroll_base = 0xAC00;
  // The two masks split an address into table base and offset. In H40, 0xA80A & 0xFC00 is 0xA800,
  // a match, with offset 0x00A; the scroll table at 0xAC00 does not match. The base must be a
  // multiple of the table size, 1024 or 512 bytes.
  vdp_sat_index_mask = h40 ? 0x3FF : 0x1FF;
  vdp_sat_addr_mask = h40 ? 0xFC00 : 0xFE00;
  vdp_hscroll_mask = 0;
  // A plane of 32 x 32 cells, the same values as set_plane_size(0).
  vdp_plane_width_shift = 6;
  vdp_plane_col_mask = 15;
  vdp_plane_row_mask = 0xFF;
  vdp_border_index = 0;
  raster_sprite_budget = h40 ? 320 : 256;
  raster_window_split(0, h40);
  // Tests may replace these hooks afterwards to count calls or silence a layer.
  raster_tile_cache_hook = raster_tile_cache_mode5;
  raster_bg_hook = raster_planes_mode5;
  raster_sprite_hook = raster_sprites_mode5;
  raster_sprite_scan_hook = raster_sprite_scan_mode5;
}

// Plane size by register 16 (width bits 0-1, height bits 4-5).
inline void set_plane_size(uint8_t r16) {
  // For example, 0x11 picks shift 7, column mask 31 and row mask 0x1FF: 64 x 64 cells. Width code
  // 2 has shift 0, which name() treats as a 32-cell row.
  static const uint8_t shift[4] = {6, 7, 0, 8}, cols[4] = {15, 31, 15, 63};
  static const uint16_t rows[4] = {0xFF, 0x1FF, 0x2FF, 0x3FF};
  vdp_regs[VDP_REG_PLANE_SIZE] = r16;
  vdp_plane_width_shift = shift[r16 & 3];
  vdp_plane_col_mask = cols[r16 & 3];
  vdp_plane_row_mask = rows[(r16 >> 4) & 3];
}

inline void set_hscroll_mode(uint8_t mode) {
  static const uint8_t masks[4] = {0x00, 0x07, 0xF8, 0xFF};
  vdp_regs[VDP_REG_MODE3] = static_cast<uint8_t>((vdp_regs[VDP_REG_MODE3] & ~3) | (mode & 3));
  vdp_hscroll_mask = masks[mode & 3];
}

// Word write as the 68000 sees VRAM (host-order words), with dirty marking
// and the sprite-table copy.
inline void vram_word(uint32_t addr, uint16_t w) {
  // Addresses wrap at 64 KB and lose their odd bit: 0x10003 becomes 0x0002.
  addr &= 0xFFFE;
  uint16_t old;
  std::memcpy(&old, vdp_vram + addr, 2);
  std::memcpy(vdp_vram + addr, &w, 2);
  // This comes before the return for unchanged words, so the serial advances on every write to the
  // table.
  if ((addr & vdp_sat_addr_mask) == vdp_sat_base) {
    std::memcpy(vdp_sat_cache + (addr & vdp_sat_index_mask & ~1u), &w, 2);
    ++vdp_sat_serial;
  }
  if (old == w) return;
  uint32_t p = (addr >> 5) & 0x7FF;
  // Testing the mask before setting the bit lists each pattern once, however many of its rows
  // change. Address 0xE4 is pattern 7, row 1, so its mask gains 0x02.
  if (!raster_tile_dirty_rows[p]) raster_tile_dirty_list[raster_tile_dirty_count++] = static_cast<uint16_t>(p);
  raster_tile_dirty_rows[p] |= static_cast<uint8_t>(1u << ((addr >> 2) & 7));
}

// A pattern from 8 rows of 8 hex digits (pixel 0 leftmost).
inline void put_pattern(uint32_t index, const char* rows[8]) {
  // The left four pixels go to the lower address: "12345678" is stored as the words 0x1234 and
  // 0x5678.
  for (uint32_t r = 0; r < 8; r++) {
    uint32_t v = static_cast<uint32_t>(std::strtoul(rows[r], nullptr, 16));
    vram_word(index * 32 + r * 4, static_cast<uint16_t>(v >> 16));
    vram_word(index * 32 + r * 4 + 2, static_cast<uint16_t>(v));
  }
}

// Pixel 0 is shifted in first and so ends in the top four bits. Results of the callback are cut to
// 0-15.
inline void put_pattern_fn(uint32_t index, uint32_t (*pixel)(uint32_t x, uint32_t y, uint32_t arg), uint32_t arg) {
  for (uint32_t r = 0; r < 8; r++) {
    uint32_t v = 0;
    for (uint32_t x = 0; x < 8; x++) v = (v << 4) | (pixel(x, r, arg) & 15);
    vram_word(index * 32 + r * 4, static_cast<uint16_t>(v >> 16));
    vram_word(index * 32 + r * 4 + 2, static_cast<uint16_t>(v));
  }
}

// For example, entry(5, 2, true) is 0x8000 | 0x4000 | 5 = 0xC005.
inline uint16_t entry(uint32_t pattern, uint32_t pal = 0, bool pri = false, bool hf = false, bool vf = false) {
  return static_cast<uint16_t>((pri ? 0x8000 : 0) | ((pal & 3) << 13) | (vf ? 0x1000 : 0) | (hf ? 0x800 : 0) |
                               (pattern & 0x7FF));
}

// The row length comes from the current plane width, so set the plane size first. With shift 7 a
// row has 64 cells, and column 3 of row 2 lies 262 bytes after the base.
inline void name(uint32_t base, uint32_t col, uint32_t row, uint16_t e) {
  uint32_t pitch = vdp_plane_width_shift == 0 ? 32 : (1u << (vdp_plane_width_shift - 1));
  vram_word(base + (row * pitch + col) * 2, e);
}

// The window's row length follows the H40 bit, not the plane size.
inline void window_name(uint32_t col, uint32_t row, uint16_t e) {
  uint32_t pitch = (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40) ? 64 : 32;
  vram_word(vdp_window_base + (row * pitch + col) * 2, e);
}

// Coordinates are raw table values, in which 128 is the picture's left or top edge. Sizes are 1 to
// 4 cells, stored less one: 2 wide by 3 high gives 0x600. In H32, an index of 64 or more falls
// outside the copied table.
inline void sprite(uint32_t index, int x, int y, uint32_t hcells, uint32_t vcells, uint16_t attr, uint32_t link) {
  uint32_t a = vdp_sat_base + index * 8;
  vram_word(a, static_cast<uint16_t>(y & 0x3FF));
  vram_word(a + 2, static_cast<uint16_t>((((hcells - 1) << 2 | (vcells - 1)) << 8) | (link & 0x7F)));
  vram_word(a + 4, attr);
  vram_word(a + 6, static_cast<uint16_t>(x & 0x1FF));
}

inline void hscroll(uint32_t slot, uint16_t a, uint16_t b) {
  vram_word(vdp_hscroll_base + slot * 4, a);
  vram_word(vdp_hscroll_base + slot * 4 + 2, b);
}

// CRAM entry as a 9-bit BBBGGGRRR colour, with the pixel-table update.
inline void cram(uint32_t index, uint32_t r, uint32_t g, uint32_t b) {
  uint16_t c = static_cast<uint16_t>(((b & 7) << 6) | ((g & 7) << 3) | (r & 7));
  vdp_cram[index & 63] = c;
  // Colour 0 of each palette is transparent and gets no pixel colour here. Pixel 0 shows the
  // backdrop instead, so it follows whichever entry the border index names.
  if (index & 15) raster_palette_set_mode5(index, c);
  if (index == vdp_border_index) raster_palette_set_mode5(0, c);
}

// Needed after vdp_border_index changes, because cram() updates pixel 0 only when the entry it
// writes is the current backdrop.
inline void refresh_palette() {
  raster_palette_set_mode5(0, vdp_cram[vdp_border_index]);
  for (uint32_t i = 1; i < 64; i++) raster_palette_set_mode5(i, vdp_cram[i]);
}

// Four recognisable palettes: 0 reds, 1 greens, 2 blues, 3 greys; colour 15
// white, 14 yellow; backdrop (entry 0) dark purple.
inline void standard_palette() {
  for (uint32_t k = 1; k < 14; k++) {
    // For k = 3, lo is 1 and hi is 6, so the red palette gets (6, 1, 0).
    uint32_t lo = k / 2, hi = 7 - (k & 1);
    cram(k, hi, lo, 0);
    cram(16 + k, 0, hi, lo);
    cram(32 + k, lo, 0, hi);
    cram(48 + k, lo, lo, lo);
  }
  for (uint32_t p = 0; p < 4; p++) {
    cram(p * 16 + 14, 7, 7, 0);
    cram(p * 16 + 15, 7, 7, 7);
  }
  cram(0, 2, 0, 2);
  refresh_palette();
}

// Solid colour k with a white top row and left column: flips and scroll
// positions stay readable.
inline uint32_t tile_framed(uint32_t x, uint32_t y, uint32_t k) { return (x == 0 || y == 0) ? 15 : k; }
// Transparent with a white diagonal and an opaque 3 x 3 block in the top-left corner.
inline uint32_t tile_arrow(uint32_t x, uint32_t y, uint32_t k) {
  // The block is tested first, so the diagonal turns white only from pixel (3, 3) on.
  if (x < 3 && y < 3) return k;
  return x == y ? 15 : 0;
}

// Patterns 1-15 are framed and 17-31 are arrows; 0 and 16 are not written and stay blank after a
// reset.
inline void standard_tiles() {
  for (uint32_t k = 1; k < 16; k++) put_pattern_fn(k, tile_framed, k);
  for (uint32_t k = 1; k < 16; k++) put_pattern_fn(16 + k, tile_arrow, k);
}

inline void render_frame() {
  raster_sprite_scan_hook(-1);
  for (int line = 0; line < frame_surface.view_h; line++) {
    vdp_beam_line = static_cast<uint16_t>(line);
    raster_draw_line(line);
  }
}

// The size includes both borders, and negative ones crop: 256 wide with view_x -48 gives 160. Pass
// a height when the output has more rows than the view, as with doubled interlace fields.
inline picture grab(int height = -1) {
  picture p;
  p.width = frame_surface.view_w + 2 * frame_surface.view_x;
  p.height = height < 0 ? frame_surface.view_h + 2 * frame_surface.view_y : height;
  p.px.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; y++)
    std::memcpy(&p.px[static_cast<size_t>(y) * p.width], frame_pixels + static_cast<size_t>(y) * FRAME_WIDTH,
                static_cast<size_t>(p.width) * 2);
  return p;
}

// Compares with tests/<folder>/<name>.png; QUENDEL_UPDATE_PICTURES=1
// rewrites the reference instead. On a mismatch the picture is written to the
// build tree for viewing. Returns a failure message, empty on success.
inline std::string match_reference(const std::string& name, const picture& got,
                                   const std::string& folder = "raster/pictures") {
  const std::string ref_path = std::string(QUENDEL_SOURCE_DIR) + "/tests/" + folder + "/" + name + ".png";
  const char* update = std::getenv("QUENDEL_UPDATE_PICTURES");
  // Only the first character counts. In this mode nothing is compared, and success means the file
  // was written.
  if (update && *update == '1') {
    if (!png_write(ref_path, got)) return "cannot write " + ref_path;
    return {};
  }
  picture ref;
  if (!png_read(ref_path, ref)) return "cannot read " + ref_path;
  const std::string out_path = std::string(QUENDEL_BINARY_DIR) + "/" + name + ".actual.png";
  // Sizes must agree before the loop below, which uses one index for both pictures.
  if (ref.width != got.width || ref.height != got.height) {
    png_write(out_path, got);
    return "size differs: " + std::to_string(got.width) + "x" + std::to_string(got.height) + " (see " + out_path + ")";
  }
  for (size_t i = 0; i < got.px.size(); i++) {
    if (got.px[i] != ref.px[i]) {
      png_write(out_path, got);
      char msg[160];
      // The index is turned back into a position: at width 640, index 1300 is (20, 2).
      std::snprintf(msg, sizeof msg, "first difference at (%d, %d): 0x%04X, reference 0x%04X (see ",
                    static_cast<int>(i % got.width), static_cast<int>(i / got.width), got.px[i], ref.px[i]);
      return msg + out_path + ")";
    }
  }
  return {};
}

}  // namespace raster_test
