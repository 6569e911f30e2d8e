#pragma once
// Controller ports, the I/O chip and the emulated input devices.
//
// Controller lines as every device sees them: bit 6 TH, bit 5 TR, bit 4 TL,
// bits 3-0 the data lines. Devices answer with button levels active low
// (0 = pressed) unless their own comment says otherwise, and merge what the
// console drives into their latch: latch = (latch & ~mask) | (data & mask).
#include <cstddef>
#include <cstdint>
#include <type_traits>

// port_device values
inline constexpr uint8_t PORT_NONE = 0;
inline constexpr uint8_t PORT_GAMEPAD = 1;
inline constexpr uint8_t PORT_MOUSE = 2;
inline constexpr uint8_t PORT_MENACER = 3;     // port B only
inline constexpr uint8_t PORT_JUSTIFIERS = 4;  // port B only; two guns
inline constexpr uint8_t PORT_XE1AP = 5;
inline constexpr uint8_t PORT_ACTIVATOR = 6;
inline constexpr uint8_t PORT_LIGHT_PHASER = 7;
inline constexpr uint8_t PORT_PADDLE = 8;
inline constexpr uint8_t PORT_SPORTS_PAD = 9;
inline constexpr uint8_t PORT_MASTER_TAP = 10;
inline constexpr uint8_t PORT_TEAM_PLAYER = 11;
inline constexpr uint8_t PORT_WAYPLAY = 12;  // 4-Way Play, on both ports; above 12 acts as none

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

// user_settings.pad_kind: 0 3-button, 1 6-button, 2 2-button, 3 automatic.
inline constexpr uint8_t PAD_KIND_AUTO = 3;

// Pad word bits (controller_inputs.buttons; 1 = pressed). The other devices
// reuse them: 2-button pads B = button 1 and C = button 2; the mouse B, C, A,
// Start; the light guns A = trigger; the XE-1AP bits 4-11.
inline constexpr uint16_t PAD_UP = 0x001;
inline constexpr uint16_t PAD_DOWN = 0x002;
inline constexpr uint16_t PAD_LEFT = 0x004;
inline constexpr uint16_t PAD_RIGHT = 0x008;
inline constexpr uint16_t PAD_B = 0x010;
inline constexpr uint16_t PAD_C = 0x020;
inline constexpr uint16_t PAD_A = 0x040;
inline constexpr uint16_t PAD_START = 0x080;
inline constexpr uint16_t PAD_Z = 0x100;
inline constexpr uint16_t PAD_Y = 0x200;
inline constexpr uint16_t PAD_X = 0x400;
inline constexpr uint16_t PAD_MODE = 0x800;

// Controller lines.
inline constexpr uint8_t LINE_TH = 0x40;
inline constexpr uint8_t LINE_TR = 0x20;
inline constexpr uint8_t LINE_TL = 0x10;

struct controller_inputs_record {
  uint8_t port_device[2];    // ports A and B
  uint8_t player_device[8];  // players 0-3 port A, 4-7 port B (5 and 6 also the J-Cart pads)
  uint16_t buttons[8];       // pad word per player, 1 = pressed
  int16_t axes[8][2];        // x, y per player; meaning by kind
  int32_t gun_dx;            // light-gun aim corrections in pixels
  int32_t gun_dy;
};
static_assert(std::is_trivially_copyable_v<controller_inputs_record>);
extern controller_inputs_record controller_inputs;

// Graphic board (drawing tablet) handshake, shared with the 8-bit cartridge's
// graphic-board registers.
struct tablet_record {
  uint8_t axis;  // 0 X, 1 Y
  uint8_t busy;
};
extern tablet_record tablet_state;

// The sixteen I/O chip register bytes, saved raw in the save state. Mega
// Drive family: 0 version, 1-3 data A-C, 4-6 control A-C, 7-15 the serial
// registers. 8-bit machines: 0-6 the Game Gear's ports, 13 the extra bits of
// port DD, 14 memory control (port 3E), 15 I/O control (port 3F).
extern uint8_t io_chip_regs[16];
inline constexpr unsigned IO_REG_VERSION = 0;
inline constexpr unsigned IO_REG_CTRL_B = 5;  // bit 7: TH interrupt (light-gun latch) enable
inline constexpr unsigned IO_REG_GG_STEREO = 6;
inline constexpr unsigned IO_REG_DD_EXTRA = 13;
inline constexpr unsigned IO_REG_MEMORY_CTRL = 14;  // bit 2: I/O chip disabled
inline constexpr unsigned IO_REG_IO_CTRL = 15;

// Port callbacks of ports A, B and C. write receives the levels the console
// drives and the mask of its output lines; read returns the levels the
// device drives on bits 6-0 (bit 7 is ignored).
struct io_port_pair {
  void (*write)(uint32_t data, uint32_t mask);
  uint8_t (*read)();
};
extern io_port_pair io_port[3];

// I/O chip reset (step 2 of the reset sequence); ends with input_restart.
void io_restart();
// The 16 registers in a save state; the reader rebuilds the version register
// as the reset does. Both return IO_SNAPSHOT_SIZE.
inline constexpr size_t IO_SNAPSHOT_SIZE = sizeof io_chip_regs;
size_t io_snapshot_write(uint8_t* dest);
size_t io_snapshot_read(const uint8_t* src);
// Player devices from the two port types, then the port callbacks.
void io_attach_devices();
// Every device's protocol state back to its reset value.
void input_restart();
// Per-line work: 6-button time-outs and the Mega Drive light guns' beam match.
// Called after the frame loop has set vdp_beam_line.
void input_update_line();
// Mega Drive family registers 0-15 (A10001 + 2 x index).
uint8_t io_md_reg_fetch(unsigned reg);
void io_md_reg_store(unsigned reg, uint8_t data);
// which 0: port 0x3E memory control, 1: port 0x3F I/O control; time in mclk.
void io_sms_control_write(uint8_t data, uint32_t time, int which);
// which 0: port 0xDC, 1: port 0xDD.
uint8_t io_sms_port_read(int which);
// Game Gear ports 0-6.
uint8_t io_gg_reg_fetch(unsigned reg);
void io_gg_reg_store(unsigned reg, uint8_t data);
// The J-Cart's two pads (players 5 and 6), word handlers of pages 0x38 and 0x3F.
uint32_t jcart_pads_fetch(uint32_t address);
void jcart_pads_store(uint32_t address, uint32_t data);
