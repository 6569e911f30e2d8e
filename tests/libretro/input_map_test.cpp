// The host's controllers into the input record: which host port each player
// reads, the button and axis mapping of every device kind, the light-gun
// crosshair and the Pico's pages.
#include <map>
#include <tuple>

#include "console/bus68k.h"
#include "input/input_fixture.h"
#include "libretro/host.h"

namespace {

using key = std::tuple<unsigned, unsigned, unsigned, unsigned>;  // port, device, index, id
// What the pretend host reports, by port, device, index and id. Entries stay until clear(), so
// later polls in a test still see earlier presses.
std::map<key, int16_t> host_state;
int polls = 0;

void fake_poll() { ++polls; }
// Uses find() so that a query adds no entry. Anything not set reads as 0, meaning released or
// centred.
int16_t fake_query(unsigned port, unsigned device, unsigned index, unsigned id) {
  auto it = host_state.find({port, device, index, id});
  return it == host_state.end() ? 0 : it->second;
}

// Replaces the core's global host callbacks with the fakes for one test and puts them back
// afterwards. The Pico page is a global as well and would otherwise leak from one test into the
// next.
class HostInput : public input_test::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The old pointers must be saved before the fakes overwrite them below.
    saved_poll = host_input_poll;
    saved_query = host_input_query;
    saved_page = pico_page;
    host_input_poll = fake_poll;
    host_input_query = fake_query;
    // The map and the counter are shared by the whole file, so each test starts by emptying them.
    host_state.clear();
    polls = 0;
  }
  void TearDown() override {
    // Restores in the reverse order of SetUp, with the base fixture last.
    host_input_poll = saved_poll;
    host_input_query = saved_query;
    pico_page = saved_page;
    Fixture::TearDown();
  }
  // The index comes last here, for its default of 0, but sits before the id in the key.
  static void set(unsigned port, unsigned device, unsigned id, int16_t v, unsigned index = 0) {
    host_state[{port, device, index, id}] = v;
  }

 private:
  lr::input_poll_fn saved_poll;
  lr::input_state_fn saved_query;
  uint8_t saved_page;
};

TEST_F(HostInput, PadsReadTheirOwnHostPortsAndButtons) {
  // Kind 0 is the three-button pad and kind 1 the six-button pad. Player 0 is on port A and player
  // 4 on port B.
  user_settings.pad_kind[0] = 0;
  user_settings.pad_kind[4] = 1;
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  for (unsigned id = 0; id < 16; ++id) {
    set(0, lr::DEVICE_JOYPAD, id, 1);
    set(1, lr::DEVICE_JOYPAD, id, 1);
  }
  host_poll_input();
  // One call polls the host once, however many players are read.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(controller_inputs.buttons[0], 0x0FF);  // the 3-button pad ignores SELECT, L, R and X
  // With every id pressed, the six-button pad fills 12 bits and the three-button pad just the low
  // 8.
  EXPECT_EQ(controller_inputs.buttons[4], 0xFFF);
  // Host port 1 was pressed too, but it belongs to player 4: player 1 has no device here.
  EXPECT_EQ(controller_inputs.buttons[1], 0);
  // Expected bits for one host button on each pad kind; 0 means that pad ignores it.
  const struct {
    unsigned id;
    uint16_t six, three, two;
  } rows[] = {
      {lr::JOYPAD_L, PAD_X, 0, 0},
      {lr::JOYPAD_X, PAD_Y, 0, 0},
      {lr::JOYPAD_R, PAD_Z, 0, 0},
      {lr::JOYPAD_SELECT, PAD_MODE, 0, 0},
      {lr::JOYPAD_Y, PAD_A, PAD_A, 0},
      {lr::JOYPAD_B, PAD_B, PAD_B, PAD_B},
      {lr::JOYPAD_A, PAD_C, PAD_C, PAD_C},
      {lr::JOYPAD_START, PAD_START, PAD_START, PAD_START},
      {lr::JOYPAD_UP, PAD_UP, PAD_UP, PAD_UP},
      {lr::JOYPAD_RIGHT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT},
      {lr::JOYPAD_L2, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    // Leaves a single button down, so a wrong mapping can't hide behind another press.
    host_state.clear();
    set(0, lr::DEVICE_JOYPAD, r.id, 1);
    for (uint8_t kind : {uint8_t(1), uint8_t(0), uint8_t(2)}) {
      // Written straight into the input record, which switches the pad kind without setting the
      // ports up again.
      controller_inputs.player_device[0] = kind;
      host_poll_input();
      EXPECT_EQ(controller_inputs.buttons[0], kind == 1 ? r.six : kind == 0 ? r.three : r.two);
    }
  }
}

TEST_F(HostInput, HostPortsSkipPlayersWithoutDevices) {
  md(PORT_ACTIVATOR, PORT_GAMEPAD);
  // A stale value, to show that the poll clears players who take no host input.
  controller_inputs.buttons[0] = 0x55;
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_B, 1);
  set(1, lr::DEVICE_JOYPAD, lr::JOYPAD_A, 1);
  host_poll_input();
  EXPECT_EQ(controller_inputs.buttons[0], 0);      // the Activator takes no host input
  // Port 0 holds B and port 1 holds A. Had the Activator used up a host port, player 4 would read
  // A.
  EXPECT_EQ(controller_inputs.buttons[4], PAD_B);  // player 4 is the first with a host port
  // Four Team Player pads, then port B's pad on host port 4.
  md(PORT_TEAM_PLAYER, PORT_GAMEPAD);
  host_state.clear();
  set(3, lr::DEVICE_JOYPAD, lr::JOYPAD_UP, 1);
  set(4, lr::DEVICE_JOYPAD, lr::JOYPAD_DOWN, 1);
  host_poll_input();
  // Players 0 to 3 take host ports 0 to 3, which pushes port B's pad to host port 4.
  EXPECT_EQ(controller_inputs.buttons[3], PAD_UP);
  EXPECT_EQ(controller_inputs.buttons[4], PAD_DOWN);
}

TEST_F(HostInput, MouseMovementClampedAndTurned) {
  md(PORT_MOUSE, PORT_GAMEPAD);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_X, 300);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_Y, 20);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_LEFT, 1);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_MIDDLE, 1);
  host_poll_input();
  // 300 is clamped to the mouse's limit of 255.
  EXPECT_EQ(controller_inputs.axes[0][0], 255);
  EXPECT_EQ(controller_inputs.axes[0][1], -20);  // the host's Y grows downwards
  EXPECT_EQ(controller_inputs.buttons[0], PAD_B | PAD_START);
  // With the option on, Y keeps the host's sign: -32768 ends at -255, where turning it would give
  // +255.
  user_settings.mouse_y_invert = 1;
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_X, -32768);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_Y, -32768);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_WHEELDOWN, 1);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_RIGHT, 1);
  host_poll_input();
  EXPECT_EQ(controller_inputs.axes[0][0], -255);
  EXPECT_EQ(controller_inputs.axes[0][1], -255);
  // The left and middle buttons are still held from the first poll; the right button and the wheel
  // add C and A.
  EXPECT_EQ(controller_inputs.buttons[0], PAD_B | PAD_C | PAD_A | PAD_START);
}

TEST_F(HostInput, LightGunSpansThePictureAndDrawsItsCrosshair) {
  // The two Justifiers are players 4 and 5, and they read host ports 1 and 2.
  md(PORT_GAMEPAD, PORT_JUSTIFIERS);
  frame_surface.view_w = 256;
  frame_surface.view_h = 224;
  // Pointer positions and the picture coordinates expected for them. -0x8000 lands on 0 like
  // -0x7FFF, the centre lands on half the size, and the far end gives 256, the full width rather
  // than the last column.
  const struct {
    int16_t px, py;
    int x, y;
  } rows[] = {{-0x7FFF, -0x7FFF, 0, 0}, {-0x8000, -0x8000, 0, 0}, {0x7FFF, 0x7FFF, 256, 224}, {0, 0, 128, 112}};
  for (const auto& r : rows) {
    set(2, lr::DEVICE_POINTER, lr::POINTER_X, r.px);
    set(2, lr::DEVICE_POINTER, lr::POINTER_Y, r.py);
    host_poll_input();
    EXPECT_EQ(controller_inputs.axes[5][0], r.x) << r.px;
    EXPECT_EQ(controller_inputs.axes[5][1], r.y) << r.py;
  }
  set(1, lr::DEVICE_LIGHTGUN, lr::LIGHTGUN_TRIGGER, 1);
  set(1, lr::DEVICE_LIGHTGUN, lr::LIGHTGUN_START, 1);
  set(2, lr::DEVICE_LIGHTGUN, lr::LIGHTGUN_TURBO, 1);
  set(2, lr::DEVICE_LIGHTGUN, lr::LIGHTGUN_PAUSE, 1);
  host_poll_input();
  // Trigger and start give A and START on the first gun; turbo and pause give B and C on the
  // second.
  EXPECT_EQ(controller_inputs.buttons[4], PAD_A | PAD_START);
  EXPECT_EQ(controller_inputs.buttons[5], PAD_B | PAD_C);

  // The crosshair of player 5 (odd: red) at the picture's top-left corner:
  // only the pixels inside the frame buffer are drawn.
  user_settings.gun_crosshair = 1;
  frame_surface.view_x = 0;
  frame_surface.view_y = 0;
  // Fills eight rows with a colour the crosshair doesn't use, so untouched pixels can be told
  // apart. The arms reach three rows down.
  std::fill(frame_pixels, frame_pixels + FRAME_WIDTH * 8, uint16_t(0x1234));
  set(2, lr::DEVICE_POINTER, lr::POINTER_X, -0x8000);
  set(2, lr::DEVICE_POINTER, lr::POINTER_Y, -0x8000);
  set(1, lr::DEVICE_POINTER, lr::POINTER_X, -0x8000);
  set(1, lr::DEVICE_POINTER, lr::POINTER_Y, -0x8000);
  host_poll_input();
  // The cross alternates white and colour from its centre out to distance 3, so the fourth pixel
  // keeps the background. 0xF800 is pure red in RGB565.
  EXPECT_EQ(frame_pixels[0], 0xFFFF);
  // Both guns aim at this corner; the red arm shows that player 5's cross is the one left on top.
  EXPECT_EQ(frame_pixels[1], 0xF800);
  EXPECT_EQ(frame_pixels[2], 0xFFFF);
  EXPECT_EQ(frame_pixels[3], 0xF800);
  EXPECT_EQ(frame_pixels[4], 0x1234);
  EXPECT_EQ(frame_pixels[FRAME_WIDTH], 0xF800);
  EXPECT_EQ(frame_pixels[2 * FRAME_WIDTH], 0xFFFF);
  EXPECT_EQ(frame_pixels[3 * FRAME_WIDTH], 0xF800);
  // A diagonal neighbour stays untouched: the shape is two lines, not a block.
  EXPECT_EQ(frame_pixels[FRAME_WIDTH + 1], 0x1234);
  // Player 4 (even: blue) in the middle, with the border offset.
  frame_surface.view_x = 14;
  frame_surface.view_y = 8;
  set(1, lr::DEVICE_POINTER, lr::POINTER_X, 0);
  set(1, lr::DEVICE_POINTER, lr::POINTER_Y, 0);
  host_poll_input();
  // Row and column are the border offset plus the picture position, (8 + 112) and (14 + 128), with
  // FRAME_WIDTH pixels to a row.
  const int centre = (8 + 112) * FRAME_WIDTH + 14 + 128;
  EXPECT_EQ(frame_pixels[centre], 0xFFFF);
  // 0x001F is pure blue in RGB565.
  EXPECT_EQ(frame_pixels[centre - 1], 0x001F);
  EXPECT_EQ(frame_pixels[centre + 3 * FRAME_WIDTH], 0x001F);
  EXPECT_EQ(frame_pixels[centre - 2 * FRAME_WIDTH], 0xFFFF);
}

TEST_F(HostInput, AnalogDevices) {
  machine(MODEL_SMS, PORT_PADDLE, PORT_SPORTS_PAD);
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_X, -0x8000, lr::ANALOG_INDEX_LEFT);
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_B, 1);
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_A, 1);  // not a paddle button
  set(1, lr::DEVICE_ANALOG, lr::ANALOG_X, 0x7FFF, lr::ANALOG_INDEX_LEFT);
  set(1, lr::DEVICE_ANALOG, lr::ANALOG_Y, 0, lr::ANALOG_INDEX_LEFT);
  set(1, lr::DEVICE_JOYPAD, lr::JOYPAD_A, 1);
  set(1, lr::DEVICE_JOYPAD, lr::JOYPAD_START, 1);
  host_poll_input();
  // The stick range maps to one byte as (value + 0x8000) >> 8: -0x8000 gives 0, 0 gives 128 and
  // 0x7FFF gives 255.
  EXPECT_EQ(controller_inputs.axes[0][0], 0);
  EXPECT_EQ(controller_inputs.buttons[0], PAD_B);
  EXPECT_EQ(controller_inputs.axes[4][0], 255);
  EXPECT_EQ(controller_inputs.axes[4][1], 128);
  EXPECT_EQ(controller_inputs.buttons[4], PAD_C | PAD_START);

  // XE-1AP: the left stick, the throttle from the right stick into the next slot.
  md(PORT_XE1AP, PORT_GAMEPAD);
  // Drops the paddle and sports pad input, which the new devices would otherwise read from the
  // same host ports.
  host_state.clear();
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_X, 0x1000, lr::ANALOG_INDEX_LEFT);
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_Y, -0x1000, lr::ANALOG_INDEX_LEFT);
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_X, 100, lr::ANALOG_INDEX_RIGHT);
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_Y, -0x4000, lr::ANALOG_INDEX_RIGHT);
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_Y, 1);
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_L2, 1);
  set(1, lr::DEVICE_JOYPAD, lr::JOYPAD_B, 1);  // port B's pad: host port 1
  host_poll_input();
  // (0x1000 + 0x8000) >> 8 is 0x90, and -0x1000 gives 0x70 on the other axis.
  EXPECT_EQ(controller_inputs.axes[0][0], 0x90);
  EXPECT_EQ(controller_inputs.axes[0][1], 0x70);
  // The right stick's larger deflection drives the throttle: 0x4000 on Y beats 100 on X and gives
  // 0xBF.
  EXPECT_EQ(controller_inputs.axes[1][0], (0x7FFF + 0x4000) >> 8);  // |Y| wins: the throttle from Y
  EXPECT_EQ(controller_inputs.buttons[0], 0x810);
  EXPECT_EQ(controller_inputs.buttons[4], PAD_B);
  set(0, lr::DEVICE_ANALOG, lr::ANALOG_X, -0x5000, lr::ANALOG_INDEX_RIGHT);
  host_poll_input();
  // Now X is larger, 0x5000 against 0x4000, so it takes over and gives 0x30.
  EXPECT_EQ(controller_inputs.axes[1][0], (0x8000 - 0x5000) >> 8);
}

TEST_F(HostInput, PicoPenAndPages) {
  machine(MODEL_PICO, PORT_GAMEPAD, PORT_GAMEPAD);
  pico_page = 0;
  set(0, lr::DEVICE_POINTER, lr::POINTER_X, 0x7FFF);
  set(0, lr::DEVICE_POINTER, lr::POINTER_Y, -0x8000);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_LEFT, 1);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_WHEELUP, 1);
  set(0, lr::DEVICE_JOYPAD, lr::JOYPAD_LEFT, 1);
  set(1, lr::DEVICE_JOYPAD, lr::JOYPAD_B, 1);
  host_poll_input();
  // The pen uses its own coordinates: the right edge of the pointer range is 380 and the top is
  // 508.
  EXPECT_EQ(controller_inputs.axes[0][0], 380);
  EXPECT_EQ(controller_inputs.axes[0][1], 508);
  EXPECT_EQ(controller_inputs.buttons[0], PAD_START | PAD_LEFT);
  EXPECT_EQ(pico_page, 7);  // wrapped from 0
  host_state.clear();
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_WHEELDOWN, 1);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_RIGHT, 1);
  host_poll_input();
  // Pages run from 0 to 7 and wrap both ways: wheel up went from 0 to 7, and wheel down comes
  // back.
  EXPECT_EQ(pico_page, 0);
  EXPECT_EQ(controller_inputs.buttons[0], PAD_B);
  // The cleared pointer reads 0, the middle of its range, so the pen sits 125 below the top, at
  // 633.
  EXPECT_EQ(controller_inputs.axes[0][1], 508 + 251 / 2);
  EXPECT_EQ(controller_inputs.buttons[4], 0);  // nobody else on the Pico
}

TEST_F(HostInput, GraphicBoardPen) {
  // Set before machine(), whose set-up is checked next.
  cart16.features = feature_graphic_board;
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD);
  // Nothing has been polled yet, so these three values come from the set-up itself.
  EXPECT_EQ(controller_inputs.axes[0][0], 0x80);
  EXPECT_EQ(tablet_state.axis, 1);
  EXPECT_EQ(tablet_state.busy, 1);
  set(0, lr::DEVICE_POINTER, lr::POINTER_X, 0x7FFF);
  set(0, lr::DEVICE_POINTER, lr::POINTER_Y, -0x8000);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_LEFT, 1);
  set(0, lr::DEVICE_MOUSE, lr::MOUSE_MIDDLE, 1);
  host_poll_input();
  // The tablet has its own range: the right edge is 250 and the top is 0.
  EXPECT_EQ(controller_inputs.axes[0][0], 250);
  EXPECT_EQ(controller_inputs.axes[0][1], 0);
  EXPECT_EQ(controller_inputs.buttons[0], PAD_B | PAD_START);
}

}  // namespace
