// Gamepads (3-, 6- and 2-button) and the multitaps: 4-Way Play, Team Player,
// Master Tap and the J-Cart's two pad connectors.
//
// Pad answers by step and TH (each button bit the complement of its pad-word bit):
//   step 0, 2   TH 1: C B Right Left Down Up     TH 0: Start A 0 0 Down Up
//   step 4      TH 1: as step 0                  TH 0: Start A 0 0 0 0
//   step 6      TH 1: C B Mode X Y Z             TH 0: Start A 1 1 1 1
// A 6-button pad steps on every TH rising edge and falls back to step 0 after
// a time-out (input_update_line).
#include "input/input_devices.h"

namespace {

constexpr uint8_t TEAMPLAYER_STEP_LIMIT = 8 + TEAMPLAYER_SCHEDULE;

uint8_t pad_answer(uint16_t buttons, uint8_t latch, uint8_t step) {
  const unsigned b = ~buttons & 0xFFFu;  // active low
  if (latch & LINE_TH) {
    if (step == 6) return static_cast<uint8_t>(LINE_TH | (b & 0x30) | ((b >> 8) & 0x0F));
    return static_cast<uint8_t>(LINE_TH | (b & 0x3F));
  }
  const unsigned start_a = (b >> 2) & 0x30;
  switch (step) {
    case 4: return static_cast<uint8_t>(start_a);
    case 6: return static_cast<uint8_t>(start_a | 0x0F);
    default: return static_cast<uint8_t>(start_a | (b & 0x03));
  }
}

}  // namespace

uint8_t pad_player_fetch(unsigned player) {
  const pad_state_record& pad = pad_record[player & 7];
  return pad_answer(controller_inputs.buttons[player & 7], pad.latch, pad.step & 6);
}

void pad_player_store(unsigned player, uint32_t data, uint32_t mask) {
  pad_state_record& pad = pad_record[player & 7];
  const uint8_t latch = io_merge_latch(pad.latch, data, mask);
  if (controller_inputs.player_device[player & 7] == PLAYER_PAD6 && !(pad.latch & LINE_TH) && (latch & LINE_TH)) {
    pad.step = (pad.step + 2) & 6;
    pad.timeout = 0;
  }
  pad.latch = latch;
}

uint8_t pad_port_a_fetch() { return pad_player_fetch(0); }
uint8_t pad_port_b_fetch() { return pad_player_fetch(4); }
void pad_port_a_store(uint32_t data, uint32_t mask) { pad_player_store(0, data, mask); }
void pad_port_b_store(uint32_t data, uint32_t mask) { pad_player_store(4, data, mask); }

// 4-Way Play: port B selects the pad (bits 4-6 where they are outputs), port A talks to it.
uint8_t wayplay_port_fetch() {
  if (wayplay_select & 4) return 0x7C;
  return pad_player_fetch(wayplay_select);
}
void wayplay_port_a_store(uint32_t data, uint32_t mask) { pad_player_store(wayplay_select & 3, data, mask); }
void wayplay_port_b_store(uint32_t data, uint32_t mask) { wayplay_select = ((data >> 4) & (mask >> 4)) & 7; }

// Team Player: a nibble stream stepped by TH and TR changes while TH is low:
//   step 0: 0x3, 1: 0xF, 2-3: 0x0, 4-7: the four pad kinds, 8 on: the schedule's
//   nibbles (two per 3-button pad, three per 6-button pad); TL echoes TR.
void teamplayer_build_schedule(unsigned port) {
  teamplayer_record& tp = teamplayer_state[port & 1];
  unsigned n = 0;
  for (unsigned j = 0; j < 4; ++j) {
    const unsigned p = 4 * (port & 1) + j;
    tp.schedule[n++] = static_cast<uint8_t>(p << 4 | 0);
    tp.schedule[n++] = static_cast<uint8_t>(p << 4 | 4);
    if (controller_inputs.player_device[p] != PLAYER_PAD3) tp.schedule[n++] = static_cast<uint8_t>(p << 4 | 8);
  }
}

uint8_t teamplayer_player_fetch(unsigned port) {
  const teamplayer_record& tp = teamplayer_state[port & 1];
  const uint8_t h = (tp.latch >> 1) & LINE_TL;
  const unsigned step = tp.step;
  if (step == 0) return 0x3 | h;
  if (step == 1) return 0xF | h;
  if (step < 4) return h;
  if (step < 8) return static_cast<uint8_t>((controller_inputs.player_device[4 * (port & 1) + step - 4] & 1) | h);
  // Past the schedule the tap has nothing more to send: an idle nibble.
  if (step >= TEAMPLAYER_STEP_LIMIT) return 0xF | h;
  const uint8_t code = tp.schedule[step - 8];
  const unsigned word = controller_inputs.buttons[(code >> 4) & 7];
  return static_cast<uint8_t>((~(word >> (code & 15)) & 0xF) | h);
}

static void teamplayer_store(unsigned port, uint32_t data, uint32_t mask) {
  teamplayer_record& tp = teamplayer_state[port];
  const uint8_t latch = io_merge_latch(tp.latch, data, mask);
  if (latch & LINE_TH) tp.step = 0;
  else if (((latch ^ tp.latch) & (LINE_TH | LINE_TR)) && tp.step < TEAMPLAYER_STEP_LIMIT) ++tp.step;
  tp.latch = latch;
}

uint8_t teamplayer_port_a_fetch() { return teamplayer_player_fetch(0); }
uint8_t teamplayer_port_b_fetch() { return teamplayer_player_fetch(1); }
void teamplayer_port_a_store(uint32_t data, uint32_t mask) { teamplayer_store(0, data, mask); }
void teamplayer_port_b_store(uint32_t data, uint32_t mask) { teamplayer_store(1, data, mask); }

// Master Tap: the next of its four pads at every TH falling edge.
static void mastertap_store(unsigned port, uint32_t data, uint32_t mask) {
  mastertap_record& mt = mastertap_state[port];
  const uint8_t latch = io_merge_latch(mt.latch, data, mask);
  if ((mt.latch & LINE_TH) && !(latch & LINE_TH)) mt.index = (mt.index + 1) & 3;
  mt.latch = latch;
}

uint8_t mastertap_port_a_fetch() { return pad_player_fetch(mastertap_state[0].index & 3); }
uint8_t mastertap_port_b_fetch() { return pad_player_fetch(4 + (mastertap_state[1].index & 3)); }
void mastertap_port_a_store(uint32_t data, uint32_t mask) { mastertap_store(0, data, mask); }
void mastertap_port_b_store(uint32_t data, uint32_t mask) { mastertap_store(1, data, mask); }

// J-Cart: both pads in one word (second pad bits 13-8, first pad with its TH
// echo bits 6-0); bit 0 of a write is both pads' TH.
uint32_t jcart_pads_fetch(uint32_t) { return (pad_player_fetch(6) & 0x3Fu) << 8 | (pad_player_fetch(5) & 0x7Fu); }

void jcart_pads_store(uint32_t, uint32_t data) {
  const uint32_t th = (data & 1) << 6;
  pad_player_store(5, th, LINE_TH);
  pad_player_store(6, th, LINE_TH);
}
