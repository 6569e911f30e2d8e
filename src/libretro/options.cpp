/*
 * Declares the core's options to the host and carries the host's current choices into
 * user_settings and the running machine. host_apply_options asks for each option in turn and
 * compares several of them with the stored setting, so that an unchanged value triggers no costly
 * work. Model, region and lock-on changes are gathered into one rebuild at the end, and display
 * changes into one request that retro_run answers after its next frame. It runs before a game is
 * loaded, when there is no machine to rebuild, and again whenever the host reports a change.
 */
#include "libretro/options.h"

#include <cstring>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "cartridge/cartram.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "cpu68k/cpu68k.h"
#include "libretro/host.h"
#include "libretro/settings.h"
#include "ntsc_filter/cvid.h"

// The extra row is the null terminator. The first choice after the semicolon is the default, and
// the choice texts must match the comparisons in host_apply_options letter for letter.
const lr::variable host_option_table[HOST_OPTION_COUNT + 1] = {
    {"system_hw",
     "System hardware; auto|sg-1000|sg-1000 II|mark-III|master system|master system II|game gear|mega drive / genesis"},
    {"region_detect", "System region; auto|ntsc-u|pal|ntsc-j"},
    {"force_dtack", "System lockups; enabled|disabled"},
    {"addr_error", "68k address error; enabled|disabled"},
    {"lock_on", "Cartridge lock-on; disabled|game genie|action replay (pro)|sonic & knuckles"},
    {"ym2413", "Master System FM; auto|disabled|enabled"},
    {"dac_bits", "YM2612 DAC quantization; disabled|enabled"},
    {"tessel_ntsc_filter", "Tessel NTSC filter; disabled|monochrome|composite|svideo|rgb"},
    {"overscan", "Borders; disabled|top/bottom|left/right|full"},
    {"gg_extra", "Game Gear extended screen; disabled|enabled"},
    {"render", "Interlaced mode 2 output; single field|double field"},
    {"gun_cursor", "Show Lightgun crosshair; no|yes"},
    {"invert_mouse", "Invert Mouse Y-axis; no|yes"},
    {nullptr, nullptr},
};

// Holds the 64 KB backup area while a set-up runs; static because that is a lot to put on the
// stack.
uint8_t backup_ram_scratch[0x10000];

// Option values of the composite-filter presets, in preset order.
static const char* const cvid_preset_values[CVID_PRESET_COUNT] = {"monochrome", "composite", "svideo", "rgb"};

// The host's value of an option, or none when the query fails or gives no value.
static const char* host_option(const char* key) {
  lr::variable v{key, nullptr};
  if (!host_env(lr::ENV_GET_VARIABLE, &v)) return nullptr;
  return v.value;
}

// The value must not be null; each caller has tested it first.
static bool is(const char* value, const char* choice) { return std::strcmp(value, choice) == 0; }

// The backup buffer exists only while the image leaves its storage alone.
static uint8_t* host_backup_buffer() {
  // The backup area sits inside the ROM buffer at a fixed offset. An image reaching past that
  // offset occupies the area itself, so there is nothing to keep and callers skip their copies.
  return cart16.image_size <= CART_BACKUP_RAM ? cart16.rom_image + CART_BACKUP_RAM : nullptr;
}

void host_apply_options() {
  // Taken before any option is read, because system_hw may replace machine_model and the flush
  // below needs to know what was running.
  const uint8_t model_before = machine_model;
  bool reinit = false;
  bool display_changed = false;
  const char* v;

  if ((v = host_option("system_hw"))) {
    // Zero stands for "auto" and also for any text not listed here.
    uint8_t choice = 0;
    if (is(v, "sg-1000")) choice = MODEL_SG1000;
    else if (is(v, "sg-1000 II")) choice = MODEL_SG1000_II;
    else if (is(v, "mark-III")) choice = MODEL_MARK_III;
    else if (is(v, "master system")) choice = MODEL_SMS;
    else if (is(v, "master system II")) choice = MODEL_SMS_II;
    else if (is(v, "game gear")) choice = MODEL_GG;
    else if (is(v, "mega drive / genesis")) choice = MODEL_MD;
    if (choice != user_settings.model_choice) {
      user_settings.model_choice = choice;
      // With no game loaded the choice is only stored.
      if (machine_model != MODEL_NONE) {
        // The choice is fitted to the game: on "game gear" a cartridge not detected as such runs
        // as MODEL_GG_SMS, and on "mega drive / genesis" a game whose own model has the Mega Drive
        // VDP keeps that model.
        if (choice == 0) machine_model = detected_model;
        else if (choice == MODEL_GG) machine_model = detected_model == MODEL_GG ? MODEL_GG : MODEL_GG_SMS;
        else if (choice == MODEL_MD) machine_model = model_has_md_vdp(detected_model) ? detected_model : MODEL_MD_SMS;
        else machine_model = choice;
        reinit = true;
      }
    }
  }

  if ((v = host_option("region_detect"))) {
    uint8_t choice = 0;
    if (is(v, "ntsc-u")) choice = 1;
    else if (is(v, "pal")) choice = 2;
    else if (is(v, "ntsc-j")) choice = 3;
    if (choice != user_settings.region_choice) {
      user_settings.region_choice = choice;
      if (machine_model != MODEL_NONE) {
        console_region_select(nullptr);
        reinit = true;
      }
    }
  }

  if ((v = host_option("force_dtack"))) user_settings.never_lockup = is(v, "enabled") ? 1 : 0;

  if ((v = host_option("addr_error"))) {
    user_settings.addr_errors_on = is(v, "enabled") ? 1 : 0;
    // The CPU core tests its own flag, so it has to be updated along with the setting.
    cpu68k_main.fault_enabled = user_settings.addr_errors_on;
  }

  if ((v = host_option("lock_on"))) {
    uint8_t mode = 0;
    if (is(v, "game genie")) mode = 1;
    else if (is(v, "action replay (pro)")) mode = 2;
    else if (is(v, "sonic & knuckles")) mode = 3;
    if (mode != user_settings.lockon_mode) {
      user_settings.lockon_mode = mode;
      // Only a plain Mega Drive is rebuilt for this; for other models the mode is just stored.
      if (machine_model == MODEL_MD) reinit = true;
    }
  }

  if ((v = host_option("ym2413"))) {
    // Bit 1 marks "auto". A stored 3 with "auto" selected counts as unchanged, while a stored 1
    // becomes 2 and a stored 3 with "enabled" becomes 1.
    uint8_t unit = 2;
    if (is(v, "enabled")) unit = 1;
    else if (is(v, "disabled")) unit = 0;
    // "auto" stays "auto" once the cartridge set-up has resolved it (2 or 3).
    const bool changed = unit == 2 ? !(user_settings.sms_fm_unit & 2) : unit != user_settings.sms_fm_unit;
    if (changed) user_settings.sms_fm_unit = unit;
    // Only "auto" needs the cartridge set-up to run again, since that is what resolves it; a fixed
    // choice is already final.
    if (changed && machine_model != MODEL_NONE && unit == 2 && !model_is_md_family(machine_model)) {
      uint8_t* backup = host_backup_buffer();
      // The backup area is carried around the set-up, so the game's saved data survives whatever
      // the set-up does to that memory.
      if (backup) std::memcpy(backup_ram_scratch, backup, sizeof backup_ram_scratch);
      cart8_setup();
      if (backup) std::memcpy(backup, backup_ram_scratch, sizeof backup_ram_scratch);
    }
  }

  if ((v = host_option("dac_bits"))) {
    user_settings.fm_dac_bits = is(v, "enabled") ? 9 : 14;
    opn2_set_dac_precision(user_settings.fm_dac_bits);
  }

  if ((v = host_option("tessel_ntsc_filter"))) {
    uint8_t before = user_settings.cvid_enabled;
    if (is(v, "disabled")) {
      user_settings.cvid_enabled = 0;
    } else {
      for (int p = 0; p < CVID_PRESET_COUNT; p++) {
        if (!is(v, cvid_preset_values[p])) continue;
        user_settings.cvid_enabled = 1;
        // The preset is built again on each pass, so going from composite to rgb takes effect at
        // once. The enabled flag stays 1 in that case, and as the output size depends only on the
        // flag, no new measurement is asked for.
        cvid_build_preset(p);
        break;
      }
    }
    if (user_settings.cvid_enabled != before) display_changed = true;
  }

  if ((v = host_option("overscan"))) {
    // Stays -1 for an unknown text, which then leaves the stored mode alone.
    int mode = -1;
    if (is(v, "disabled")) mode = 0;
    else if (is(v, "top/bottom")) mode = 1;
    else if (is(v, "left/right")) mode = 2;
    else if (is(v, "full")) mode = 3;
    if (mode >= 0 && mode != user_settings.border_mode) {
      user_settings.border_mode = static_cast<uint8_t>(mode);
      display_changed = true;
    }
  }

  if ((v = host_option("gg_extra"))) {
    int mode = -1;
    if (is(v, "disabled")) mode = 0;
    else if (is(v, "enabled")) mode = 1;
    if (mode >= 0 && mode != user_settings.gg_full_screen) {
      user_settings.gg_full_screen = static_cast<uint8_t>(mode);
      display_changed = true;
    }
  }

  if ((v = host_option("render"))) {
    uint8_t dbl = is(v, "single field") ? 0 : 1;
    // Compared before the new value is stored, or a change could never be seen.
    if (dbl != user_settings.interlace_double) display_changed = true;
    user_settings.interlace_double = dbl;
  }

  if ((v = host_option("gun_cursor"))) user_settings.gun_crosshair = is(v, "no") ? 0 : 1;
  if ((v = host_option("invert_mouse"))) user_settings.mouse_y_invert = is(v, "no") ? 0 : 1;

  if (reinit) {
    // The Mega CD's set-up clears its backup RAM, and another machine does not keep it:
    // what the game saved goes to its files first, and the files of the (maybe new)
    // region are read after the reset.
    if (model_before == MODEL_MCD) host_backup_ram_flush();
    pcmout_open(pcmout_record.frame_rate);
    // Located before the set-up, and the same pointer is used for the copy back, so both copies
    // concern the same area.
    uint8_t* backup = host_backup_buffer();
    if (backup) std::memcpy(backup_ram_scratch, backup, sizeof backup_ram_scratch);
    machine_setup();
    machine_restart();
    // Copied back only after the restart, so neither of the two steps above can overwrite it.
    if (backup) std::memcpy(backup, backup_ram_scratch, sizeof backup_ram_scratch);
    if (machine_model == MODEL_MCD) host_backup_ram_restore();
  }

  if (display_changed) {
    // SURFACE_MEASURE makes retro_run measure the output again after the next frame and announce
    // the geometry if it differs.
    frame_surface.change_flags = SURFACE_MEASURE | SURFACE_RECOMPUTE;
    // host_measure_output counts this value twice, once for each side of the picture.
    frame_surface.view_x = frame_border_side();
  }
}
