// Stand-in for the controller ports until the input subsystem lands: no devices answer.
#include "input/input.h"

controller_inputs_record controller_inputs;
graphic_board_record graphic_board_state;
uint8_t io_chip_regs[16];

void io_restart() { input_restart(); }
void input_restart() {}
void io_attach_devices() {}
void input_update_line() {}
uint8_t io_md_reg_fetch(unsigned) { return 0x7F; }
void io_md_reg_store(unsigned, uint8_t) {}
void io_sms_control_write(uint8_t data, uint32_t, int which) {
  if (which == 0) io_chip_regs[14] = data;
}
uint8_t io_sms_port_read(int) { return 0xFF; }
uint8_t io_gg_reg_fetch(unsigned) { return 0xFF; }
void io_gg_reg_store(unsigned, uint8_t) {}
uint32_t jcart_pads_fetch(uint32_t) { return 0xFFFF; }
void jcart_pads_store(uint32_t, uint32_t) {}
