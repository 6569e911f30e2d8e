#include "console/game_load.h"

#include "console/machine.h"

uint8_t machine_model;
uint8_t detected_model;
uint8_t console_region = REGION_USA;
uint8_t detected_region;
uint8_t pal_timing;
uint32_t mclk_hz = MCLK_NTSC;

game_header_record game_header;
int32_t saved_port_device[2] = {-1, -1};

int game_image_load(const char*) { return 0; }
void console_region_select(const uint8_t*) {}
