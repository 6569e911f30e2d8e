// Stand-in for the line renderer until it lands: storage and do-nothing bodies.
#include "vdp/raster.h"

// Supplies the storage, empty entry points and hook variables of raster.h, so code that calls them
// links while no pixel is written here. The data starts at zero; the four hooks start at real
// functions. raster_line.cpp defines the same data and hooks, so a program can link only one of
// the two.
raster_plane_span raster_plane_spans[2];
uint8_t raster_line_pixels[2][512];
uint16_t raster_rgb565_map[256];
// Bit r of byte t marks row r of pattern t for decoding: 0x05 means rows 0 and 2.
uint8_t raster_tile_dirty_rows[2048];
uint16_t raster_tile_dirty_list[2048];
uint16_t raster_tile_dirty_count;
uint16_t raster_sprite_budget;
uint16_t raster_collision_pos;
uint8_t raster_sprite_carry;
uint8_t raster_sprite_count[2];

void raster_build_tables() {}
void raster_clear() {}
void raster_draw_line(int) {}
void raster_emit_line(int) {}
void raster_blank_span(int, int, int) {}
void raster_palette_set_mode4(uint32_t, uint32_t) {}
void raster_palette_set_mode5(uint32_t, uint32_t) {}
void raster_window_split(uint32_t, uint32_t) {}

void raster_tile_cache_mode4(int) {}
void raster_tile_cache_mode5(int) {}
void raster_bg_tms_graphic1(int) {}
void raster_bg_tms_graphic2(int) {}
void raster_bg_tms_multicolour(int) {}
void raster_bg_tms_multicolour_m2(int) {}
void raster_bg_tms_text(int) {}
void raster_bg_tms_text_m2(int) {}
void raster_bg_tms_invalid(int) {}
void raster_bg_mode4(int) {}
void raster_planes_mode5(int) {}
void raster_planes_mode5_column_vscroll(int) {}
void raster_planes_mode5_interlace(int) {}
void raster_planes_mode5_interlace_column_vscroll(int) {}
void raster_sprites_tms(int) {}
void raster_sprites_mode4(int) {}
void raster_sprites_mode5(int) {}
void raster_sprites_mode5_shadow(int) {}
void raster_sprites_mode5_interlace(int) {}
void raster_sprites_mode5_interlace_shadow(int) {}
void raster_sprite_scan_tms(int) {}
void raster_sprite_scan_mode4(int) {}
void raster_sprite_scan_mode5(int) {}

// Hooks are called without a null test, so each needs a valid target before any mode is chosen.
void (*raster_tile_cache_hook)(int) = raster_tile_cache_mode4;
void (*raster_bg_hook)(int) = raster_bg_tms_graphic1;
void (*raster_sprite_hook)(int) = raster_sprites_tms;
void (*raster_sprite_scan_hook)(int) = raster_sprite_scan_tms;
