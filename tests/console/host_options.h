// For tests that answer host options: whatever a test set, or left half done
// when an assertion stopped it, TearDown gives every setting an option drives
// its fresh value again, so no later test of the process inherits it.
#pragma once

#include <gtest/gtest.h>

#include "console/core_session.h"
#include "libretro/settings.h"

namespace core_session {

class HostOptions : public ::testing::Test {
 protected:
  void TearDown() override {
    // The values that match host_default_settings.
    options = {{"system_hw", "auto"},       {"region_detect", "auto"},
               {"force_dtack", "disabled"}, {"addr_error", "enabled"},
               {"lock_on", "disabled"},     {"ym2413", "auto"},
               {"dac_bits", "disabled"},    {"tessel_ntsc_filter", "disabled"},
               {"overscan", "disabled"},    {"gg_extra", "disabled"},
               {"render", "single field"},  {"gun_cursor", "no"},
               {"invert_mouse", "no"}};
    host_apply_options();
    options.clear();
  }
};

}  // namespace core_session
