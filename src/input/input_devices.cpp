// The input record, the players behind the two port types, the port
// callbacks, the reset of every device and the per-line work.
#include "input/input_devices.h"

#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "console/settings.h"

constinit controller_inputs_record controller_inputs = {};
constinit tablet_record tablet_state = {};

constinit pad_state_record pad_record[8] = {};
constinit mastertap_record mastertap_state[2] = {};
constinit uint8_t wayplay_select = 0;
constinit uint8_t gun_latch = 0;
constinit uint8_t gun_player = 4;
// One record serves both ports. If each has a mouse, input_restart leaves the slot of port B's
// here, as it visits the players in ascending order.
constinit mouse_record mouse_state = {};
constinit uint8_t paddle_latch[2] = {};
constinit sportspad_record sportspad_state[2] = {};
constinit teamplayer_record teamplayer_state[2] = {};
constinit xe1ap_record xe1ap_state[2] = {};
constinit activator_record activator_state[2] = {};

// All seven lines high: with active-low levels, nothing is pressed.
uint8_t port_none_fetch() { return 0x7F; }

constinit io_port_pair io_port[3] = {
    {empty_handler, port_none_fetch}, {empty_handler, port_none_fetch}, {empty_handler, port_none_fetch}};

namespace {

// One more than the highest port type, PORT_WAYPLAY. The tables below are indexed by type, so a
// new type needs an entry in each of them.
constexpr unsigned PORT_TYPES = 13;
constexpr unsigned PLAYERS = 8;
constexpr unsigned SIX_BUTTON_IO_BIT = 1u << 1;  // header I/O field lists '6'
constexpr int TIMEOUT_LINES = 25;                // a 6-button phase is kept this many lines and one more

// Callback pairs by port type; the gamepad's write is dropped for a 2-button pad.
constexpr io_port_pair port_a_pairs[PORT_TYPES] = {
    {empty_handler, port_none_fetch},                    // none
    {pad_port_a_store, pad_port_a_fetch},                // gamepad
    {mouse_port_store, mouse_port_fetch},                // mouse
    {empty_handler, port_none_fetch},                    // Menacer: port B only
    {empty_handler, port_none_fetch},                    // Justifiers: port B only
    {xe1ap_port_a_store, xe1ap_port_a_fetch},            // XE-1AP
    {activator_port_a_store, activator_port_a_fetch},    // Activator
    {empty_handler, phaser_port_a_fetch},                // Light Phaser
    {paddle_port_a_store, paddle_port_a_fetch},          // paddle
    {sportspad_port_a_store, sportspad_port_a_fetch},    // sports pad
    {mastertap_port_a_store, mastertap_port_a_fetch},    // Master Tap
    {teamplayer_port_a_store, teamplayer_port_a_fetch},  // Team Player
    {wayplay_port_a_store, wayplay_port_fetch},          // 4-Way Play
};
// Same order as port A's table. The 4-Way Play is read through port A alone, so its entry here
// takes writes but reads as an empty port.
constexpr io_port_pair port_b_pairs[PORT_TYPES] = {
    {empty_handler, port_none_fetch},
    {pad_port_b_store, pad_port_b_fetch},
    {mouse_port_store, mouse_port_fetch},
    {empty_handler, menacer_port_fetch},
    {justifier_port_store, justifier_port_fetch},
    {xe1ap_port_b_store, xe1ap_port_b_fetch},
    {activator_port_b_store, activator_port_b_fetch},
    {empty_handler, phaser_port_b_fetch},
    {paddle_port_b_store, paddle_port_b_fetch},
    {sportspad_port_b_store, sportspad_port_b_fetch},
    {mastertap_port_b_store, mastertap_port_b_fetch},
    {teamplayer_port_b_store, teamplayer_port_b_fetch},
    {wayplay_port_b_store, port_none_fetch},
};

// Values past the last type become PORT_NONE, which keeps every table lookup by type in bounds.
uint8_t port_type(unsigned port) {
  const uint8_t t = controller_inputs.port_device[port];
  return t < PORT_TYPES ? t : PORT_NONE;
}

// The single-device kinds by port type; 255 where the type assigns otherwise or nothing.
constexpr uint8_t single_kind[PORT_TYPES] = {
    PLAYER_NONE,     PLAYER_NONE,   PLAYER_MOUSE,      PLAYER_LIGHTGUN, PLAYER_NONE, PLAYER_XE1AP, PLAYER_ACTIVATOR,
    PLAYER_LIGHTGUN, PLAYER_PADDLE, PLAYER_SPORTS_PAD, PLAYER_NONE,     PLAYER_NONE, PLAYER_NONE};

}  // namespace

// Rebuilds the player slots from the port types, the cartridge features and the user's pad
// settings. input_restart resets devices by the kinds stored here, so it has to run after this.
void input_assign_devices() {
  controller_inputs_record& in = controller_inputs;
  // Clearing first matters for the early returns below: they fill slot 0 and leave the other seven
  // empty.
  for (unsigned i = 0; i < PLAYERS; ++i) {
    in.player_device[i] = PLAYER_NONE;
    in.buttons[i] = 0;
  }
  if (machine_model == MODEL_PICO) {
    in.player_device[0] = PLAYER_PICO;
    return;
  }
  if (cart16.features & feature_graphic_board) {
    in.player_device[0] = PLAYER_GRAPHIC_BOARD;
    return;
  }
  // Machines without the Mega Drive VDP get 2-button pads; on the others the game header chooses
  // between 6 and 3 buttons.
  uint8_t automatic = PLAYER_PAD2;
  if (model_has_md_vdp(detected_model))
    automatic = (game_header.io_support_mask & SIX_BUTTON_IO_BIT) ? PLAYER_PAD6 : PLAYER_PAD3;
  auto pad_kind = [automatic](unsigned slot) {
    // Settings 0 to 2 equal the PLAYER_PAD3, PLAYER_PAD6 and PLAYER_PAD2 values and are used
    // directly; 3 or more means automatic.
    const uint8_t k = user_settings.pad_kind[slot];
    return k < PAD_KIND_AUTO ? k : automatic;
  };

  unsigned assigned = 0;
  auto assign = [&](unsigned player, uint8_t kind) {
    in.player_device[player] = kind;
    ++assigned;
  };
  for (unsigned port = 0; port < 2; ++port) {
    // Port A owns players 0-3 and port B players 4-7.
    const unsigned first = 4 * port;
    const uint8_t type = port_type(port);
    if (port == 0 && type == PORT_MENACER) continue;  // the guns of port B only
    switch (type) {
      case PORT_GAMEPAD: assign(first, pad_kind(first)); break;
      case PORT_JUSTIFIERS:
        if (port == 1) {
          assign(4, PLAYER_LIGHTGUN);
          assign(5, PLAYER_LIGHTGUN);
        }
        break;
      case PORT_MASTER_TAP:
        for (unsigned i = 0; i < 4; ++i) assign(first + i, PLAYER_PAD2);
        break;
      case PORT_TEAM_PLAYER:
        // The mask leaves only 3- and 6-button pads: a 2-button kind (2) becomes 0, PLAYER_PAD3,
        // while 1 stays PLAYER_PAD6.
        for (unsigned i = 0; i < 4; ++i) assign(first + i, pad_kind(first + i) & 1);
        teamplayer_build_schedule(port);
        break;
      case PORT_WAYPLAY:
        // All four pads belong to port A's half, so port B adds no players.
        if (port == 0)
          for (unsigned i = 0; i < 4; ++i) assign(i, pad_kind(i) & 1);
        break;
      default:
        if (single_kind[type] != PLAYER_NONE) assign(first, single_kind[type]);
        break;
    }
  }
  // Two four-player adapters bring the count to 8, and the J-Cart pads are then left out.
  if (cart16.features & feature_jcart)
    for (unsigned player : {5u, 6u})
      if (assigned < PLAYERS) assign(player, pad_kind(player) & 1);
}

void io_attach_devices() {
  // The kinds must be settled first, since the 2-button test below reads them.
  input_assign_devices();
  io_port[0] = port_a_pairs[port_type(0)];
  io_port[1] = port_b_pairs[port_type(1)];
  io_port[2] = {empty_handler, port_none_fetch};
  const uint8_t* kind = controller_inputs.player_device;
  if (port_type(0) == PORT_GAMEPAD && kind[0] == PLAYER_PAD2) io_port[0].write = empty_handler;
  if (port_type(1) == PORT_GAMEPAD && kind[4] == PLAYER_PAD2) io_port[1].write = empty_handler;
}

// Works by player kind rather than port type, so the slots must already be assigned. Devices kept
// per port use index p: players 0-3 give 0, players 4-7 give 1.
void input_restart() {
  controller_inputs_record& in = controller_inputs;
  for (unsigned i = 0; i < PLAYERS; ++i) {
    const unsigned p = i >> 2;
    int16_t* axes = in.axes[i];
    switch (in.player_device[i]) {
      case PLAYER_PAD3:
      case PLAYER_PAD6:
      case PLAYER_PAD2:
        mastertap_state[p] = {0, 0};
        pad_record[i] = {LINE_TH, 0, 0};
        wayplay_select = 0;
        break;
      case PLAYER_MOUSE:
        axes[0] = axes[1] = 0;
        mouse_state = {LINE_TH | LINE_TR, 0, 0, static_cast<uint8_t>(i)};
        break;
      case PLAYER_LIGHTGUN:
        // The aim starts at the centre of the view: a width of 320 gives x = 160.
        axes[0] = static_cast<int16_t>(frame_surface.view_w / 2);
        axes[1] = static_cast<int16_t>(frame_surface.view_h / 2);
        gun_latch = LINE_TH;
        gun_player = 4;
        break;
      case PLAYER_PADDLE:
        axes[0] = 0x80;
        paddle_latch[p] = LINE_TH;
        break;
      case PLAYER_SPORTS_PAD:
        axes[0] = axes[1] = 0x80;
        sportspad_state[p] = {LINE_TH, 0};
        break;
      case PLAYER_GRAPHIC_BOARD:
        in.axes[0][0] = in.axes[0][1] = 0x80;
        tablet_state = {1, 1};
        break;
      case PLAYER_XE1AP:
        axes[0] = axes[1] = 0x80;
        // The throttle borrows the x axis of the next slot. That slot's own turn comes later in
        // the loop, but an empty or pad slot leaves its axes alone.
        if (i + 1 < PLAYERS) in.axes[i + 1][0] = 0x80;  // the throttle
        xe1ap_state[p] = {LINE_TH, 0, 0};
        break;
      case PLAYER_ACTIVATOR: activator_state[p] = {LINE_TH, 0}; break;
      default: break;  // Pico pen, none
    }
  }
  // A Team Player's slots hold pad kinds, so the switch above never sees the adapter itself. Only
  // latch and step are reset; the schedule built at assignment must survive.
  for (unsigned port = 0; port < 2; ++port)
    if (port_type(port) == PORT_TEAM_PLAYER) {
      teamplayer_state[port].latch = LINE_TH | LINE_TR;
      teamplayer_state[port].step = 0;
    }
}

void input_update_line() {
  for (unsigned i = 0; i < PLAYERS; ++i) {
    switch (controller_inputs.player_device[i]) {
      case PLAYER_PAD6: {
        pad_state_record& pad = pad_record[i];
        // t is the count before the increment. Starting from 0, the first 26 calls see 0 to 25 and
        // keep the phase; the 27th sees 26 and clears both fields, long before the byte could
        // wrap.
        const int t = pad.timeout++;
        if (t > TIMEOUT_LINES) pad.step = pad.timeout = 0;
        break;
      }
      // With Justifiers, slots 4 and 5 both get here on each line.
      case PLAYER_LIGHTGUN: gun_line_check(i); break;
      default: break;
    }
  }
}
