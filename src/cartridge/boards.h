#pragma once
// Special cartridge boards: the table by which they are recognised by header
// and computed checksum, the default A130xx write and the boards chosen by
// product code or name.

#include <cstddef>
#include <cstdint>

#include "cartridge/cart16.h"

struct special_board_row {
  uint16_t header_checksum;
  uint16_t computed_checksum;
  uint8_t first_page;  // page handlers go on slots first_page..last_page
  uint8_t last_page;
  cart16_board image;  // copied into cart16.board
};

extern const special_board_row* const special_board_table;
extern const size_t special_board_rows;

// Installed as cart16.board.a130_write when the board brings none.
void cart16_default_bank_write(uint32_t address, uint32_t data);

// Boards fitted by product code or name, in the order they are tried.
enum class cart16_product_board : uint8_t {
  ssf2,   // name_domestic "SUPER STREET FIGHTER2"
  t5740,  // product_code "T-5740"
  sf001,  // media_type "SF", product_code "001"
  sf002,  // media_type "SF", product_code "002"
  sf004,  // media_type "SF", product_code "004"
  p6000,  // words 0x6000, 0x01F6 at 8 and 0xA, computed checksum 0xF894
};
void board_product_fit(cart16_product_board which);
