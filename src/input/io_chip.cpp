// The I/O chip: the Mega Drive family's register block at A10001-A1001F, and
// the 8-bit machines' control ports 3E/3F, read ports DC/DD and the Game
// Gear's ports 0-6. It merges what the console drives with what the devices
// behind the io_port callbacks return.
#include <cstring>

#include "audio/sound.h"
#include "cartridge/cart8.h"
#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

constinit uint8_t io_chip_regs[16] = {};

namespace {

// Mega Drive register indices.
constexpr unsigned MD_DATA_A = 1;
constexpr unsigned MD_DATA_C = 3;
constexpr unsigned MD_CTRL_A = 4;
constexpr uint8_t MD_SERIAL_CTRL_BITS = 0xF8;
constexpr uint8_t VERSION_NO_EXPANSION = 0x20;

// I/O control (port 3F) bits: directions (1 = input), then output levels.
constexpr uint8_t IOC_TR_A_IN = 0x01;
constexpr uint8_t IOC_TH_A_IN = 0x02;
constexpr uint8_t IOC_TR_B_IN = 0x04;
constexpr uint8_t IOC_TH_B_IN = 0x08;
constexpr uint8_t IOC_TR_A_LEVEL = 0x10;
constexpr uint8_t IOC_TH_A_LEVEL = 0x20;
constexpr uint8_t IOC_TR_B_LEVEL = 0x40;
constexpr uint8_t IOC_TH_B_LEVEL = 0x80;

constexpr uint8_t GG_START_RELEASED = 0x80;
constexpr uint32_t HV_LATCHED_H_ONLY = 0x10000;

}  // namespace

// The version register: the console's region and, on the Mega Drive family,
// whether an expansion unit is fitted (only the Mega CD has one).
static uint8_t io_version_byte() {
  if (model_is_md_family(machine_model))
    return static_cast<uint8_t>(console_region | (user_settings.boot_rom_mode & 1) |
                                (machine_model == MODEL_MCD ? 0 : VERSION_NO_EXPANSION));
  return static_cast<uint8_t>((console_region >> 1) | GG_START_RELEASED);
}

void io_restart() {
  std::memset(io_chip_regs, 0, sizeof io_chip_regs);
  io_chip_regs[IO_REG_VERSION] = io_version_byte();
  if (model_is_md_family(machine_model)) {
    io_chip_regs[7] = 0xFF;   // serial transmit, port A
    io_chip_regs[10] = 0xFF;  // port B
    io_chip_regs[13] = 0xFB;  // port C
  } else {
    static constexpr uint8_t gg_ports[6] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    std::memcpy(&io_chip_regs[1], gg_ports, sizeof gg_ports);
    io_chip_regs[IO_REG_DD_EXTRA] = machine_model == MODEL_MD_SMS ? 0x10 : 0x30;
    io_chip_regs[IO_REG_IO_CTRL] = 0xFF;
  }
  input_restart();
}

size_t io_snapshot_write(uint8_t* dest) {
  std::memcpy(dest, io_chip_regs, sizeof io_chip_regs);
  return sizeof io_chip_regs;
}

// The version register is the machine's, not the image's.
size_t io_snapshot_read(const uint8_t* src) {
  std::memcpy(io_chip_regs, src, sizeof io_chip_regs);
  io_chip_regs[IO_REG_VERSION] = io_version_byte();
  return sizeof io_chip_regs;
}

void io_md_reg_store(unsigned reg, uint8_t data) {
  reg &= 0xF;
  switch (reg) {
    case 1:
    case 2:
    case 3:
      io_chip_regs[reg] = data;
      io_port[reg - MD_DATA_A].write(data, io_chip_regs[reg + 3]);
      return;
    case 4:
    case 5:
    case 6:
      if (data == io_chip_regs[reg]) return;
      io_chip_regs[reg] = data;
      io_port[reg - MD_CTRL_A].write(io_chip_regs[reg - 3], data);
      return;
    case 7:
    case 10:
    case 13: io_chip_regs[reg] = data; return;
    case 9:
    case 12:
    case 15: io_chip_regs[reg] = data & MD_SERIAL_CTRL_BITS; return;
    default: return;  // version and receive registers
  }
}

uint8_t io_md_reg_fetch(unsigned reg) {
  reg &= 0xF;
  if (reg < MD_DATA_A || reg > MD_DATA_C) return io_chip_regs[reg];
  // output lines and bit 7 read back the latch, input lines the device
  const uint8_t m = io_chip_regs[reg + 3] | 0x80;
  return static_cast<uint8_t>((io_chip_regs[reg] & m) | (io_port[reg - MD_DATA_A].read() & ~m));
}

void io_sms_control_write(uint8_t data, uint32_t time, int which) {
  if (which == 0) {
    io_chip_regs[IO_REG_MEMORY_CTRL] = data;
    cart8_slot_select(static_cast<uint8_t>(~data));
    return;
  }
  const uint8_t old = io_chip_regs[IO_REG_IO_CTRL];
  if (!(console_region & REGION_USA)) {
    // Japanese consoles drive no device lines; two bits come back on port DD.
    io_chip_regs[IO_REG_IO_CTRL] = static_cast<uint8_t>((data & 0x5A) | 0x05);
    io_chip_regs[IO_REG_DD_EXTRA] = static_cast<uint8_t>(((data & 0x01) << 4) | ((data & 0x04) << 3));
    return;
  }
  // Each line is driven only where the previous directions make it an output.
  io_port[0].write((data & (IOC_TR_A_LEVEL | IOC_TH_A_LEVEL)) << 1,
                   (~old & (IOC_TR_A_IN | IOC_TH_A_IN)) << 5 & (LINE_TH | LINE_TR));
  io_port[1].write((data >> 1) & (LINE_TH | LINE_TR), (~old & (IOC_TR_B_IN | IOC_TH_B_IN)) << 3 & (LINE_TH | LINE_TR));
  const bool th_b_rises = (data & IOC_TH_B_LEVEL) && !(old & IOC_TH_B_LEVEL);
  const bool th_a_rises = (data & IOC_TH_A_LEVEL) && !(old & IOC_TH_A_LEVEL);
  if (th_b_rises || th_a_rises) vdp_hv_latch = vdp_hcount_table[time % MCLK_PER_LINE] | HV_LATCHED_H_ONLY;
  io_chip_regs[IO_REG_IO_CTRL] = data;
}

uint8_t io_sms_port_read(int which) {
  const uint8_t b = io_port[1].read();
  const uint8_t a = io_port[0].read();
  const uint8_t ctrl = io_chip_regs[IO_REG_IO_CTRL];
  if (which == 0) {
    uint8_t v = static_cast<uint8_t>((a & 0x3F) | ((b & 0x03) << 6));
    if (!(ctrl & IOC_TR_A_IN)) v = static_cast<uint8_t>((v & ~0x20) | ((ctrl & IOC_TR_A_LEVEL) << 1));
    return v;
  }
  uint8_t v = static_cast<uint8_t>(((b >> 2) & 0x0F) | (a & 0x40) | ((b & 0x40) << 1) | io_chip_regs[IO_REG_DD_EXTRA]);
  io_chip_regs[IO_REG_DD_EXTRA] |= 0x10;
  if (!(ctrl & IOC_TH_B_IN)) v = static_cast<uint8_t>((v & ~0x80) | (ctrl & IOC_TH_B_LEVEL));
  if (!(ctrl & IOC_TH_A_IN)) v = static_cast<uint8_t>((v & ~0x40) | ((ctrl & IOC_TH_A_LEVEL) << 1));
  if (!(ctrl & IOC_TR_B_IN)) v = static_cast<uint8_t>((v & ~0x08) | ((ctrl & IOC_TR_B_LEVEL) >> 3));
  return v;
}

void io_gg_reg_store(unsigned reg, uint8_t data) {
  switch (reg) {
    case 1:
    case 2:
    case 3: io_chip_regs[reg] = data; return;
    case 5: io_chip_regs[5] = data & MD_SERIAL_CTRL_BITS; return;
    case IO_REG_GG_STEREO:
      io_chip_regs[IO_REG_GG_STEREO] = data;
      sn_set_stereo_mix(data, user_settings.psg_gain, z80_unit.clock, user_settings.psg_noise_boost);
      return;
    default: return;
  }
}

uint8_t io_gg_reg_fetch(unsigned reg) {
  switch (reg) {
    case 0:
      if (controller_inputs.buttons[0] & PAD_START) return io_chip_regs[0] & ~GG_START_RELEASED;
      return io_chip_regs[0];
    case 1: {
      // lines set as inputs read 1
      const uint8_t d = io_chip_regs[2] & 0x7F;
      return static_cast<uint8_t>((io_chip_regs[1] & ~d) | d);
    }
    case 2:
    case 3:
    case 4:
    case 5: return io_chip_regs[reg];
    default: return 0xFF;
  }
}
