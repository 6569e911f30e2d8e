#pragma once
// Controller ports, the I/O chip and the emulated input devices.
#include <cstdint>
#include <type_traits>

// port_device values
inline constexpr uint8_t PORT_NONE = 0;
inline constexpr uint8_t PORT_GAMEPAD = 1;
inline constexpr uint8_t PORT_MOUSE = 2;
inline constexpr uint8_t PORT_MENACER = 3;
inline constexpr uint8_t PORT_JUSTIFIERS = 4;
inline constexpr uint8_t PORT_XE1AP = 5;
inline constexpr uint8_t PORT_ACTIVATOR = 6;
inline constexpr uint8_t PORT_LIGHT_PHASER = 7;
inline constexpr uint8_t PORT_PADDLE = 8;
inline constexpr uint8_t PORT_SPORTS_PAD = 9;
inline constexpr uint8_t PORT_MASTER_TAP = 10;
inline constexpr uint8_t PORT_TEAM_PLAYER = 11;
inline constexpr uint8_t PORT_WAYPLAY = 12;  // 4-Way Play, on both ports

// player_device values
inline constexpr uint8_t PLAYER_PAD3 = 0;
inline constexpr uint8_t PLAYER_PAD6 = 1;
inline constexpr uint8_t PLAYER_PAD2 = 2;
inline constexpr uint8_t PLAYER_MOUSE = 3;
inline constexpr uint8_t PLAYER_LIGHTGUN = 4;
inline constexpr uint8_t PLAYER_PADDLE = 5;
inline constexpr uint8_t PLAYER_SPORTS_PAD = 6;
inline constexpr uint8_t PLAYER_PICO = 7;
inline constexpr uint8_t PLAYER_GRAPHIC_BOARD = 8;
inline constexpr uint8_t PLAYER_XE1AP = 9;
inline constexpr uint8_t PLAYER_ACTIVATOR = 10;
inline constexpr uint8_t PLAYER_NONE = 255;

struct controller_inputs_record {
  uint8_t port_device[2];    // ports A and B
  uint8_t player_device[8];  // players 0-3 port A, 4-7 port B
  uint16_t buttons[8];       // pad word per player, 1 = pressed
  int16_t axes[8][2];        // x, y per player
  int32_t gun_dx;            // light-gun aim corrections in pixels
  int32_t gun_dy;
};
static_assert(std::is_trivially_copyable_v<controller_inputs_record>);
extern controller_inputs_record controller_inputs;

struct graphic_board_record {
  uint8_t axis;  // 0 X, 1 Y
  uint8_t busy;
};
extern graphic_board_record graphic_board_state;

extern uint8_t io_chip_regs[16];

// Port callbacks of ports A, B and C: write(levels driven, output mask), read() -> levels on bits 6-0.
struct io_port_pair {
  void (*write)(uint8_t data, uint8_t mask);
  uint8_t (*read)();
};
extern io_port_pair io_port[3];

void io_restart();
void input_restart();
void io_attach_devices();
void input_update_line();
uint8_t io_md_reg_fetch(unsigned reg);
void io_md_reg_store(unsigned reg, uint8_t data);
// which 0: port 0x3E memory control, 1: port 0x3F I/O control; time in mclk.
void io_sms_control_write(uint8_t data, uint32_t time, int which);
// which 0: port 0xDC, 1: port 0xDD.
uint8_t io_sms_port_read(int which);
uint8_t io_gg_reg_fetch(unsigned reg);
void io_gg_reg_store(unsigned reg, uint8_t data);
uint32_t jcart_pads_fetch(uint32_t address);
void jcart_pads_store(uint32_t address, uint32_t data);
