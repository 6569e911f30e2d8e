// The Z80's I/O ports on the 8-bit machines. The handlers decode the port's
// low byte, mostly by address bits 7, 6 and 0 (p & 0xC1), so each chip's
// ports repeat through their range. Every access carries the Z80's clock.
#include "console/z80_ports.h"

#include "audio/sound.h"
#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace {

// The I/O chip sees control writes this long after the instruction's end.
constexpr uint32_t IO_WRITE_DELAY = 530;
constexpr uint32_t IO_WRITE_DELAY_MD = 560;
// The Mega Drive's VDP samples its counters one T-state earlier.
constexpr uint32_t COUNTER_EARLY_MD = Z80_MCLK_PER_TSTATE;
constexpr uint8_t MEMCTRL_IO_OFF = 0x04;

inline uint32_t now() { return z80_unit.clock; }
// Tests bit 0 only, so settings 1 and 3 count as fitted, while 0 and an unresolved 2 do not.
inline bool fm_fitted() { return user_settings.sms_fm_unit & 1; }
inline bool io_chip_off() { return io_chip_regs[14] & MEMCTRL_IO_OFF; }

void fm_write(uint32_t port, uint32_t value) {
  const unsigned q = port & 3;
  // Odd offsets carry register data, so the chip is first run up to the present and sound before
  // the write keeps the old value. Even offsets skip this.
  if (q & 1) synth_fm_catch_up(now());
  synth_fm_write_hook(q, static_cast<uint8_t>(value));
}

// Reads 0xF8 or 0xF9, depending on the output enable bit.
uint32_t fm_read() { return (opll_chip.output_enable & 1) | 0xF8; }

// The groups every Mode 4 capable machine shares: PSG, VDP data and control.
void vdp_psg_out(uint32_t port, uint32_t value, void (*control)(uint32_t)) {
  // The mask folds each range onto two ports: 0x7F acts as 0x41 and 0xBE as 0x80. Ports in the
  // lowest and highest quarters fall to the default and do nothing; callers that use them decode
  // them first.
  switch (port & 0xC1) {
    case 0x40:
    case 0x41: sn_port_byte(static_cast<uint8_t>(value), now()); break;
    case 0x80: vdp_data_write8_hook(value & 0xFF); break;
    case 0x81: control(value & 0xFF); break;
    default: break;
  }
}

// V and H counters, VDP data and status; none of the 0x00-0x3F or 0xC0-0xFF groups.
uint32_t vdp_in(uint32_t port, uint32_t counter_time) {
  // The counter word holds V in its high byte and H in its low byte. The default case is meant for
  // 0x81, so callers must filter out the other groups or those would read the status.
  switch (port & 0xC1) {
    case 0x40: return vdp_beam_counter_read(counter_time) >> 8;
    case 0x41: return vdp_beam_counter_read(counter_time) & 0xFF;
    case 0x80: return vdp_data_read8_hook();
    default: return vdp_status_read_8bit(now());
  }
}

}  // namespace

// The byte before the program counter is the last one of the instruction: for IN A,(n), once its
// operand is fetched, that is the port number n itself.
uint32_t z80ports_openbus_in(uint32_t) {
  if (machine_model != MODEL_SMS) return 0xFF;
  const uint32_t a = (z80_unit.pc - 1) & 0xFFFF;
  return z80_fetch_pages[a >> 10][a & 0x3FF];
}

void z80ports_sg_out(uint32_t port, uint32_t value) { vdp_psg_out(port, value, vdp_cmdport_write_tms); }

uint32_t z80ports_sg_in(uint32_t port) {
  // The 0x40 and 0x41 groups are not answered as counters here and fall through to open bus.
  switch (port & 0xC1) {
    case 0x80: return vdp_data_read8_hook();
    case 0x81: return vdp_status_read_8bit(now());
    case 0xC0:
    case 0xC1: return io_sms_port_read(port & 1);
    default: return z80ports_openbus_in(port);
  }
}

void z80ports_mark3_out(uint32_t port, uint32_t value) {
  if ((port & 0xC0) == 0xC0) {
    // Address bit 2 must be clear to reach the FM unit, so 0xF0 is taken and 0xF4 is dropped.
    if (!(port & 4) && fm_fitted()) fm_write(port, value);
    return;
  }
  vdp_psg_out(port, value, vdp_cmdport_write_sms);
}

uint32_t z80ports_mark3_in(uint32_t port) {
  // With only bits 7, 6 and 0 left, g below 0x40 means ports 0x00-0x3F and g from 0xC0 up means
  // 0xC0-0xFF. Port 0xDC has bit 2 set and so reads the pads even with FM fitted.
  const uint32_t g = port & 0xC1;
  if (g < 0x40) return z80ports_openbus_in(port);
  if (g >= 0xC0) return (!(port & 4) && fm_fitted()) ? fm_read() : io_sms_port_read(port & 1);
  return vdp_in(port, now());
}

void z80ports_sms_out(uint32_t port, uint32_t value) {
  if ((port & 0xC0) == 0) {
    // A Japanese console decodes only the exact control ports.
    if (console_region != REGION_JAPAN_NTSC || (port & 0xFE) == 0x3E)
      io_sms_control_write(static_cast<uint8_t>(value), now() + IO_WRITE_DELAY, port & 1);
    return;
  }
  // Only ports from 0x40 up get here, so the PSG, VDP and FM decoding is the Mark III's unchanged.
  z80ports_mark3_out(port, value);
}

uint32_t z80ports_sms_in(uint32_t port) {
  const uint32_t g = port & 0xC1;
  if (g < 0x40) return z80ports_openbus_in(port);
  if (g < 0xC0) return vdp_in(port, now());
  if (!(port & 4) && fm_fitted()) {
    const uint32_t fm = fm_read();
    // With the I/O chip on, both chips answer and the values are ANDed, so a 0 from either wins:
    // 0xF9 with 0xFE reads 0xF8. Switching the I/O chip off leaves the FM value alone.
    return io_chip_off() ? fm : fm & io_sms_port_read(port & 1);
  }
  return io_chip_off() ? z80ports_openbus_in(port) : io_sms_port_read(port & 1);
}

void z80ports_gg_out(uint32_t port, uint32_t value) {
  if ((port & 0xC0) == 0) {
    const uint32_t low = port & 0xFF;
    // Ports 0-6 are the Game Gear's own registers. On another model writes to them are dropped
    // rather than passed on as control writes, which start at port 7.
    if (low < 7) {
      if (machine_model == MODEL_GG) io_gg_reg_store(low, static_cast<uint8_t>(value));
    } else {
      io_sms_control_write(static_cast<uint8_t>(value), now() + IO_WRITE_DELAY, port & 1);
    }
    return;
  }
  if ((port & 0xC0) == 0xC0) return;
  vdp_psg_out(port, value, vdp_cmdport_write_sms);
}

uint32_t z80ports_gg_in(uint32_t port) {
  const uint32_t g = port & 0xC1;
  const uint32_t low = port & 0xFF;
  if (g < 0x40) return (low < 7 && machine_model == MODEL_GG) ? io_gg_reg_fetch(low) : z80ports_openbus_in(port);
  if (g < 0xC0) return vdp_in(port, now());
  // Pads answer at these four exact ports only, without the mirrors the Master System handler has.
  if (low == 0xC0 || low == 0xC1 || low == 0xDC || low == 0xDD) return io_sms_port_read(port & 1);
  return z80ports_openbus_in(port);
}

void z80ports_pbc_out(uint32_t port, uint32_t value) {
  const uint32_t g = port & 0xC1;
  if (g < 0x40) {
    // Only odd ports reach the control register; even ones, such as 0x3E, are ignored.
    if (g == 0x01) io_sms_control_write(static_cast<uint8_t>(value), now() + IO_WRITE_DELAY_MD, 1);
    return;
  }
  if (g >= 0xC0) {
    // FM is decoded by range, not by address bit 2: 0xF4 reaches it here, unlike on the Mark III,
    // and 0xE0 does not.
    if ((port & 0xFF) >= 0xF0 && fm_fitted()) fm_write(port, value);
    return;
  }
  vdp_psg_out(port, value, vdp_cmdport_write_8bit_mode5);
}

uint32_t z80ports_pbc_in(uint32_t port) {
  const uint32_t g = port & 0xC1;
  const uint32_t low = port & 0xFF;
  if (g < 0x40) return z80ports_openbus_in(port);
  // Only the counter reads use the earlier time; vdp_in takes the status at the unshifted clock.
  if (g < 0xC0) return vdp_in(port, now() - COUNTER_EARLY_MD);
  if (low == 0xC0 || low == 0xC1 || low == 0xDC || low == 0xDD) return io_sms_port_read(port & 1);
  if (low >= 0xF0 && fm_fitted()) return fm_read();
  return z80ports_openbus_in(port);
}
