// The host's controller choice: port types, pad kinds and the choice kept for the loader.
#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/cart16.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "input/input.h"
#include "input/input_devices.h"
#include "libretro/settings.h"

// Declared by hand, and extern "C" names carry no parameter types, so a changed signature would
// still link; keep the two in step.
extern "C" void retro_set_controller_port_device(unsigned port, unsigned device);

// The settings, inputs and machine values the choices change, put back
// after each test.
class ControllerChoice : public ::testing::Test {
 protected:
  // A test that changes a further global has to add it here and in TearDown, or the change reaches
  // the tests that follow in the same process.
  void SetUp() override {
    settings = user_settings;
    inputs = controller_inputs;
    ports[0] = saved_port_device[0];
    ports[1] = saved_port_device[1];
    model = machine_model;
    detected = detected_model;
    header = game_header;
    features = cart16.features;
  }
  void TearDown() override {
    user_settings = settings;
    controller_inputs = inputs;
    saved_port_device[0] = ports[0];
    saved_port_device[1] = ports[1];
    machine_model = model;
    detected_model = detected;
    game_header = header;
    cart16.features = features;
    // The handlers in io_port are not among the saved copies, so the devices are attached again
    // instead, and last, once the model and the inputs are back.
    io_attach_devices();
  }
  user_settings_record settings{};
  controller_inputs_record inputs{};
  int32_t ports[2]{};
  uint8_t model{}, detected{}, features{};
  game_header_record header{};
};

TEST_F(ControllerChoice, PortTypesAndPadKinds) {
  struct {
    unsigned port, device;
    uint8_t port_a, port_b;
    // Entries 0 to 3 belong to port 0 and 4 to 7 to port 1; 3 is what the defaults leave. Device
    // 0x201 on port 1 puts 1 in entry 4, while 0x401, even when chosen on port 1, takes both ports
    // and fills entries 0 to 3.
    uint8_t kinds[8];
  } rows[] = {
      {0, 0x000, PORT_NONE, PORT_GAMEPAD, {3, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x002, PORT_GAMEPAD, PORT_MOUSE, {3, 3, 3, 3, 3, 3, 3, 3}},
      {0, 0x101, PORT_GAMEPAD, PORT_GAMEPAD, {0, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x201, PORT_GAMEPAD, PORT_GAMEPAD, {3, 3, 3, 3, 1, 3, 3, 3}},
      {0, 0x301, PORT_GAMEPAD, PORT_GAMEPAD, {2, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x401, PORT_WAYPLAY, PORT_WAYPLAY, {0, 0, 0, 0, 3, 3, 3, 3}},
      {0, 0x501, PORT_WAYPLAY, PORT_WAYPLAY, {1, 1, 1, 1, 3, 3, 3, 3}},
      {1, 0x601, PORT_GAMEPAD, PORT_TEAM_PLAYER, {3, 3, 3, 3, 0, 0, 0, 0}},
      {0, 0x701, PORT_TEAM_PLAYER, PORT_GAMEPAD, {1, 1, 1, 1, 3, 3, 3, 3}},
      {1, 0x801, PORT_GAMEPAD, PORT_MASTER_TAP, {3, 3, 3, 3, 2, 2, 2, 2}},
      {0, 0x104, PORT_LIGHT_PHASER, PORT_GAMEPAD, {3, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x105, PORT_GAMEPAD, PORT_PADDLE, {3, 3, 3, 3, 3, 3, 3, 3}},
      {0, 0x205, PORT_SPORTS_PAD, PORT_GAMEPAD, {3, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x305, PORT_GAMEPAD, PORT_XE1AP, {3, 3, 3, 3, 3, 3, 3, 3}},
      {0, 0x204, PORT_GAMEPAD, PORT_MENACER, {3, 3, 3, 3, 3, 3, 3, 3}},  // always port B
      {0, 0x304, PORT_GAMEPAD, PORT_JUSTIFIERS, {3, 3, 3, 3, 3, 3, 3, 3}},
      {0, 0x001, PORT_GAMEPAD, PORT_GAMEPAD, {3, 3, 3, 3, 3, 3, 3, 3}},
      {1, 0x999, PORT_GAMEPAD, PORT_GAMEPAD, {3, 3, 3, 3, 3, 3, 3, 3}},  // unknown: automatic pad
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "port " << r.port << " device 0x" << std::hex << r.device);
    // Both ports are checked, so each row must start from the defaults; otherwise the PORT_NONE
    // the first row puts in port 0 would still be there for the second, which expects a gamepad.
    host_default_settings();
    retro_set_controller_port_device(r.port, r.device);
    EXPECT_EQ(controller_inputs.port_device[0], r.port_a);
    EXPECT_EQ(controller_inputs.port_device[1], r.port_b);
    EXPECT_EQ(std::memcmp(user_settings.pad_kind, r.kinds, 8), 0);
    // Both entries have to match, not just the named port's: 0x204 on port 0 leaves the gamepad in
    // entry 0 and puts PORT_MENACER in entry 1.
    EXPECT_EQ(saved_port_device[0], r.port_a);
    EXPECT_EQ(saved_port_device[1], r.port_b);
  }
  // Ports above 1 change nothing.
  host_default_settings();
  // The port types compared above are uint8_t values, so none equals -1 and a store into entry 0
  // by the ignored call would show.
  saved_port_device[0] = saved_port_device[1] = -1;
  retro_set_controller_port_device(2, 0x000);
  EXPECT_EQ(controller_inputs.port_device[0], PORT_GAMEPAD);
  EXPECT_EQ(saved_port_device[0], -1);
}

// Every choice of the host's tables reaches its device on a Mega Drive: the
// players it assigns and what its port answers.
TEST_F(ControllerChoice, EachChoiceReachesItsDevice) {
  machine_model = detected_model = MODEL_MD;
  game_header.io_support_mask = 0;
  cart16.features = 0;
  constexpr uint8_t N = PLAYER_NONE;
  struct {
    unsigned port, device;
    // Slots 0 to 3 are port 0's players and 4 to 7 port 1's. Device 0x501 on port 1 fills slots 0
    // to 3 with 1, replacing the pad already in slot 0, and leaves 4 to 7 at N.
    uint8_t players[8];
    uint8_t (*port_b_read)();
  } rows[] = {
      {1, 0x001, {0, N, N, N, 0, N, N, N}, pad_port_b_fetch},
      {1, 0x000, {0, N, N, N, N, N, N, N}, port_none_fetch},
      {1, 0x101, {0, N, N, N, 0, N, N, N}, pad_port_b_fetch},
      {1, 0x201, {0, N, N, N, 1, N, N, N}, pad_port_b_fetch},
      {1, 0x301, {0, N, N, N, 2, N, N, N}, pad_port_b_fetch},
      {0, 0x401, {0, 0, 0, 0, N, N, N, N}, port_none_fetch},
      {1, 0x501, {1, 1, 1, 1, N, N, N, N}, port_none_fetch},
      {1, 0x601, {0, N, N, N, 0, 0, 0, 0}, teamplayer_port_b_fetch},
      {1, 0x701, {0, N, N, N, 1, 1, 1, 1}, teamplayer_port_b_fetch},
      {1, 0x801, {0, N, N, N, 2, 2, 2, 2}, mastertap_port_b_fetch},
      {0, 0x204, {0, N, N, N, 4, N, N, N}, menacer_port_fetch},
      {1, 0x304, {0, N, N, N, 4, 4, N, N}, justifier_port_fetch},
      {1, 0x104, {0, N, N, N, 4, N, N, N}, phaser_port_b_fetch},
      {1, 0x105, {0, N, N, N, 5, N, N, N}, paddle_port_b_fetch},
      {1, 0x205, {0, N, N, N, 6, N, N, N}, sportspad_port_b_fetch},
      {1, 0x305, {0, N, N, N, 9, N, N, N}, xe1ap_port_b_fetch},
      {1, 0x002, {0, N, N, N, 3, N, N, N}, mouse_port_fetch},
      {1, 0x999, {0, N, N, N, 0, N, N, N}, pad_port_b_fetch},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "device 0x" << std::hex << r.device);
    host_default_settings();
    // The pad goes in before the row's own choice, which may replace it: 0x401 on port 0 does,
    // while 0x204 on port 0 goes to port B and leaves slot 0 to this pad.
    retro_set_controller_port_device(0, 0x001);
    retro_set_controller_port_device(r.port, r.device);
    EXPECT_EQ(std::memcmp(controller_inputs.player_device, r.players, 8), 0);
    EXPECT_EQ(io_port[1].read, r.port_b_read);
  }
}

// A gun chosen after the load aims with the corrections the load gives that
// gun on that game; an 8-bit game keeps the corrections of its cartridge set-up.
TEST_F(ControllerChoice, GunChosenAfterTheLoadTakesTheLoadsCorrections) {
  struct {
    uint8_t model;
    const char* title;
    unsigned device;
    int32_t dx, dy;
  } rows[] = {
      {MODEL_MD, "ANY GAME", 0x204, 64, 0},
      {MODEL_MCD, "ANY GAME", 0x204, 64, 0},
      {MODEL_MD, "ANY GAME", 0x304, 0, 0},
      {MODEL_MD, "ANY GAME", 0x001, 0, 0},
      {MODEL_MD, "T2 ; THE ARCADE GAME", 0x204, 133, -8},
      {MODEL_MD, "LETHAL ENFORCERS II GUN FIGHTERS", 0x304, 24, 0},
      {MODEL_SMS, "", 0x204, 20, 0},  // as cart8_setup left them
      {MODEL_MD_SMS, "", 0x104, 20, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.title << " device 0x" << std::hex << r.device);
    host_default_settings();
    machine_model = r.model;
    // Clearing the whole header drops the previous row's title. The longest title has 32
    // characters, so name_overseas must hold 33 bytes with the terminator.
    std::memset(&game_header, 0, sizeof game_header);
    std::strcpy(game_header.name_overseas, r.title);
    // No 16-bit row expects 20, so the result tells a replaced correction from a kept one: 0x304
    // on "ANY GAME" must turn it into 0, while MODEL_SMS must leave it.
    controller_inputs.gun_dx = 20;
    controller_inputs.gun_dy = 0;
    retro_set_controller_port_device(1, r.device);
    EXPECT_EQ(controller_inputs.gun_dx, r.dx);
    EXPECT_EQ(controller_inputs.gun_dy, r.dy);
  }
}
