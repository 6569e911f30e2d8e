// Stand-in until the special boards land: no board rows, no product boards,
// and A130xx writes ignored.
#include "cartridge/boards.h"

const special_board_row* const special_board_table = nullptr;
const size_t special_board_rows = 0;

void cart16_default_bank_write(uint32_t, uint32_t) {}

void board_product_fit(cart16_product_board) {}
