// The host's controller choice: port types, pad kinds and the choice kept for the loader.
#include <gtest/gtest.h>

#include <cstring>

#include "console/game_load.h"
#include "input/input.h"
#include "libretro/settings.h"

extern "C" void retro_set_controller_port_device(unsigned port, unsigned device);

TEST(ControllerChoice, PortTypesAndPadKinds) {
  struct {
    unsigned port, device;
    uint8_t port_a, port_b;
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
  const user_settings_record saved_settings = user_settings;
  const controller_inputs_record saved_inputs = controller_inputs;
  const int32_t saved[2] = {saved_port_device[0], saved_port_device[1]};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "port " << r.port << " device 0x" << std::hex << r.device);
    host_default_settings();
    retro_set_controller_port_device(r.port, r.device);
    EXPECT_EQ(controller_inputs.port_device[0], r.port_a);
    EXPECT_EQ(controller_inputs.port_device[1], r.port_b);
    EXPECT_EQ(std::memcmp(user_settings.pad_kind, r.kinds, 8), 0);
    EXPECT_EQ(saved_port_device[0], r.port_a);
    EXPECT_EQ(saved_port_device[1], r.port_b);
  }
  // Ports above 1 change nothing.
  host_default_settings();
  saved_port_device[0] = saved_port_device[1] = -1;
  retro_set_controller_port_device(2, 0x000);
  EXPECT_EQ(controller_inputs.port_device[0], PORT_GAMEPAD);
  EXPECT_EQ(saved_port_device[0], -1);

  user_settings = saved_settings;
  controller_inputs = saved_inputs;
  saved_port_device[0] = saved[0];
  saved_port_device[1] = saved[1];
}
