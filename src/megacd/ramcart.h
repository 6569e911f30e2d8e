#pragma once
// The cartridge slot on the Mega CD: a 512 KB backup-RAM cartridge when a disc
// boots (ID area at 400000, data at 600000 with one byte per odd address,
// write-enable register at 700000), the game cartridge when one boots.
#include <cstdint>

void ramcart_setup();

uint32_t ramcart_id_rd8(uint32_t address);
uint32_t ramcart_id_rd16(uint32_t address);
uint32_t ramcart_data_rd8(uint32_t address);
uint32_t ramcart_data_rd16(uint32_t address);
void ramcart_data_wr8(uint32_t address, uint32_t value);
void ramcart_data_wr16(uint32_t address, uint32_t value);
uint32_t ramcart_wp_rd8(uint32_t address);
uint32_t ramcart_wp_rd16(uint32_t address);
void ramcart_wp_wr8(uint32_t address, uint32_t value);
void ramcart_wp_wr16(uint32_t address, uint32_t value);
