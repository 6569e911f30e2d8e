// host_apply_options over every option value and the fallbacks for values outside the lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/machine.h"
#include "cpu68k/cpu68k.h"
#include "libretro/host.h"
#include "libretro/settings.h"
#include "ntsc_filter/cvid.h"

namespace {

std::map<std::string, std::string> answers;

// Answers just the variable query and refuses other commands. For an unknown key it returns false
// and leaves v->value untouched, so the caller must go by the return value.
bool options_env(unsigned cmd, void* data) {
  if (cmd != lr::ENV_GET_VARIABLE) return false;
  auto* v = static_cast<lr::variable*>(data);
  auto it = answers.find(v->key);
  if (it == answers.end()) return false;
  v->value = it->second.c_str();
  return true;
}

// A row puts before in the field, applies the option and expects after. Where the two differ, the
// row proves a write; where they are equal, it proves that the value was left alone.
struct option_case {
  const char* key;
  const char* value;
  int before;  // the field's value before the call (to see "unchanged")
  int after;
};

// The settings field an option writes.
uint8_t* field_of(const std::string& key) {
  user_settings_record& s = user_settings;
  if (key == "system_hw") return &s.model_choice;
  if (key == "region_detect") return &s.region_choice;
  if (key == "force_dtack") return &s.never_lockup;
  if (key == "addr_error") return &s.addr_errors_on;
  if (key == "lock_on") return &s.lockon_mode;
  if (key == "ym2413") return &s.sms_fm_unit;
  if (key == "dac_bits") return &s.fm_dac_bits;
  if (key == "tessel_ntsc_filter") return &s.cvid_enabled;
  if (key == "overscan") return &s.border_mode;
  if (key == "gg_extra") return &s.gg_full_screen;
  if (key == "render") return &s.interlace_double;
  if (key == "gun_cursor") return &s.gun_crosshair;
  if (key == "invert_mouse") return &s.mouse_y_invert;
  // A key with no field here gives null, which stops the table test at its ASSERT_NE before the
  // pointer is written through.
  return nullptr;
}

// The fallback for an unlisted value depends on the option. The system and region go back to 0,
// the DAC bits to 14 and the FM unit to 2. The DTACK and address error switches turn on for
// "enabled" alone, while the render, cursor and mouse options turn on for anything but their off
// word. The filter, the border and gg_extra keep what they had.
const option_case cases[] = {
    {"system_hw", "auto", 0x80, 0},
    {"system_hw", "sg-1000", 0, 0x10},
    {"system_hw", "sg-1000 II", 0, 0x11},
    {"system_hw", "mark-III", 0, 0x12},
    {"system_hw", "master system", 0, 0x20},
    {"system_hw", "master system II", 0, 0x21},
    {"system_hw", "game gear", 0, 0x40},
    {"system_hw", "mega drive / genesis", 0, 0x80},
    {"system_hw", "Game Gear", 0x40, 0},  // compares are case-sensitive
    {"region_detect", "auto", 2, 0},
    {"region_detect", "ntsc-u", 0, 1},
    {"region_detect", "pal", 0, 2},
    {"region_detect", "ntsc-j", 0, 3},
    {"region_detect", "europe", 3, 0},
    {"force_dtack", "enabled", 0, 1},
    {"force_dtack", "disabled", 1, 0},
    {"force_dtack", "on", 1, 0},
    {"addr_error", "enabled", 0, 1},
    {"addr_error", "disabled", 1, 0},
    {"addr_error", "yes", 1, 0},
    {"lock_on", "disabled", 3, 0},
    {"lock_on", "game genie", 0, 1},
    {"lock_on", "action replay (pro)", 0, 2},
    {"lock_on", "sonic & knuckles", 0, 3},
    {"lock_on", "action replay", 2, 0},
    {"ym2413", "auto", 0, 2},
    {"ym2413", "disabled", 2, 0},
    {"ym2413", "enabled", 2, 1},
    {"ym2413", "maybe", 1, 2},
    {"dac_bits", "disabled", 9, 14},
    {"dac_bits", "enabled", 14, 9},
    {"dac_bits", "9", 9, 14},
    {"tessel_ntsc_filter", "disabled", 1, 0},
    {"tessel_ntsc_filter", "monochrome", 0, 1},
    {"tessel_ntsc_filter", "composite", 0, 1},
    {"tessel_ntsc_filter", "svideo", 0, 1},
    {"tessel_ntsc_filter", "rgb", 0, 1},
    {"tessel_ntsc_filter", "pal", 0, 0},  // unknown: unchanged either way
    {"tessel_ntsc_filter", "pal", 1, 1},
    {"overscan", "disabled", 3, 0},
    {"overscan", "top/bottom", 0, 1},
    {"overscan", "left/right", 0, 2},
    {"overscan", "full", 0, 3},
    {"overscan", "both", 2, 2},
    {"gg_extra", "disabled", 1, 0},
    {"gg_extra", "enabled", 0, 1},
    {"gg_extra", "on", 1, 1},
    {"gg_extra", "on", 0, 0},
    {"render", "single field", 1, 0},
    {"render", "double field", 0, 1},
    {"render", "triple field", 0, 1},
    {"gun_cursor", "no", 1, 0},
    {"gun_cursor", "yes", 0, 1},
    {"gun_cursor", "off", 0, 1},
    {"invert_mouse", "no", 1, 0},
    {"invert_mouse", "yes", 0, 1},
    {"invert_mouse", "", 0, 1},
};

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_env = host_environment;
    saved_model = machine_model;
    // A pass that names a filter preset writes into these tables, so both must exist before the
    // first pass. They are allocated once and kept by TearDown, so later tests find them in place.
    // The sizes are in bytes.
    if (!cvid_sms_table) cvid_sms_table = static_cast<int32_t*>(std::calloc(CVID_SMS_TABLE_SIZE, 1));
    if (!cvid_md_table) cvid_md_table = static_cast<int32_t*>(std::calloc(CVID_MD_TABLE_SIZE, 1));
    host_environment = options_env;
    machine_model = MODEL_NONE;  // no game loaded: options only set user_settings
    host_default_settings();
    // With no answers, a test starts from a host that refuses every option.
    answers.clear();
  }
  void TearDown() override {
    host_environment = saved_env;
    machine_model = saved_model;
    host_default_settings();
    // The tests raise change flags on the shared surface; clearing them keeps a pending size
    // change from reaching the next test.
    frame_surface.change_flags = 0;
  }
  lr::environment_fn saved_env{};
  uint8_t saved_model{};
};

}  // namespace

TEST_F(Options, EachValueAndFallbackSetsItsField) {
  for (const option_case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The defaults come back before the field is looked up and set; in the other order they would
    // overwrite the before value. They also stop one row's result from leaking into the next.
    host_default_settings();
    uint8_t* field = field_of(c.key);
    ASSERT_NE(field, nullptr);
    *field = static_cast<uint8_t>(c.before);
    // One key alone is answered, so the other options are refused and cannot disturb the field.
    answers = {{c.key, c.value}};
    host_apply_options();
    EXPECT_EQ(*field, c.after);
  }
}

TEST_F(Options, AddressErrorsReachTheMainCpu) {
  answers = {{"addr_error", "disabled"}};
  host_apply_options();
  // Going to 0 first and then to 1 shows that the CPU's own flag follows the setting both ways,
  // whatever it held before the test.
  EXPECT_EQ(cpu68k_main.fault_enabled, 0);
  answers = {{"addr_error", "enabled"}};
  host_apply_options();
  EXPECT_EQ(cpu68k_main.fault_enabled, 1);
}

// A query the host refuses leaves the setting alone, and so does a host with no options.
TEST_F(Options, UnansweredOptionsChangeNothing) {
  // Nonzero values, so a refused query that was treated as "off" would show in the compare below.
  user_settings.border_mode = 3;
  user_settings.never_lockup = 1;
  user_settings.interlace_double = 1;
  user_settings_record before = user_settings;
  host_apply_options();
  EXPECT_EQ(std::memcmp(&before, &user_settings, sizeof before), 0);
}

// Display options ask for a new measurement and mode only when they change.
TEST_F(Options, DisplayChangesMarkTheSurface) {
  // The rows build on each other, since answers keeps the keys of earlier rows. A view_x of 14
  // comes from the left/right border, and the later zeros hold because the third row replaced it
  // with top/bottom.
  struct {
    const char* key;
    const char* value;
    int32_t flags;
    int32_t view_x;
  } rows[] = {
      {"overscan", "left/right", 3, 14},
      {"overscan", "left/right", 0, -1},  // same value again: nothing to do
      {"overscan", "top/bottom", 3, 0},
      {"render", "double field", 3, 0},
      {"gg_extra", "enabled", 3, 0},
      {"tessel_ntsc_filter", "composite", 3, 0},
      {"tessel_ntsc_filter", "svideo", 0, -1},    // rebuilt, but the size stays
      {"tessel_ntsc_filter", "disabled", 3, 0},   // off: the plain size again
      {"tessel_ntsc_filter", "disabled", 0, -1},  // already off
      {"tessel_ntsc_filter", "rgb", 3, 0},        // on again
      {"gun_cursor", "yes", 0, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + "=" + r.value);
    frame_surface.change_flags = 0;
    // No recomputed position in the table is -1, so finding it afterwards proves that the pass did
    // not touch the viewport.
    frame_surface.view_x = -1;
    answers[r.key] = r.value;
    host_apply_options();
    EXPECT_EQ(frame_surface.change_flags, r.flags);
    EXPECT_EQ(frame_surface.view_x, r.view_x);
  }
}

// Every pass that names a preset builds both tables from it, whether the value
// changed or not (a preset switch while the filter runs, a pass with nothing
// changed); "disabled" and values outside the list leave the tables as they are.
TEST_F(Options, FilterPresetsRebuildBothTablesAtEveryPass) {
  // Copies both tables into one vector, Mega Drive first, so a single compare covers the two. The
  // sizes count bytes, hence the division by 4 for int32_t entries.
  const auto tables = [] {
    std::vector<int32_t> t(cvid_md_table, cvid_md_table + CVID_MD_TABLE_SIZE / 4);
    t.insert(t.end(), cvid_sms_table, cvid_sms_table + CVID_SMS_TABLE_SIZE / 4);
    return t;
  };
  // Reference copies are built directly, without the options. The two presets must differ, or the
  // compares below could not tell which one a pass had built.
  cvid_build_preset(CVID_COMPOSITE);
  const std::vector<int32_t> composite = tables();
  cvid_build_preset(CVID_SVIDEO);
  const std::vector<int32_t> svideo = tables();
  ASSERT_NE(composite, svideo);

  answers = {{"tessel_ntsc_filter", "composite"}};
  host_apply_options();
  EXPECT_EQ(tables(), composite);
  answers = {{"tessel_ntsc_filter", "svideo"}};
  host_apply_options();
  EXPECT_EQ(tables(), svideo);
  // One flipped bit in each table makes a rebuild visible: the next pass must restore both
  // although the option value is the same.
  cvid_md_table[5] ^= 0x100;
  cvid_sms_table[7] ^= 0x100;
  host_apply_options();  // the same value again
  EXPECT_EQ(tables(), svideo);

  // The tables are spoiled again, this time to show that no rebuild happens. "pal" leaves the
  // filter switch as it is, so the 0 expected for it comes from the "disabled" pass before it.
  cvid_md_table[5] ^= 0x100;
  cvid_sms_table[7] ^= 0x100;
  const std::vector<int32_t> marked = tables();
  for (const char* value : {"disabled", "pal"}) {
    SCOPED_TRACE(value);
    answers = {{"tessel_ntsc_filter", value}};
    host_apply_options();
    EXPECT_EQ(user_settings.cvid_enabled, 0);
    EXPECT_EQ(tables(), marked);
  }
}
