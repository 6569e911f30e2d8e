// Light guns: the Mega Drive's Menacer and Justifiers (the beam match of
// each line latches the HV counter and may raise the external interrupt) and
// the Master System's Light Phaser (TH pulled low while the beam passes,
// checked at each port read).
#include <cstdlib>

#include "console/machine.h"
#include "console/settings.h"
#include "cpu68k/cpu68k.h"
#include "input/input_devices.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace {

// H counter of a pixel pair: linear, then the counter's jump before the line end.
template <unsigned N, unsigned LINEAR, unsigned JUMP> constexpr std::array<uint8_t, N> gun_hcount_table() {
  std::array<uint8_t, N> t{};
  for (unsigned k = 0; k < N; ++k) t[k] = static_cast<uint8_t>(k < LINEAR ? k : k + JUMP);
  return t;
}

constexpr uint32_t HV_LATCH_KEPT = 0x100;      // becomes bit 16: latching enabled, kept until replaced
constexpr uint32_t HV_LATCH_ONE_LINE = 0x200;  // becomes bit 17: lives until a line misses the gun
constexpr uint32_t HV_LATCH_ONE_LINE_BIT = HV_LATCH_ONE_LINE << 8;
constexpr uint32_t HV_LATCHED_H_ONLY = 0x10000;
constexpr uint32_t IRQ_LEVEL_2 = 0x200;
constexpr uint8_t CTRL_TH_INTERRUPT = 0x80;  // control register B bit 7
constexpr uint8_t VDP_MODE3_EXT_INT = 0x08;
constexpr uint32_t PHASER_READ_OFFSET = 530;  // mclk from the Z80's clock to the moment of the read
constexpr int PHASER_SPAN_LINES = 5;
constexpr int PHASER_SPAN_PIXELS = 60;

// Non-negative remainder, so that a correction of any sign indexes inside the table.
unsigned wrap_index(int v, unsigned n) {
  const int r = v % static_cast<int>(n);
  return static_cast<unsigned>(r < 0 ? r + static_cast<int>(n) : r);
}

}  // namespace

constinit const std::array<uint8_t, GUN_HCOUNT_H32> gun_hcount_h32 = gun_hcount_table<GUN_HCOUNT_H32, 148, 0x55>();
constinit const std::array<uint8_t, GUN_HCOUNT_H40> gun_hcount_h40 = gun_hcount_table<GUN_HCOUNT_H40, 183, 0x2E>();

void gun_line_check(unsigned player) {
  if (player != gun_player) return;
  const controller_inputs_record& in = controller_inputs;
  const int y = in.axes[player & 7][1] + in.gun_dy;
  if (y != vdp_beam_line || y >= frame_surface.view_h) {
    if (vdp_hv_latch & HV_LATCH_ONE_LINE_BIT) vdp_hv_latch = 0;
    return;
  }
  if (!(io_chip_regs[IO_REG_CTRL_B] & CTRL_TH_INTERRUPT)) return;
  int x = in.axes[player & 7][0];
  if (in.port_device[1] == PORT_MENACER) x = x * (machine_model == MODEL_MCD ? 304 : 289) / 320;
  // The highest pending level stands: a pending line interrupt is not turned into a level 6.
  if ((vdp_regs[VDP_REG_MODE3] & VDP_MODE3_EXT_INT) && cpu68k_main.irq_level < IRQ_LEVEL_2)
    cpu68k_main.irq_level = IRQ_LEVEL_2;
  const uint32_t f = (vdp_regs[VDP_REG_MODE1] & VDP_MODE1_HV_LATCH) ? HV_LATCH_KEPT : HV_LATCH_ONE_LINE;
  const int pair = x / 2 + in.gun_dx;
  const uint8_t h = (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_H40) ? gun_hcount_h40[wrap_index(pair, GUN_HCOUNT_H40)]
                                                              : gun_hcount_h32[wrap_index(pair, GUN_HCOUNT_H32)];
  vdp_hv_latch = ((static_cast<uint32_t>(y) | f) << 8) | h;
}

// Menacer: buttons active high; the trigger is A.
uint8_t menacer_port_fetch() {
  const uint16_t b = controller_inputs.buttons[4];
  return static_cast<uint8_t>(LINE_TH | ((b & PAD_B) ? 0x01 : 0) | ((b & PAD_A) ? 0x02 : 0) | ((b & PAD_C) ? 0x04 : 0) |
                              ((b & PAD_START) ? 0x08 : 0));
}

// Justifiers: TR chooses the gun the beam match follows; TH high blanks the answer.
void justifier_port_store(uint32_t data, uint32_t mask) {
  gun_latch = static_cast<uint8_t>(data & mask);
  gun_player = static_cast<uint8_t>(4 + ((gun_latch & LINE_TR) ? 1 : 0));
}

uint8_t justifier_port_fetch() {
  if (gun_latch & LINE_TH) return 0x30;
  const uint16_t b = controller_inputs.buttons[gun_player & 7];
  return static_cast<uint8_t>(0x70 | ((b & PAD_A) ? 0 : 0x01) | ((b & PAD_START) ? 0 : 0x02));
}

// Light Phaser: TH low while the beam is near the aimed spot; the first read
// that sees it after a reset latches the H counter, the next does not, and so on.
uint8_t phaser_player_fetch(unsigned player) {
  const controller_inputs_record& in = controller_inputs;
  player &= 7;
  uint8_t r = 0x7F;
  if (in.buttons[player] & PAD_A) r &= static_cast<uint8_t>(~LINE_TL);
  const uint8_t th_input = player < 4 ? 0x02 : 0x08;  // I/O control: TH-A / TH-B direction
  if (!(io_chip_regs[IO_REG_IO_CTRL] & th_input)) return r;
  const int h = vdp_hcount_table[(z80_unit.clock + PHASER_READ_OFFSET) % MCLK_PER_LINE];
  const int x = in.axes[player][0];
  const int y = in.axes[player][1];
  if (std::abs(y - vdp_beam_line) <= PHASER_SPAN_LINES && std::abs(x - 2 * h) <= PHASER_SPAN_PIXELS) {
    r &= static_cast<uint8_t>(~LINE_TH);
    if (gun_latch) {
      vdp_hv_latch = static_cast<uint32_t>((x >> 1) + in.gun_dx) | HV_LATCHED_H_ONLY;
      gun_latch = 0;
    } else {
      gun_latch = 1;
    }
  }
  return r;
}

uint8_t phaser_port_a_fetch() { return phaser_player_fetch(0); }
uint8_t phaser_port_b_fetch() { return phaser_player_fetch(4); }
