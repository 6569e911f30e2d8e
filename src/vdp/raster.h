// Line renderer: entry points, per-line hooks, line buffers and the state the
// VDP control side writes for it.
#pragma once

#include <cstdint>

// Set-up and reset.
void raster_build_tables();
void raster_clear();

// Line driver and output.
void raster_draw_line(int line);
void raster_emit_line(int line);

// RGB565 output: width line pixels through raster_rgb565_map. The plain form
// and, on x86-64 processors with 512-bit byte and word instructions, one 32
// pixels at a time; raster_select_emit (part of raster_build_tables) points
// raster_emit_pixels and raster_merge_planes at the widest the processor runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTER_EMIT_AVX512 1
#else
#define RASTER_EMIT_AVX512 0
#endif
void raster_emit_pixels_plain(const uint8_t* src, uint16_t* dst, int width);
#if RASTER_EMIT_AVX512
void raster_emit_pixels_avx512(const uint8_t* src, uint16_t* dst, int width);
#endif
extern void (*raster_emit_pixels)(const uint8_t* src, uint16_t* dst, int width);
// The Mode 5 plane merge of count pixels (plane B in line, plane A / window in
// upper), [0] plain, [1] with shadow/highlight: the 16-pixel forms, and 64
// at a time under the same condition as the wide line output.
void raster_merge_planes_plain(uint8_t* line, const uint8_t* upper, int count);
void raster_merge_planes_plain_shadow(uint8_t* line, const uint8_t* upper, int count);
#if RASTER_EMIT_AVX512
void raster_merge_planes_64(uint8_t* line, const uint8_t* upper, int count);
void raster_merge_planes_64_shadow(uint8_t* line, const uint8_t* upper, int count);
#endif
extern void (*raster_merge_planes[2])(uint8_t* line, const uint8_t* upper, int count);
void raster_select_emit();
void raster_blank_span(int start, int count, int line);

// Palette pixel-table updates.
void raster_palette_set_mode4(uint32_t value, uint32_t index);
void raster_palette_set_mode5(uint32_t index, uint32_t colour);

// Plane A / window column spans from register 17.
void raster_window_split(uint32_t value, uint32_t h40);

struct raster_plane_span {
  uint8_t start;  // first column pair
  uint8_t end;    // column pair after the last
  uint8_t enable;
};
extern raster_plane_span raster_plane_spans[2];  // [0] plane A, [1] window

// Line buffers: pixel 0 of the picture is byte 32 of a buffer; 0x40 is the
// border pixel in every mode.
extern uint8_t raster_line_pixels[2][512];
extern uint16_t raster_rgb565_map[256];

// Pattern-cache dirty tracking, written by every VRAM writer.
extern uint8_t raster_tile_dirty_rows[2048];
extern uint16_t raster_tile_dirty_list[2048];
extern uint16_t raster_tile_dirty_count;

extern uint16_t raster_sprite_budget;  // pixels of sprites per line
extern uint16_t raster_collision_pos;  // line << 8 | H-counter position (8-bit VDPs)
extern uint8_t raster_sprite_carry;    // overflow / fifth-sprite bits pending for status
extern uint8_t raster_sprite_count[2];

// Hooks of the current video mode, called by raster_draw_line in this order.
extern void (*raster_tile_cache_hook)(int count);
extern void (*raster_bg_hook)(int line);
extern void (*raster_sprite_hook)(int parity);
extern void (*raster_sprite_scan_hook)(int line);

// Renderers the hooks point at.
void raster_tile_cache_mode4(int count);
void raster_tile_cache_mode5(int count);

void raster_bg_tms_graphic1(int line);
void raster_bg_tms_graphic2(int line);
void raster_bg_tms_multicolour(int line);
void raster_bg_tms_multicolour_m2(int line);
void raster_bg_tms_text(int line);
void raster_bg_tms_text_m2(int line);
void raster_bg_tms_invalid(int line);
void raster_bg_mode4(int line);
void raster_planes_mode5(int line);
void raster_planes_mode5_column_vscroll(int line);
void raster_planes_mode5_interlace(int line);
void raster_planes_mode5_interlace_column_vscroll(int line);

void raster_sprites_tms(int parity);
void raster_sprites_mode4(int parity);
// The same sprites one pixel at a time: the reference the hook is tested against.
void raster_sprites_mode4_plain(int parity);
void raster_sprites_mode5(int parity);
void raster_sprites_mode5_shadow(int parity);
void raster_sprites_mode5_interlace(int parity);
void raster_sprites_mode5_interlace_shadow(int parity);
// The two without shadow/highlight one cell at a time: the references the
// hooks are tested against.
void raster_sprites_mode5_plain(int parity);
void raster_sprites_mode5_interlace_plain(int parity);

void raster_sprite_scan_tms(int line);
void raster_sprite_scan_mode4(int line);
// The same parse one sprite at a time: the reference the hook is tested against.
void raster_sprite_scan_mode4_plain(int line);
void raster_sprite_scan_mode5(int line);
