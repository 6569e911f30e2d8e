// Stand-in for the Mode 4 and TMS9918 renderers until they land: they draw nothing.
#include "vdp/raster.h"

void raster_bg_tms_graphic1(int) {}
void raster_bg_tms_graphic2(int) {}
void raster_bg_tms_multicolour(int) {}
void raster_bg_tms_multicolour_m2(int) {}
void raster_bg_tms_text(int) {}
void raster_bg_tms_text_m2(int) {}
void raster_bg_tms_invalid(int) {}
void raster_bg_mode4(int) {}
void raster_sprites_tms(int) {}
void raster_sprites_mode4(int) {}
void raster_sprite_scan_tms(int) {}
void raster_sprite_scan_mode4(int) {}
