/*
 * Checks the renderer's lookup tables against worked values: how two pixels merge, how colours
 * become RGB565, which pattern a sprite cell uses and where the window splits a line. The palette
 * tests set the machine model and VDP registers directly, then convert one entry at a time and
 * read back each copy written to the colour map. The merge tables are first checked at chosen
 * pixel pairs. The line-wide merges are then compared with those tables over all 65536 byte pairs,
 * so that test is only as good as the hand-checked cases before it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "raster_fixture.h"

using namespace raster_test;

namespace {

using RasterTables = Raster;
using RasterPalette = Raster;
using RasterWindowSplit = Raster;

// The pixel already on the line is the high byte of the index and the one laid over it the low
// byte: f 0x43 and s 0x05 read entry 0x4305. Swapping them would ask the opposite question.
uint8_t at(const uint8_t* t, uint32_t f, uint32_t s) { return t[(f << 8) | s]; }

TEST_F(RasterTables, LayerMergeRules) {
  reset_mode5();
  const auto& L = raster_layer_tables;
  struct {
    const uint8_t* table;
    // In a pixel byte bits 0-3 are the colour (0 is transparent), bits 4-5 the palette and bit 6
    // the priority. Bit 7 depends on the table: lit after the shadow/highlight plane merge, taken
    // by a sprite after a sprite merge. In the final merge's results bits 6-7 are the brightness:
    // 0x05 shadow, 0x45 normal, 0x85 highlight.
    uint8_t f, s, want;
    const char* what;
  } cases[] = {
      {L.raster_merge_planes, 0x40, 0x05, 0x05, "transparent prioritised B under opaque low A gives A"},
      {L.raster_merge_planes, 0x10, 0x20, 0x00, "two transparent pixels give the backdrop whatever their palettes"},
      {L.raster_merge_planes, 0x43, 0x05, 0x43, "prioritised opaque B over low A"},
      {L.raster_merge_planes, 0x43, 0x45, 0x45, "both prioritised: A"},
      {L.raster_merge_planes, 0x03, 0x30, 0x03, "A transparent: B shows"},
      {L.raster_merge_planes_sh, 0x03, 0x05, 0x05, "no priority: bit 7 clear"},
      {L.raster_merge_planes_sh, 0x40, 0x05, 0x85, "a transparent prioritised plane still lights the pixel"},
      {L.raster_merge_planes_sh, 0x40, 0x20, 0x80, "both transparent, lit: backdrop with bit 7"},
      {L.raster_merge_sprite, 0x85, 0x47, 0x85, "an earlier sprite pixel stays, even against priority"},
      {L.raster_merge_sprite, 0x45, 0x07, 0x85, "low sprite behind a prioritised opaque plane"},
      {L.raster_merge_sprite, 0x40, 0x07, 0x87, "low sprite over a prioritised but transparent plane"},
      {L.raster_merge_sprite, 0x05, 0x30, 0x05, "transparent sprite pixel"},
      {L.raster_merge_sprite, 0x45, 0x57, 0x97, "prioritised sprite over prioritised plane"},
      {L.raster_merge_sprite_sh, 0x00, 0x3F, 0xBF, "first sprite takes the buffer pixel"},
      {L.raster_merge_sprite_sh, 0xBF, 0x47, 0xBF, "later sprites do not replace it"},
      {L.raster_merge_sprite_sh, 0x12, 0x50, 0x12, "transparent sprite leaves the buffer"},
      {L.raster_merge_sh_final, 0x05, 0x00, 0x05, "no sprite, no priority: shadowed"},
      {L.raster_merge_sh_final, 0x85, 0x00, 0x45, "no sprite, lit: normal"},
      {L.raster_merge_sh_final, 0x05, 0xBF, 0x05, "shadow operator over unlit: shadow"},
      {L.raster_merge_sh_final, 0x85, 0xBF, 0x05, "shadow operator over lit: shadow"},
      {L.raster_merge_sh_final, 0x05, 0xBE, 0x45, "highlight operator over unlit: normal"},
      {L.raster_merge_sh_final, 0x85, 0xBE, 0x85, "highlight operator over lit: highlight"},
      {L.raster_merge_sh_final, 0x05, 0x9E, 0x5E, "colour 14 of palette 1 is always normal"},
      {L.raster_merge_sh_final, 0x05, 0x87, 0x07, "opaque low sprite over shadowed background is shadowed"},
      {L.raster_merge_sh_final, 0x05, 0xC7, 0x47, "prioritised sprite is normal"},
      {L.raster_merge_sh_final, 0xC5, 0x87, 0x45, "low sprite behind a prioritised opaque plane: the plane, normal"},
      {L.raster_merge_sh_final, 0x80, 0xBF, 0x00, "shadowed backdrop"},
      {L.raster_merge_sprite_m4, 0x25, 0x07, 0xA5, "Mode 4 background priority wins"},
      {L.raster_merge_sprite_m4, 0x20, 0x07, 0x97, "transparent prioritised background loses"},
      {L.raster_merge_sprite_m4, 0x90, 0x07, 0x90, "sprite already drawn"},
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.table, c.f, c.s), c.want) << c.what;
}

TEST_F(RasterTables, ColourTables) {
  reset_mode5();
  const auto& md = raster_colour_tables.raster_md_colours;
  struct {
    uint32_t colour;
    // A colour has three bits per component, red lowest. Red 7 is 14 of 31 in shadow (0x7000) and
    // 29 of 31 in normal (0xE800). Highlight also lifts components that are 0: in 0xEBAE green is
    // 29 of 63 and blue 14 of 31.
    uint16_t shadow, normal, highlight;
  } rows[] = {{0x000, 0x0000, 0x0000, 0x73AE}, {0x007, 0x7000, 0xE800, 0xEBAE}, {0x1FF, 0x73AE, 0xEF7D, 0xEF7D}};
  for (const auto& r : rows) {
    EXPECT_EQ(md[0][r.colour], r.shadow) << r.colour;
    EXPECT_EQ(md[1][r.colour], r.normal) << r.colour;
    EXPECT_EQ(md[2][r.colour], r.highlight) << r.colour;
  }
  // Two bits per component, red lowest. 21 is binary 01 01 01, a third of full on each: red 10,
  // green 21, blue 10, packed as 0x52AA.
  const std::pair<uint32_t, uint16_t> sms[] = {{3, 0xF800}, {12, 0x07E0}, {48, 0x001F}, {21, 0x52AA}, {63, 0xFFFF}};
  for (auto [n, rgb] : sms) EXPECT_EQ(raster_colour_tables.raster_sms_colours[n], rgb) << n;
}

TEST_F(RasterTables, SpriteCells) {
  reset_mode5();
  // hs and vs are the width and height in cells less one, and the result is an offset from the
  // sprite's first pattern. Unflipped it is col * height + row: with hs 2 and vs 1, row 1 of
  // column 2 is 2 * 2 + 1 = 5.
  auto cell = [](uint32_t vf, uint32_t hf, uint32_t hs, uint32_t vs, uint32_t row, uint32_t col) {
    return raster_sprite_cells[vf << 9 | hf << 8 | hs << 6 | vs << 4 | row << 2 | col];
  };
  EXPECT_EQ(cell(0, 0, 3, 3, 0, 1), 4);  // patterns run down each column first
  EXPECT_EQ(cell(0, 0, 2, 1, 1, 2), 5);
  EXPECT_EQ(cell(0, 1, 2, 1, 1, 0), 5);  // mirrored: rightmost column first
  EXPECT_EQ(cell(1, 1, 1, 2, 0, 0), 5);  // both flips: last pattern at the top left
  // Cells outside the sprite's size give 0xFF: here column 1 of a sprite one cell wide, below row
  // 2 of one two cells high.
  EXPECT_EQ(cell(0, 0, 0, 0, 0, 1), 0xFF);
  EXPECT_EQ(cell(0, 0, 3, 1, 2, 0), 0xFF);
}

TEST_F(RasterPalette, Mode5Entries) {
  reset_mode5();
  vdp_regs[VDP_REG_MODE1] = 0;  // reduced colour: only each component's low bit
  // 0x1FF is binary 111 111 111; keeping the low bit of each group leaves 001 001 001, which is
  // 0x049.
  raster_palette_set_mode5(5, 0x1FF);
  EXPECT_EQ(raster_rgb565_map[5], raster_colour_tables.raster_md_colours[1][0x049]);
  vdp_regs[VDP_REG_MODE1] = VDP_MODE1_M4;
  // Without shadow/highlight, bits 6 and 7 of a merged pixel are only priority and sprite marks,
  // so the copies at 0x45 and 0x85 must hold the same colour as entry 5.
  raster_palette_set_mode5(5, 0x007);
  EXPECT_EQ(raster_rgb565_map[5], 0xE800);
  EXPECT_EQ(raster_rgb565_map[0x45], 0xE800);
  EXPECT_EQ(raster_rgb565_map[0x85], 0xE800);
  // Now the same bits choose the brightness, so the three copies differ. The entry has to be set
  // again, since storing to the register array converts nothing.
  vdp_regs[VDP_REG_MODE4] |= VDP_MODE4_SHADOW;
  raster_palette_set_mode5(5, 0x007);
  EXPECT_EQ(raster_rgb565_map[5], 0x7000);
  EXPECT_EQ(raster_rgb565_map[0x45], 0xE800);
  EXPECT_EQ(raster_rgb565_map[0x85], 0xEBAE);
}

TEST_F(RasterPalette, Mode4AndTmsEntries) {
  reset_mode5();
  // Master System in a TMS mode: register 7 names the backdrop colour.
  machine_model = MODEL_SMS;
  vdp_regs[VDP_REG_MODE1] = 0;
  vdp_regs[VDP_REG_BACKDROP] = 0x04;
  // The CRAM value passed is 0, yet the colour expected is that of register 7, so the value plays
  // no part in a TMS mode.
  raster_palette_set_mode4(0, 64);
  for (uint32_t e : {0x10u, 0x30u, 0x40u, 0x90u, 0xB0u})
    EXPECT_EQ(raster_rgb565_map[e], raster_colour_tables.raster_sms_colours[16]) << e;
  raster_palette_set_mode4(0, 0x12);
  EXPECT_EQ(raster_rgb565_map[0x12], raster_colour_tables.raster_sms_colours[8]);
  EXPECT_EQ(raster_rgb565_map[0xB2], raster_colour_tables.raster_sms_colours[8]);

  // Mode 4: four entries per CRAM entry, the border entry 64 fills 0x40.
  vdp_regs[VDP_REG_MODE1] = VDP_MODE1_M4;
  // The copies differ in bits 5 and 7, which the Mode 4 sprite merge uses for background priority
  // and for a drawn sprite. 0x30 is full blue.
  raster_palette_set_mode4(0x30, 3);
  for (uint32_t e : {0x03u, 0x23u, 0x83u, 0xA3u}) EXPECT_EQ(raster_rgb565_map[e], 0x001F) << e;
  raster_palette_set_mode4(0x03, 64);
  for (uint32_t e : {0x40u, 0x60u, 0xC0u, 0xE0u}) EXPECT_EQ(raster_rgb565_map[e], 0xF800) << e;

  // The Mega Drive VDP shows a TMS mode black; the Game Gear converts 12 bits.
  machine_model = MODEL_MD;
  vdp_regs[VDP_REG_MODE1] = 0;
  raster_palette_set_mode4(0x3F, 5);
  EXPECT_EQ(raster_rgb565_map[5], 0);
  machine_model = MODEL_GG;
  vdp_regs[VDP_REG_MODE1] = VDP_MODE1_M4;
  // Each four-bit component is widened by repeating its top bits: 8 becomes 17 of 31 for red and
  // blue and 34 of 63 for green, giving 0x8C51.
  raster_palette_set_mode4(0x888, 7);
  EXPECT_EQ(raster_rgb565_map[7], 0x8C51);
  // SG-1000: the fixed palette, colour 0 the backdrop of register 7.
  machine_model = MODEL_SG1000;
  vdp_regs[VDP_REG_MODE1] = 0;
  raster_palette_set_mode4(0, 0x1F);
  EXPECT_EQ(raster_rgb565_map[0x1F], 0xFFFF);
  // Register 7 still holds 4 from the start of the test.
  raster_palette_set_mode4(0, 64);
  EXPECT_EQ(raster_rgb565_map[0x40], raster_tms_rgb565[4]);
}

TEST_F(RasterWindowSplit, Spans) {
  struct {
    uint32_t value, h40;
    // Spans count column pairs of 16 pixels, and end is exclusive. Bit 7 of value puts the window
    // to the right of the split, and the low five bits place the split, limited to the line's 20
    // or 16 pairs: 0x1F asks for 31 and gets 20, all window. 0x14 splits exactly at 20, which
    // leaves plane A enabled with an empty span.
    raster_plane_span a, w;
  } cases[] = {
      {0x00, 1, {0, 20, 1}, {0, 20, 0}},  {0x80, 1, {0, 20, 0}, {0, 20, 1}}, {0x83, 1, {0, 3, 1}, {3, 20, 1}},
      {0x03, 0, {3, 16, 1}, {0, 3, 1}},   {0x1F, 1, {0, 20, 0}, {0, 20, 1}}, {0x9F, 1, {0, 20, 1}, {0, 20, 0}},
      {0x14, 1, {20, 20, 1}, {0, 20, 1}},
  };
  for (const auto& c : cases) {
    raster_window_split(c.value, c.h40);
    const auto& a = raster_plane_spans[0];
    const auto& w = raster_plane_spans[1];
    EXPECT_EQ(a.enable, c.a.enable) << c.value;
    // Bounds matter only for an enabled span; those listed for a disabled one are fillers.
    if (c.a.enable) {
      EXPECT_EQ((a.start << 8) | a.end, (c.a.start << 8) | c.a.end) << c.value;
    }
    EXPECT_EQ(w.enable, c.w.enable) << c.value;
    if (c.w.enable) {
      EXPECT_EQ((w.start << 8) | w.end, (c.w.start << 8) | c.w.end) << c.value;
    }
  }
}

}  // namespace

namespace {

// The line-wide merges work sixteen pixels at a time by bit operations; they
// must give what the tables give for every pair of bytes.
TEST_F(RasterTables, SpanMergesMatchTheTables) {
  reset_mode5();
  std::vector<uint8_t> first(65536), second(65536);
  const auto& L = raster_layer_tables;
  struct {
    const uint8_t* table;
    // The result replaces the first buffer, so that buffer is filled afresh before each merge.
    void (*merge)(uint8_t*, const uint8_t*, int);
    const char* what;
  } merges[] = {
    {L.raster_merge_planes, raster_merge_planes_span<false>, "planes"},
    {L.raster_merge_planes_sh, raster_merge_planes_span<true>, "planes, shadow/highlight"},
    {L.raster_merge_sh_final, raster_merge_sh_final_span, "shadow/highlight final"},
#if defined(__SSE2__)
    {L.raster_merge_sprite,
     [](uint8_t* line, const uint8_t* sprite, int count) {
       // The sprite merge works on registers, so this wrapper walks the line in blocks of sixteen;
       // count must be a multiple of 16. The loads are unaligned because a vector's bytes need not
       // start on a 16-byte boundary.
       for (int x = 0; x < count; x += 16) {
         const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
         const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sprite + x));
         _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), raster_merge_sprite16(f, s));
       }
     },
     "sprite"},
#endif
  };
  for (const auto& m : merges) {
    for (uint32_t i = 0; i < 65536; i++) {
      // Position i holds the pair whose table index is i, so the merged line can be compared with
      // the table entry by entry.
      first[i] = static_cast<uint8_t>(i >> 8);
      second[i] = static_cast<uint8_t>(i);
    }
    m.merge(first.data(), second.data(), 65536);
    for (uint32_t i = 0; i < 65536; i++)
      ASSERT_EQ(first[i], m.table[i]) << m.what << ": " << (i >> 8) << ", " << (i & 0xFF);
    // Whole stretches of second pixels 0, as an empty sprite buffer is.
    for (uint32_t i = 0; i < 65536; i++) first[i] = static_cast<uint8_t>(i);
    // Above, the second pixels run through 0-255, so no block of sixteen was all zero. This pass
    // reaches that case, with sixteen different first pixels in each block.
    std::fill(second.begin(), second.end(), 0);
    m.merge(first.data(), second.data(), 65536);
    for (uint32_t i = 0; i < 65536; i++) ASSERT_EQ(first[i], m.table[(i & 0xFF) << 8]) << m.what << ": " << (i & 0xFF);
  }
}

}  // namespace
