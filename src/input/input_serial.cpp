// Devices that send their data one nibble at a time under the console's
// control of TH and TR: the Mega Mouse, the Paddle Control, the Sports Pad,
// the XE-1AP analog pad and the Activator. Nibbles are returned in bits 3-0.
#include "console/machine.h"
#include "input/input_devices.h"

namespace {

constexpr unsigned MOUSE_LAST_DATA_STEP = 9;
constexpr uint8_t XE1AP_LAST_GROUP = 0x20;  // slots 8 and 9
constexpr uint8_t XE1AP_GROUP_MASK = 0xF8;
constexpr uint8_t ACTIVATOR_LAST_STEP = 4;

unsigned nibble(int v, unsigned shift) { return (static_cast<unsigned>(v) >> shift) & 0xF; }

}  // namespace

// Mega Mouse: TH low starts a transfer; each TR change steps through
//   0xB, 0xF, 0xF, signs, buttons, X high, X low, Y high, Y low, 0x0
// and TL acknowledges it (the inverse of TR on the first read after a change).
void mouse_port_store(uint32_t data, uint32_t mask) {
  mouse_record& m = mouse_state;
  const uint8_t latch = io_merge_latch(m.latch, data, mask);
  const uint8_t changed = latch ^ m.latch;
  if (changed & LINE_TH) m.step = (latch & LINE_TH) ? 0 : 1;
  if (changed & LINE_TR) {
    if (m.step >= 1 && m.step <= MOUSE_LAST_DATA_STEP) ++m.step;
    m.ack_pending = 1;
  }
  m.latch = latch;
}

uint8_t mouse_port_fetch() {
  mouse_record& m = mouse_state;
  const unsigned player = m.player & 7;
  const int x = controller_inputs.axes[player][0];
  const int y = controller_inputs.axes[player][1];
  unsigned n = 0;
  switch (m.step) {
    case 1: n = 0xB; break;
    case 2:
    case 3: n = 0xF; break;
    case 4: n = (x < 0 ? 1u : 0u) | (y < 0 ? 2u : 0u); break;
    case 5: n = nibble(controller_inputs.buttons[player], 4); break;
    case 6: n = nibble(x, 4); break;
    case 7: n = nibble(x, 0); break;
    case 8: n = nibble(y, 4); break;
    case 9: n = nibble(y, 0); break;
    default: break;  // 0 and 10
  }
  unsigned tl = (m.latch & LINE_TR) >> 1;
  if (m.ack_pending) {
    tl ^= LINE_TL;
    m.ack_pending = 0;
  }
  return static_cast<uint8_t>(n | tl);
}

// Paddle Control: the position's two nibbles, chosen by TH; TR tells which
// one is on the lines. A Japanese console's paddle flips by itself at every read.
static uint8_t paddle_fetch(unsigned port) {
  const unsigned player = 4 * port;
  uint8_t& latch = paddle_latch[port];
  uint8_t t = 0x70;
  if (controller_inputs.buttons[player] & PAD_B) t &= static_cast<uint8_t>(~LINE_TL);
  if (!(console_region & REGION_USA)) latch ^= LINE_TH;
  const int x = controller_inputs.axes[player][0];
  if (latch & LINE_TH) return static_cast<uint8_t>(nibble(x, 4) | t);
  return static_cast<uint8_t>((nibble(x, 0) | t) & ~LINE_TR);
}

uint8_t paddle_port_a_fetch() { return paddle_fetch(0); }
uint8_t paddle_port_b_fetch() { return paddle_fetch(1); }
void paddle_port_a_store(uint32_t data, uint32_t mask) {
  paddle_latch[0] = io_merge_latch(paddle_latch[0], data, mask);
}
void paddle_port_b_store(uint32_t data, uint32_t mask) {
  paddle_latch[1] = io_merge_latch(paddle_latch[1], data, mask);
}

// Sports Pad: every TH change selects the next of X high, X low, Y high, Y low.
uint8_t sportspad_player_fetch(unsigned player) {
  player &= 4;
  const uint16_t b = controller_inputs.buttons[player];
  const int x = controller_inputs.axes[player][0];
  const int y = controller_inputs.axes[player][1];
  const unsigned t = LINE_TH | ((b & PAD_B) ? 0 : LINE_TL) | ((b & PAD_C) ? 0 : LINE_TR);
  unsigned n = 0;
  switch (sportspad_state[player >> 2].step & 3) {
    case 1: n = nibble(x, 4); break;
    case 2: n = nibble(x, 0); break;
    case 3: n = nibble(y, 4); break;
    default: n = nibble(y, 0); break;
  }
  return static_cast<uint8_t>(n | t);
}

static void sportspad_store(unsigned port, uint32_t data, uint32_t mask) {
  sportspad_record& s = sportspad_state[port];
  const uint8_t latch = io_merge_latch(s.latch, data, mask);
  if ((latch ^ s.latch) & LINE_TH) s.step = (s.step + 1) & 3;
  s.latch = latch;
}

uint8_t sportspad_port_a_fetch() { return sportspad_player_fetch(0); }
uint8_t sportspad_port_b_fetch() { return sportspad_player_fetch(4); }
void sportspad_port_a_store(uint32_t data, uint32_t mask) { sportspad_store(0, data, mask); }
void sportspad_port_b_store(uint32_t data, uint32_t mask) { sportspad_store(1, data, mask); }

// XE-1AP: ten nibble slots in groups of two; each group is read as four
// sub-steps per slot (bit 5 marks a slot's first read, bit 4 the group's
// second slot). TH falling restarts; after the third read every write moves
// one group on, up to the last.
uint8_t xe1ap_player_fetch(unsigned port) {
  port &= 1;
  xe1ap_record& s = xe1ap_state[port];
  const unsigned player = 4 * port;
  const unsigned b = ~controller_inputs.buttons[player] & 0xFFFFu;
  const int x = controller_inputs.axes[player][0];
  const int y = controller_inputs.axes[player][1];
  const int z = controller_inputs.axes[player + 1][0];  // throttle
  const unsigned slot = s.counter >> 2;
  const unsigned sub = s.counter & 7;
  unsigned n = 0;
  switch (slot) {
    case 0: n = (b >> 8) & 0xF; break;
    case 1: n = (b >> 4) & 0xF; break;
    case 2: n = nibble(x, 4); break;
    case 3: n = nibble(y, 4); break;
    case 5: n = nibble(z, 4); break;
    case 6: n = nibble(x, 0); break;
    case 7: n = nibble(y, 0); break;
    case 9: n = nibble(z, 0); break;
    default: break;  // 4, 8
  }
  const unsigned result = n | LINE_TH | ((sub & 3) == 0 ? LINE_TR : 0) | ((sub & 4) << 2);
  s.counter = static_cast<uint8_t>((s.counter & XE1AP_GROUP_MASK) | ((sub + 1) & 7));
  if (s.polls < 0xFF) ++s.polls;
  return static_cast<uint8_t>(result);
}

void xe1ap_player_store(unsigned port, uint32_t data, uint32_t mask) {
  xe1ap_record& s = xe1ap_state[port & 1];
  const uint8_t latch = io_merge_latch(s.latch, data, mask);
  if ((s.latch & LINE_TH) && !(latch & LINE_TH)) {
    s.counter = 0;
    s.polls = 0;
  } else if (s.polls > 2) {
    const unsigned next = (s.counter & XE1AP_GROUP_MASK) + 8u;
    s.counter = static_cast<uint8_t>(next < XE1AP_LAST_GROUP ? next : XE1AP_LAST_GROUP);
  }
  s.latch = latch;
}

uint8_t xe1ap_port_a_fetch() { return xe1ap_player_fetch(0); }
uint8_t xe1ap_port_b_fetch() { return xe1ap_player_fetch(1); }
void xe1ap_port_a_store(uint32_t data, uint32_t mask) { xe1ap_player_store(0, data, mask); }
void xe1ap_port_b_store(uint32_t data, uint32_t mask) { xe1ap_player_store(1, data, mask); }

// Activator: an identification nibble, then its sixteen sensors in four
// nibbles stepped by data line 0; a TH change returns to the identification.
uint8_t activator_player_fetch(unsigned port) {
  port &= 1;
  const activator_record& s = activator_state[port];
  const unsigned sensors = ~controller_inputs.buttons[4 * port] & 0xFFFFu;
  const unsigned n = s.step == 0 ? 0x1 : (sensors >> (4 * (s.step - 1))) & 0xF;
  return static_cast<uint8_t>((n << 2) | ((s.latch & 1) << 1));
}

void activator_player_store(unsigned port, uint32_t data, uint32_t mask) {
  activator_record& s = activator_state[port & 1];
  const uint8_t latch = io_merge_latch(s.latch, data, mask);
  const uint8_t changed = latch ^ s.latch;
  if (changed & LINE_TH) s.step = 0;
  else if ((changed & 1) && s.step < ACTIVATOR_LAST_STEP) ++s.step;
  s.latch = latch;
}

uint8_t activator_port_a_fetch() { return activator_player_fetch(0); }
uint8_t activator_port_b_fetch() { return activator_player_fetch(1); }
void activator_port_a_store(uint32_t data, uint32_t mask) { activator_player_store(0, data, mask); }
void activator_port_b_store(uint32_t data, uint32_t mask) { activator_player_store(1, data, mask); }
