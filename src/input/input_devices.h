#pragma once
// The emulated devices behind the controller ports: their protocol state and
// the port callbacks io_attach_devices installs. The state lives in small
// static records, reset by input_restart and never saved.
#include <array>
#include <cstdint>

#include "input/input.h"

struct pad_state_record {
  uint8_t latch;    // output levels last driven: bit 6 TH, bit 5 TR
  uint8_t step;     // 6-button phase 0, 2, 4, 6
  uint8_t timeout;  // lines since the last TH rising edge
};
struct mastertap_record {
  uint8_t latch;
  uint8_t index;  // pad 0-3
};
struct mouse_record {
  uint8_t latch;
  uint8_t step;  // 0-10
  uint8_t ack_pending;
  uint8_t player;  // slot of the mouse
};
struct sportspad_record {
  uint8_t latch;
  uint8_t step;
};
inline constexpr unsigned TEAMPLAYER_SCHEDULE = 12;
struct teamplayer_record {
  uint8_t latch;
  uint8_t step;
  uint8_t schedule[TEAMPLAYER_SCHEDULE];  // player << 4 | nibble shift (0, 4 or 8)
};
struct xe1ap_record {
  uint8_t latch;
  uint8_t counter;  // nibble slot << 2 | sub-step; groups of two slots
  uint8_t polls;    // reads since TH fell
};
struct activator_record {
  uint8_t latch;
  uint8_t step;  // 0 identification, 1-4 sensor nibbles
};

extern pad_state_record pad_record[8];
extern mastertap_record mastertap_state[2];
extern uint8_t wayplay_select;  // 0-7
extern uint8_t gun_latch;       // Justifiers' latch; the Light Phaser's hit toggle
extern uint8_t gun_player;      // the player gun_line_check serves (4 or 5)
extern mouse_record mouse_state;
extern uint8_t paddle_latch[2];
extern sportspad_record sportspad_state[2];
extern teamplayer_record teamplayer_state[2];
extern xe1ap_record xe1ap_state[2];
extern activator_record activator_state[2];

// The console's side of a device write: new latch from the old one.
constexpr uint8_t io_merge_latch(uint8_t old, uint32_t data, uint32_t mask) {
  return static_cast<uint8_t>((old & ~mask) | (data & mask));
}

uint8_t port_none_fetch();
void input_assign_devices();

// Pads and multitaps.
uint8_t pad_player_fetch(unsigned player);
void pad_player_store(unsigned player, uint32_t data, uint32_t mask);
uint8_t pad_port_a_fetch();
uint8_t pad_port_b_fetch();
void pad_port_a_store(uint32_t data, uint32_t mask);
void pad_port_b_store(uint32_t data, uint32_t mask);
uint8_t wayplay_port_fetch();
void wayplay_port_a_store(uint32_t data, uint32_t mask);
void wayplay_port_b_store(uint32_t data, uint32_t mask);
void teamplayer_build_schedule(unsigned port);
uint8_t teamplayer_player_fetch(unsigned port);
uint8_t teamplayer_port_a_fetch();
uint8_t teamplayer_port_b_fetch();
void teamplayer_port_a_store(uint32_t data, uint32_t mask);
void teamplayer_port_b_store(uint32_t data, uint32_t mask);
uint8_t mastertap_port_a_fetch();
uint8_t mastertap_port_b_fetch();
void mastertap_port_a_store(uint32_t data, uint32_t mask);
void mastertap_port_b_store(uint32_t data, uint32_t mask);

// Light guns.
inline constexpr unsigned GUN_HCOUNT_H32 = 171;
inline constexpr unsigned GUN_HCOUNT_H40 = 210;
// H counter of each pixel pair of a 256- / 320-pixel line.
extern const std::array<uint8_t, GUN_HCOUNT_H32> gun_hcount_h32;
extern const std::array<uint8_t, GUN_HCOUNT_H40> gun_hcount_h40;
void gun_line_check(unsigned player);
uint8_t menacer_port_fetch();
uint8_t justifier_port_fetch();
void justifier_port_store(uint32_t data, uint32_t mask);
uint8_t phaser_player_fetch(unsigned player);
uint8_t phaser_port_a_fetch();
uint8_t phaser_port_b_fetch();

// Mouse, paddle, sports pad, XE-1AP and Activator.
uint8_t mouse_port_fetch();
void mouse_port_store(uint32_t data, uint32_t mask);
uint8_t paddle_port_a_fetch();
uint8_t paddle_port_b_fetch();
void paddle_port_a_store(uint32_t data, uint32_t mask);
void paddle_port_b_store(uint32_t data, uint32_t mask);
uint8_t sportspad_player_fetch(unsigned player);
uint8_t sportspad_port_a_fetch();
uint8_t sportspad_port_b_fetch();
void sportspad_port_a_store(uint32_t data, uint32_t mask);
void sportspad_port_b_store(uint32_t data, uint32_t mask);
uint8_t xe1ap_player_fetch(unsigned port);
void xe1ap_player_store(unsigned port, uint32_t data, uint32_t mask);
uint8_t xe1ap_port_a_fetch();
uint8_t xe1ap_port_b_fetch();
void xe1ap_port_a_store(uint32_t data, uint32_t mask);
void xe1ap_port_b_store(uint32_t data, uint32_t mask);
uint8_t activator_player_fetch(unsigned port);
void activator_player_store(unsigned port, uint32_t data, uint32_t mask);
uint8_t activator_port_a_fetch();
uint8_t activator_port_b_fetch();
void activator_port_a_store(uint32_t data, uint32_t mask);
void activator_port_b_store(uint32_t data, uint32_t mask);
