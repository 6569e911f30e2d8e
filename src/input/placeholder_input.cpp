// Stand-in for the controller ports until the input subsystem lands: no devices answer.
#include <cstring>

#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"

// Keeps a 16-byte register block that a restart fills according to the machine model. Port reads
// return constants and do not consult that block; of the writes, only the 8-bit machines' control
// write with which equal to 0 changes it.
controller_inputs_record controller_inputs;
graphic_board_record graphic_board_state;
uint8_t io_chip_regs[16];

// Only the registers: no device is emulated yet.
void io_restart() {
  std::memset(io_chip_regs, 0, sizeof io_chip_regs);
  if (model_is_md_family(machine_model)) {
    // Bit 5 set means no expansion unit is fitted, so the Mega CD leaves it clear.
    io_chip_regs[0] = static_cast<uint8_t>(console_region | (user_settings.boot_rom_mode & 1) |
                                           (machine_model == MODEL_MCD ? 0 : 0x20));
    io_chip_regs[7] = 0xFF;   // serial transmit, port A
    io_chip_regs[10] = 0xFF;  // port B
    io_chip_regs[13] = 0xFB;  // port C
  } else {
    static constexpr uint8_t sms_ports[6] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    // Bit 7 is the Game Gear's Start button, active low: it begins as released.
    io_chip_regs[0] = static_cast<uint8_t>((console_region >> 1) | 0x80);
    std::memcpy(&io_chip_regs[1], sms_ports, sizeof sms_ports);
    io_chip_regs[13] = machine_model == MODEL_MD_SMS ? 0x10 : 0x30;
    // Direction bits are 1 for input, so TR and TH of both ports begin undriven.
    io_chip_regs[15] = 0xFF;
  }
  input_restart();
}
void input_restart() {}
void io_attach_devices() {}
void input_update_line() {}
// Even the version register reads 0x7F here, whatever the restart stored.
uint8_t io_md_reg_fetch(unsigned) { return 0x7F; }
void io_md_reg_store(unsigned, uint8_t) {}
void io_sms_control_write(uint8_t data, uint32_t, int which) {
  if (which == 0) io_chip_regs[14] = data;
}
uint8_t io_sms_port_read(int) { return 0xFF; }
uint8_t io_gg_reg_fetch(unsigned) { return 0xFF; }
void io_gg_reg_store(unsigned, uint8_t) {}
// Pad buttons are active low, so all ones reads as nothing pressed on either pad.
uint32_t jcart_pads_fetch(uint32_t) { return 0xFFFF; }
void jcart_pads_store(uint32_t, uint32_t) {}
