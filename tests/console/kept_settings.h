#pragma once
// What the core carries from one game load to the next: the user's settings,
// the picture record, the controller choices and the last image's header. A
// fixture that writes them directly holds a kept_settings member, which puts
// them back when the test ends (also when an assertion stopped it), so that
// later tests, and the games later session tests load, find them as they were.
#include <cstdint>

#include "console/game_load.h"
#include "console/settings.h"
#include "input/input.h"

namespace core_test {

class kept_settings {
 public:
  kept_settings() = default;
  kept_settings(const kept_settings&) = delete;
  kept_settings& operator=(const kept_settings&) = delete;
  ~kept_settings() {
    user_settings = settings_;
    frame_surface = surface_;
    controller_inputs = inputs_;
    game_header = header_;
    saved_port_device[0] = ports_[0];
    saved_port_device[1] = ports_[1];
  }

 private:
  user_settings_record settings_ = user_settings;
  frame_surface_record surface_ = frame_surface;
  controller_inputs_record inputs_ = controller_inputs;
  game_header_record header_ = game_header;
  int32_t ports_[2] = {saved_port_device[0], saved_port_device[1]};
};

}  // namespace core_test
