#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "raster_fixture.h"

using namespace raster_test;

namespace {

using RasterSpriteScan = Raster;
using RasterSprites = Raster;

uint8_t* line1() { return raster_line_pixels[0] + RASTER_LINE_ORIGIN; }

// Solid 8 x 8 pattern of colour k at pattern index k, so a sprite's pixels
// show which pattern they came from.
void solid_tiles() {
  for (uint32_t k = 1; k < 16; k++)
    put_pattern_fn(
        k, [](uint32_t, uint32_t, uint32_t c) { return c; }, k);
  raster_tile_cache_mode5(raster_tile_dirty_count);
  raster_tile_dirty_count = 0;
}

// Scans for line and draws its sprites over a plane line of value bg.
void draw_sprites_on(int line, uint8_t bg, void (*draw)(int) = raster_sprites_mode5) {
  raster_sprite_scan_mode5(line - 1);
  std::memset(line1() - 32, bg, 320 + 64);
  draw(line & 1);
}

TEST_F(RasterSpriteScan, LimitsLinksAndLoops) {
  struct scan_case {
    const char* what;
    bool h40;
    int sprites;       // entries 0 .. sprites-1 linked in order, all on line 10
    int link_of_last;  // link of the last entry
    int extra_entry;   // an entry (or -1) the last one links to, also on line 10
    uint8_t listed;
    bool overflow;
  } cases[] = {
      {"17 sprites in H32: 16 listed, overflow", false, 17, 0, -1, 16, true},
      {"16 sprites in H32: no overflow", false, 16, 0, -1, 16, false},
      {"21 sprites in H40: 20 listed, overflow", true, 21, 0, -1, 20, true},
      {"a link of 64 ends an H32 list", false, 2, 64, 64, 2, false},
      {"the same link reaches entry 64 in H40", true, 2, 64, 64, 3, false},
      {"an entry linking to itself ends after 64 visits", false, 2, 1, -1, 16, true},
  };
  for (const auto& c : cases) {
    reset_mode5(c.h40);
    for (int i = 0; i < c.sprites; i++)
      sprite(i, 128 + 8 * i, 128 + 10, 1, 1, 1, i + 1 < c.sprites ? i + 1 : c.link_of_last);
    if (c.extra_entry >= 0) sprite(c.extra_entry, 300, 128 + 10, 1, 1, 1, 0);
    raster_sprite_scan_mode5(9);
    EXPECT_EQ(raster_sprite_count[0], c.listed) << c.what;
    EXPECT_EQ((vdp_status & VDP_STATUS_OVERFLOW) != 0, c.overflow) << c.what;
  }

  // A loop through an entry that is not on the line ends without a hang.
  reset_mode5(false);
  sprite(0, 128, 128 + 50, 1, 1, 1, 1);
  sprite(1, 128, 128 + 50, 1, 1, 1, 1);
  raster_sprite_scan_mode5(9);
  EXPECT_EQ(raster_sprite_count[0], 0);
  EXPECT_EQ(vdp_status & VDP_STATUS_OVERFLOW, 0);

  // Rows and heights: a 1 x 3 sprite at Y 128 + 4 covers lines 4-27.
  reset_mode5(true);
  sprite(0, 160, 132, 1, 3, 0x8005, 0);
  for (int line : {3, 4, 27, 28}) {
    raster_sprite_scan_mode5(line - 1);
    const bool on = line >= 4 && line <= 27;
    ASSERT_EQ(raster_sprite_count[line & 1], on ? 1 : 0) << line;
    if (on) {
      const raster_sprite_entry& e = raster_sprite_lists[line & 1][0];
      EXPECT_EQ(e.row, line - 4);
      EXPECT_EQ(e.x, 160);
      EXPECT_EQ(e.attr, 0x8005);
      EXPECT_EQ(e.size, 2);
    }
  }

  // Interlace mode 2 halves Y: Y 256 starts at field line 0.
  reset_mode5(true);
  vdp_im2 = 1;
  sprite(0, 160, 256, 1, 1, 1, 0);
  raster_sprite_scan_mode5(-1);
  EXPECT_EQ(raster_sprite_count[0], 1);
}

TEST_F(RasterSpriteScan, TableChangesBetweenLinesAreSeen) {
  reset_mode5(true);
  for (int i = 0; i < 5; i++) sprite(i, 128 + 16 * i, 128, 1, 4, 1 + i, i < 4 ? i + 1 : 0);
  raster_sprite_scan_mode5(0);
  EXPECT_EQ(raster_sprite_count[1], 5);
  // Entry 1 now links past 2 and 3; entry 4 moves off the line.
  sprite(1, 128 + 16, 128, 1, 4, 2, 4);
  sprite(4, 128 + 64, 200, 1, 4, 5, 0);
  raster_sprite_scan_mode5(1);
  ASSERT_EQ(raster_sprite_count[0], 2);
  EXPECT_EQ(raster_sprite_lists[0][0].attr, 1);
  EXPECT_EQ(raster_sprite_lists[0][1].attr, 2);
  // Entry 4 back on the line.
  sprite(4, 128 + 64, 128, 1, 4, 5, 0);
  raster_sprite_scan_mode5(2);
  EXPECT_EQ(raster_sprite_count[1], 3);
  // The width is part of the walk: entry 64 exists only in H40.
  sprite(64, 128 + 80, 128, 1, 4, 6, 0);
  sprite(1, 128 + 16, 128, 1, 4, 2, 64);
  raster_sprite_scan_mode5(3);
  EXPECT_EQ(raster_sprite_count[0], 3);  // 0, 1, 64 (H40 view)
  frame_surface.view_w = 256;
  raster_sprite_scan_mode5(4);
  EXPECT_EQ(raster_sprite_count[1], 2);  // 64 is past the H32 table
}

// The walk is made again only after a write of the sprite table: every
// writer of it counts (word and byte data-port writes, a DMA fill, a DMA
// copy, a state read, the reset), so the next line sees the sprite moved.
TEST_F(RasterSpriteScan, EveryWriterOfTheTableIsSeenByTheNextLine) {
  const uint32_t top = 0xA800;  // reset_mode5's table
  auto vram_command = [](uint32_t addr, uint32_t code_high) {
    vdp_cmdport_write_main(0x4000 | (addr & 0x3FFF));
    vdp_cmdport_write_main(code_high | ((addr >> 14) & 3));
  };
  auto dma_registers = [](uint32_t length, uint32_t mode, uint32_t source) {
    vdp_register_store(0x01, VDP_REG_AUTO_INC, 0);
    vdp_register_store(length & 0xFF, VDP_REG_DMA_LEN_LO, 0);
    vdp_register_store(length >> 8, VDP_REG_DMA_LEN_HI, 0);
    vdp_register_store(source & 0xFF, VDP_REG_DMA_SRC_LO, 0);
    vdp_register_store((source >> 8) & 0xFF, VDP_REG_DMA_SRC_MID, 0);
    vdp_register_store(mode, VDP_REG_DMA_SRC_HI, 0);
  };
  std::vector<uint8_t> off_line_state(VDP_SNAPSHOT_SIZE);
  const struct writer {
    const char* name;
    std::function<void()> move_off;
  } writers[] = {
      {"data port word", [&] { vram_command(top, 0), vdp_dataport_write16_mode5(128 + 10); }},
      {"data port byte", [&] { vram_command(top, 0), vdp_dataport_write8_mode5(128 + 10); }},
      {"dma fill",
       [&] {
         dma_registers(16, 0x80, 0);
         vram_command(top - 8, 0x80);
         vdp_dataport_write16_mode5(0x1010);
         vdp_dma_step(0);
       }},
      {"dma copy",
       [&] {
         for (uint32_t a = 0x9000; a < 0x9010; a += 2) vram_word(a, 0x1010);
         dma_registers(16, 0xC0, 0x9000);
         vram_command(top, 0xC0);  // code 0x30: a copy
         vdp_dma_step(0);
       }},
      {"state read", [&] { vdp_snapshot_read(off_line_state.data(), '5'); }},
      {"reset", [] { vdp_restart(); }},
  };
  for (const writer& w : writers) {
    SCOPED_TRACE(w.name);
    reset_mode5(true);
    vdp_regs[VDP_REG_MODE2] |= VDP_MODE2_DMA_ON;
    vdp_status |= VDP_STATUS_VBLANK;  // every DMA runs to its end at once
    sprite(0, 128, 128 + 10, 1, 1, 1, 0);
    off_line_state.assign(VDP_SNAPSHOT_SIZE, 0);
    vdp_snapshot_write(off_line_state.data());
    sprite(0, 128, 128 + 100, 1, 1, 1, 0);
    raster_sprite_scan_mode5(99);
    ASSERT_EQ(raster_sprite_count[0], 1);
    w.move_off();
    raster_sprite_scan_mode5(99);
    EXPECT_EQ(raster_sprite_count[0], 0);
  }
}

TEST_F(RasterSprites, MaskingBudgetAndCollision) {
  reset_mode5(true);
  standard_palette();
  solid_tiles();

  // A sprite at X 0 after one at X 200 hides itself and every later sprite.
  sprite(0, 200, 138, 1, 1, 1, 1);
  sprite(1, 0, 138, 1, 1, 2, 2);
  sprite(2, 250, 138, 1, 1, 3, 0);
  raster_sprite_carry = 0;
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(line1()[200 - 128] & 0x0F, 1);
  EXPECT_EQ(line1()[250 - 128], 0x00);

  // As the first sprite of a line after a line without overflow it masks
  // nothing.
  sprite(0, 0, 138, 1, 1, 2, 1);
  sprite(1, 250, 138, 1, 1, 3, 0);
  raster_sprite_carry = 0;
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(line1()[250 - 128] & 0x0F, 3);

  // Ten 32-pixel sprites reach the H40 budget of 320: the tenth is drawn
  // whole, the eleventh not, and masking is armed for the next line. A
  // 4-cell sprite of pattern 1 shows colours 1, 2, 3, 4.
  reset_mode5(true);
  standard_palette();
  solid_tiles();
  for (int i = 0; i < 11; i++) sprite(i, 128 + 24 * i, 138, 4, 1, 1, i + 1 < 11 ? i + 1 : 0);
  raster_sprite_carry = 0;
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(line1()[24 * 9 + 31] & 0x0F, 4);
  EXPECT_EQ(line1()[24 * 10 + 31], 0x00);
  EXPECT_EQ(raster_sprite_carry, 1);
  sprite(0, 0, 139, 1, 1, 1, 1);
  sprite(1, 160, 139, 1, 1, 2, 0);
  draw_sprites_on(11, 0x00);
  EXPECT_EQ(line1()[160 - 128], 0x00);
  EXPECT_EQ(raster_sprite_carry, 0);

  // A line drawn again after a mid-line change masks as its first drawing
  // did: here the line after a full one begins with a sprite at X 0, which
  // masks nothing, and fills the budget itself.
  reset_mode5(true);
  standard_palette();
  solid_tiles();
  sprite(0, 0, 138, 1, 1, 1, 1);
  for (int i = 1; i < 12; i++) sprite(i, 128 + 24 * i, 138, 4, 1, 2, i + 1 < 12 ? i + 1 : 0);
  raster_sprite_scan_mode5(9);
  for (int pass = 0; pass < 2; pass++) {
    raster_draw_line(10);
    EXPECT_EQ(line1()[24] & 0x0F, 2) << "drawing " << pass;
    EXPECT_EQ(raster_sprite_carry, 1) << "drawing " << pass;
  }

  // H32: seven 32-pixel sprites and an 8-pixel one off screen use 232 of
  // the 256 pixels; a 32-pixel sprite after them is cut to 24 pixels.
  reset_mode5(false);
  standard_palette();
  solid_tiles();
  for (int i = 0; i < 8; i++) sprite(i, 128 + 300, 138, i < 7 ? 4 : 1, 1, 1, i + 1);
  sprite(8, 128 + 10, 138, 4, 1, 6, 0);
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(line1()[10] & 0x0F, 6);
  EXPECT_EQ(line1()[33] & 0x0F, 8);
  EXPECT_EQ(line1()[34], 0x00);

  // Collision: two opaque pixels on one spot; a transparent one does not count.
  reset_mode5(true);
  standard_palette();
  solid_tiles();
  put_pattern_fn(
      20, [](uint32_t x, uint32_t, uint32_t) { return x < 4 ? 0u : 7u; }, 0);
  raster_tile_cache_mode5(raster_tile_dirty_count);
  raster_tile_dirty_count = 0;
  sprite(0, 128 + 40, 138, 1, 1, 20, 1);  // opaque 44-47
  sprite(1, 128 + 36, 138, 1, 1, 20, 0);  // opaque 40-43: touches only transparent pixels
  vdp_status = 0;
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(vdp_status & VDP_STATUS_COLLISION, 0);
  sprite(1, 128 + 42, 138, 1, 1, 3, 0);
  draw_sprites_on(10, 0x00);
  EXPECT_EQ(vdp_status & VDP_STATUS_COLLISION, VDP_STATUS_COLLISION);
  EXPECT_EQ(line1()[45] & 0x0F, 7);  // the first sprite keeps the pixel
}

// The sprite buffer filled eight pixels at a time and the line-wide final
// merge give what the tables give.
TEST_F(RasterSprites, ShadowMergesMatchTheTables) {
  reset_mode5(true);
  vdp_regs[VDP_REG_MODE4] |= VDP_MODE4_SHADOW;
  // Every plane-merge value with an empty sprite buffer.
  for (int x = 0; x < 320; x++) line1()[x] = static_cast<uint8_t>(x);
  raster_sprite_count[0] = 0;
  raster_sprites_mode5_shadow(0);
  for (int x = 0; x < 320; x++)
    ASSERT_EQ(line1()[x], raster_layer_tables.raster_merge_sh_final[(uint32_t(x & 0xFF) << 8)]) << x;

  // Every colour, palette and priority of a sprite pixel over an empty
  // sprite buffer, on a line where the planes have value 0x85.
  for (uint32_t k = 0; k < 16; k++)
    put_pattern_fn(
        k, [](uint32_t x, uint32_t, uint32_t c) { return (x + c) & 15; }, k);
  raster_tile_cache_mode5(raster_tile_dirty_count);
  raster_tile_dirty_count = 0;
  for (uint32_t attr_bits = 0; attr_bits < 8; attr_bits++) {
    const uint16_t attr = static_cast<uint16_t>(attr_bits << 13);
    for (uint32_t k = 0; k < 2; k++) sprite(k, 128 + 8 * k, 138, 1, 1, static_cast<uint16_t>(attr | k), k ? 0 : 1);
    draw_sprites_on(10, 0x85, raster_sprites_mode5_shadow);
    for (int x = 0; x < 16; x++) {
      const uint32_t s = (((x & 7) + (x >> 3)) & 15) | ((attr >> 9) & 0x70);
      const uint8_t buf = raster_layer_tables.raster_merge_sprite_sh[s];
      ASSERT_EQ(line1()[x], raster_layer_tables.raster_merge_sh_final[(0x85u << 8) | buf]) << x << " " << attr_bits;
    }
  }

  // Overlapping sprites: the first one's opaque pixels keep their places.
  for (uint32_t attr_bits = 0; attr_bits < 8; attr_bits++) {
    const uint16_t first = static_cast<uint16_t>((attr_bits << 13) | 3);
    const uint16_t second = static_cast<uint16_t>(((7 - attr_bits) << 13) | 6);
    sprite(0, 128 + 20, 138, 1, 1, first, 1);
    sprite(1, 128 + 24, 138, 1, 1, second, 0);
    draw_sprites_on(10, 0x05, raster_sprites_mode5_shadow);
    for (int x = 20; x < 32; x++) {
      uint32_t buf = 0;
      if (x < 28)
        buf = raster_layer_tables.raster_merge_sprite_sh[(buf << 8) | ((x - 20 + 3) & 15) | ((first >> 9) & 0x70)];
      if (x >= 24)
        buf = raster_layer_tables.raster_merge_sprite_sh[(buf << 8) | ((x - 24 + 6) & 15) | ((second >> 9) & 0x70)];
      ASSERT_EQ(line1()[x], raster_layer_tables.raster_merge_sh_final[(0x05u << 8) | buf]) << x << " " << attr_bits;
    }
  }
}

// Two cells of a sprite merged at once against one cell at a time, on random
// sprite lists (sizes, links apart; X 0 masking, both edges, pattern and
// palette bits, flips), plane pixels (earlier sprite pixels among them),
// pattern rows (empty ones among them), budgets, carries, widths and both
// interlace forms: the line, the collision flag and the carry.
TEST_F(RasterSprites, TwoCellsAtOnceMatchOneAtATime) {
  reset_mode5();
  uint32_t seed = 23;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (uint32_t r = 0; r < RASTER_TILE_CACHE_SIZE / 8; ++r) {
    const bool empty = rnd() % 4 == 0;
    for (uint32_t i = 0; i < 8; ++i) raster_tile_cache[r * 8 + i] = empty || rnd() % 3 == 0 ? 0 : uint8_t(rnd() & 15);
  }
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const bool h40 = rnd() & 1, im2 = rnd() % 3 == 0;
    frame_surface.view_w = h40 ? 320 : 256;
    raster_sprite_budget = uint16_t(rnd() % 4 ? (h40 ? 320 : 256) : 8 * (rnd() % 48));
    vdp_odd_field = uint8_t(rnd() & 1);
    const int parity = int(rnd() & 1);
    const int n = int(rnd() % 21);
    raster_sprite_count[parity] = uint8_t(n);
    for (int i = 0; i < n; ++i) {
      raster_sprite_entry& e = raster_sprite_lists[parity][i];
      e.row = uint16_t(rnd() & 31);
      const uint32_t x = rnd();
      e.x = uint16_t(x % 8 == 0   ? 0
                     : x % 8 == 1 ? 128 - 32 + rnd() % 32
                     : x % 8 == 2 ? 128 + 300 + rnd() % 40
                                  : x & 0x1FF);
      e.attr = uint16_t(rnd());
      e.size = uint16_t(rnd() & 15);
    }
    uint8_t line[512];
    for (auto& b : line) b = uint8_t(rnd() & 0x7F) | ((rnd() % 5) ? 0 : 0x80);
    const uint8_t carry = uint8_t(rnd() & 1);
    const uint16_t status = uint16_t((rnd() % 4) ? 0 : VDP_STATUS_COLLISION);
    uint8_t results[2][512];
    uint16_t statuses[2];
    uint8_t carries[2];
    for (int paired = 0; paired < 2; ++paired) {
      std::memcpy(raster_line_pixels[0], line, sizeof line);
      vdp_status = status;
      raster_sprite_carry = carry;
      if (im2) (paired ? raster_sprites_mode5_interlace : raster_sprites_mode5_interlace_plain)(parity);
      else (paired ? raster_sprites_mode5 : raster_sprites_mode5_plain)(parity);
      std::memcpy(results[paired], raster_line_pixels[0], sizeof line);
      statuses[paired] = vdp_status;
      carries[paired] = raster_sprite_carry;
    }
    ASSERT_EQ(std::memcmp(results[0], results[1], sizeof line), 0);
    ASSERT_EQ(statuses[0], statuses[1]);
    ASSERT_EQ(carries[0], carries[1]);
  }
}

}  // namespace
