// Options changed while a game runs: the machine follows at once, the host keeps
// the frame rate it was given at the load, and the battery RAM survives.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "console/core_session.h"
#include "console/game_load.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "input/input.h"
#include "libretro/settings.h"

namespace cs = core_session;

namespace {

void set_options(std::map<std::string, std::string> values) {
  cs::options = std::move(values);
  host_apply_options();
  cs::run(1);
}

class RunningOptions : public core_session::HostOptions {};

}  // namespace

TEST_F(RunningOptions, SystemChoiceOnAnEightBitGame) {
  cs::options.clear();
  ASSERT_TRUE(cs::load(cs::sms_blank()));
  ASSERT_EQ(machine_model, MODEL_SMS_II);
  cs::run(2);
  struct {
    const char* value;
    uint8_t model;
  } rows[] = {
      {"game gear", MODEL_GG_SMS},  {"auto", MODEL_SMS_II}, {"mega drive / genesis", MODEL_MD_SMS},
      {"mark-III", MODEL_MARK_III}, {"auto", MODEL_SMS_II},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    set_options({{"system_hw", r.value}});
    EXPECT_EQ(machine_model, r.model);
    EXPECT_EQ(detected_model, MODEL_SMS_II);
  }
  cs::options.clear();
  host_apply_options();
}

TEST_F(RunningOptions, RegionAndLockOnKeepRateAndBatteryRam) {
  cs::options.clear();
  ASSERT_TRUE(cs::load(cs::demo_path()));
  ASSERT_EQ(machine_model, MODEL_MD);
  const double rate = pcmout_record.frame_rate;
  auto* ram = static_cast<uint8_t*>(retro_get_memory_data(0));
  ASSERT_NE(ram, nullptr);
  cs::run(2);
  ram[0x123] = 0x5A;

  set_options({{"region_detect", "pal"}});
  EXPECT_EQ(console_region, REGION_EUROPE);
  EXPECT_EQ(pal_timing, 1);
  EXPECT_EQ(vdp_frame_lines, 313);
  EXPECT_EQ(pcmout_record.frame_rate, rate);
  EXPECT_EQ(ram[0x123], 0x5A);

  set_options({{"region_detect", "auto"}});
  EXPECT_EQ(console_region, detected_region);
  EXPECT_EQ(vdp_frame_lines, 262);

  set_options({{"lock_on", "game genie"}});
  EXPECT_EQ(user_settings.lockon_mode, 1);
  EXPECT_EQ(ram[0x123], 0x5A);
  set_options({{"lock_on", "disabled"}});
  EXPECT_EQ(ram[0x123], 0x5A);
  EXPECT_EQ(pcmout_record.frame_rate, rate);
  cs::options.clear();
}

// An add-on cartridge is fitted at once only on the Mega Drive itself: there the
// machine starts again (its work RAM cleared); on the Pico the choice waits.
TEST_F(RunningOptions, LockOnRestartsOnlyTheMegaDrive) {
  struct {
    std::string path;
    uint8_t model;
    bool restarted;
  } rows[] = {{cs::demo_path(), MODEL_MD, true}, {cs::pico_demo(), MODEL_PICO, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    cs::options.clear();
    ASSERT_TRUE(cs::load(r.path));
    ASSERT_EQ(machine_model, r.model);
    cs::run(2);
    system_ram[0xFFF0] = 0xA5;
    cs::options = {{"lock_on", "game genie"}};
    host_apply_options();
    EXPECT_EQ(user_settings.lockon_mode, 1);
    EXPECT_EQ(system_ram[0xFFF0] != 0xA5, r.restarted);
    cs::options = {{"lock_on", "disabled"}};
    host_apply_options();
  }
  cs::options.clear();
}

// The FM unit on "auto" resolves per game (3 on a Japanese Master System);
// an update that keeps "auto" must not run the cartridge set-up again, while
// a real change back to "auto" does.
TEST_F(RunningOptions, FmUnitAutoResolvedOnceAndKeptByUnchangedUpdates) {
  cs::options = {{"region_detect", "ntsc-j"}, {"system_hw", "master system"}, {"ym2413", "auto"}};
  ASSERT_TRUE(cs::load(cs::sms_blank()));
  ASSERT_EQ(user_settings.sms_fm_unit, 3);
  controller_inputs.gun_dx = 99;  // the set-up would put 20 back
  set_options({{"region_detect", "ntsc-j"}, {"system_hw", "master system"}, {"ym2413", "auto"}});
  EXPECT_EQ(user_settings.sms_fm_unit, 3);
  EXPECT_EQ(controller_inputs.gun_dx, 99);

  set_options({{"region_detect", "ntsc-j"}, {"system_hw", "master system"}, {"ym2413", "disabled"}});
  EXPECT_EQ(user_settings.sms_fm_unit, 0);
  set_options({{"region_detect", "ntsc-j"}, {"system_hw", "master system"}, {"ym2413", "auto"}});
  EXPECT_EQ(user_settings.sms_fm_unit, 3);
  EXPECT_EQ(controller_inputs.gun_dx, 20);
  cs::options.clear();
  cs::options["region_detect"] = "auto";
  cs::options["system_hw"] = "auto";
  host_apply_options();
}
