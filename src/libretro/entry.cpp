// The 25 exported entry points of the host interface.
#include <array>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "cartridge/cartram.h"
#include "console/console_hooks.h"
#include "console/game_load.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "input/input.h"
#include "libretro/host.h"
#include "libretro/options.h"
#include "libretro/settings.h"
#include "megacd/megacd.h"
#include "ntsc_filter/cvid.h"
#include "vdp/vdp.h"

// C linkage keeps the plain names the host looks up in the shared library, and default visibility
// keeps them exported even where the build hides other symbols.
#define QUENDEL_EXPORT extern "C" __attribute__((visibility("default")))

lr::environment_fn host_environment;
lr::video_refresh_fn host_video_refresh;
lr::audio_sample_batch_fn host_audio_batch;
lr::input_poll_fn host_input_poll;
lr::input_state_fn host_input_query;
lr::log_printf_fn host_log;
char host_game_dir[HOST_PATH_MAX];
int32_t output_width;
int32_t output_height;

// Set by a successful retro_load_game; the machine is only run, reset or saved then.
static bool host_game_loaded;

// Without a callback the data is left untouched, so callers set their result variable to a
// fallback before the call, as retro_run does with updated = false.
bool host_env(unsigned cmd, void* data) { return host_environment && host_environment(cmd, data); }

// The loaded game stops being one: its Mega CD backup RAM is written out, and
// nothing runs, resets or saves it any more. No machine is left either, so the
// options the next load applies first re-initialise nothing of this one.
static void host_game_end() {
  // The write-out has to come before machine_model is cleared, since the test reads it. A second
  // call, such as retro_deinit after retro_unload_game, finds host_game_loaded false and writes
  // nothing.
  if (host_game_loaded && machine_model == MODEL_MCD) host_backup_ram_flush();
  host_game_loaded = false;
  machine_model = MODEL_NONE;
}

// host_log_line converts a level by its number alone, so the build stops here if the two enums
// ever drift apart.
static_assert(int{CONSOLE_LOG_DEBUG} == int{lr::LOG_DEBUG} && int{CONSOLE_LOG_INFO} == int{lr::LOG_INFO} &&
              int{CONSOLE_LOG_WARN} == int{lr::LOG_WARN} && int{CONSOLE_LOG_ERROR} == int{lr::LOG_ERROR});

// The core's log lines go to the host's log interface, as they are.
static void host_log_line(console_log_level level, const char* line) {
  // The line travels as an argument of "%s", so a percent sign inside it is printed and not read
  // as a format.
  host_message(static_cast<lr::log_level>(level), "%s", line);
}

// The controller types offered on the two ports and what choosing one does:
// one table gives both the lists declared to the host and the port choice.
namespace {

enum class controller_target : uint8_t {
  chosen_port,
  both_ports,  // the 4-Way Play takes both ports
  port_b,      // the two Mega Drive guns plug into port B, whichever port asked
};

// One bit per port, so a row's offer can be tested with a single mask.
inline constexpr uint8_t OFFER_PORT1 = 1, OFFER_PORT2 = 2, OFFER_BOTH = 3;
inline constexpr uint8_t NO_PAD_KIND = 0xFF;

struct host_controller_type {
  const char* name;
  unsigned id;
  uint8_t offered;  // OFFER_PORT1 | OFFER_PORT2
  uint8_t device;   // controller_inputs.port_device
  controller_target target;
  uint8_t pad_kind;  // user_settings.pad_kind of the players it gives, or NO_PAD_KIND
  uint8_t players;   // players given that kind: the port's first, or all four
};

// The first row is also what an unknown id gets. Port 2's list is the table's order.
constexpr host_controller_type controller_types[] = {
    {"Joypad Auto", 0x001, OFFER_BOTH, PORT_GAMEPAD, controller_target::chosen_port, 3, 1},
    {"Joypad Port Empty", 0x000, OFFER_BOTH, PORT_NONE, controller_target::chosen_port, NO_PAD_KIND, 0},
    {"MD Joypad 3 Button", 0x101, OFFER_BOTH, PORT_GAMEPAD, controller_target::chosen_port, 0, 1},
    {"MD Joypad 6 Button", 0x201, OFFER_BOTH, PORT_GAMEPAD, controller_target::chosen_port, 1, 1},
    {"MS Joypad 2 Button", 0x301, OFFER_BOTH, PORT_GAMEPAD, controller_target::chosen_port, 2, 1},
    {"MD Joypad 3 Button + 4-WayPlay", 0x401, OFFER_BOTH, PORT_WAYPLAY, controller_target::both_ports, 0, 4},
    {"MD Joypad 6 Button + 4-WayPlay", 0x501, OFFER_BOTH, PORT_WAYPLAY, controller_target::both_ports, 1, 4},
    {"MD Joypad 3 Button + Teamplayer", 0x601, OFFER_BOTH, PORT_TEAM_PLAYER, controller_target::chosen_port, 0, 4},
    {"MD Joypad 6 Button + Teamplayer", 0x701, OFFER_BOTH, PORT_TEAM_PLAYER, controller_target::chosen_port, 1, 4},
    {"MS Joypad 2 Button + Master Tap", 0x801, OFFER_BOTH, PORT_MASTER_TAP, controller_target::chosen_port, 2, 4},
    {"MD Menacer", 0x204, OFFER_PORT2, PORT_MENACER, controller_target::port_b, NO_PAD_KIND, 0},
    {"MD Justifiers", 0x304, OFFER_PORT2, PORT_JUSTIFIERS, controller_target::port_b, NO_PAD_KIND, 0},
    {"MS Light Phaser", 0x104, OFFER_BOTH, PORT_LIGHT_PHASER, controller_target::chosen_port, NO_PAD_KIND, 0},
    {"MS Paddle Control", 0x105, OFFER_BOTH, PORT_PADDLE, controller_target::chosen_port, NO_PAD_KIND, 0},
    {"MS Sports Pad", 0x205, OFFER_BOTH, PORT_SPORTS_PAD, controller_target::chosen_port, NO_PAD_KIND, 0},
    {"MD XE-1AP", 0x305, OFFER_BOTH, PORT_XE1AP, controller_target::chosen_port, NO_PAD_KIND, 0},
    {"MD Mouse", 0x002, OFFER_BOTH, PORT_MOUSE, controller_target::chosen_port, NO_PAD_KIND, 0},
};

// Must be constexpr because its result is an array size. Of the 17 rows two are for port 2 only,
// which gives 15 for port 1 and 17 for port 2.
constexpr size_t offered_count(uint8_t port_bit) {
  size_t n = 0;
  for (const host_controller_type& t : controller_types) n += (t.offered & port_bit) != 0;
  return n;
}

// The port is a template parameter because the array's length depends on it. The filter is the
// same test as in offered_count, so the list is filled exactly, with no blank rows at its end.
template <uint8_t PORT_BIT> constexpr auto offered_types() {
  std::array<lr::controller_description, offered_count(PORT_BIT)> list{};
  size_t n = 0;
  for (const host_controller_type& t : controller_types)
    if (t.offered & PORT_BIT) list[n++] = {t.name, t.id};
  return list;
}

// Namespace scope gives both lists static storage, which the pointers in port_types need in order
// to be constants and to stay valid while the host holds them.
constexpr auto port1_types = offered_types<OFFER_PORT1>();
constexpr auto port2_types = offered_types<OFFER_PORT2>();
constexpr lr::controller_info port_types[] = {
    {port1_types.data(), port1_types.size()},
    {port2_types.data(), port2_types.size()},
    {nullptr, 0},
};

// Takes the first row with that id. For example, 0x002 finds the mouse, while 0x005 is in no row
// and so becomes "Joypad Auto".
const host_controller_type& controller_type(unsigned id) {
  for (const host_controller_type& t : controller_types)
    if (t.id == id) return t;
  return controller_types[0];
}

}  // namespace

static constexpr double FRAME_RATE_NTSC = 59.92274340431231;  // 53,693,175 / (3420 x 262)
static constexpr double FRAME_RATE_PAL = 49.7014591857706;    // 53,203,424 / (3420 x 313)

QUENDEL_EXPORT unsigned retro_api_version() { return lr::API_VERSION; }

// The callback is stored first because host_env goes through it. The casts only fit the untyped
// data argument; both tables are constant and end in a null row.
QUENDEL_EXPORT void retro_set_environment(lr::environment_fn cb) {
  host_environment = cb;
  host_env(lr::ENV_SET_VARIABLES, const_cast<lr::variable*>(host_option_table));
  host_env(lr::ENV_SET_CONTROLLER_INFO, const_cast<lr::controller_info*>(port_types));
}

QUENDEL_EXPORT void retro_set_video_refresh(lr::video_refresh_fn cb) { host_video_refresh = cb; }
// The per-sample callback is not kept: retro_run hands over each frame's sound in one batch.
QUENDEL_EXPORT void retro_set_audio_sample(lr::audio_sample_fn) {}
QUENDEL_EXPORT void retro_set_audio_sample_batch(lr::audio_sample_batch_fn cb) { host_audio_batch = cb; }
QUENDEL_EXPORT void retro_set_input_poll(lr::input_poll_fn cb) { host_input_poll = cb; }
QUENDEL_EXPORT void retro_set_input_state(lr::input_state_fn cb) { host_input_query = cb; }

QUENDEL_EXPORT void retro_init() {
  // Allocated only when null, so a repeated retro_init keeps the tables it has. The sizes are in
  // bytes, as the element size of 1 shows.
  if (!cvid_sms_table) cvid_sms_table = static_cast<int32_t*>(std::calloc(CVID_SMS_TABLE_SIZE, 1));
  if (!cvid_md_table) cvid_md_table = static_cast<int32_t*>(std::calloc(CVID_MD_TABLE_SIZE, 1));

  // Clearing the whole record also drops the view and change flags of an earlier session before
  // the fixed buffer dimensions go in.
  frame_surface = {};
  frame_surface.width = FRAME_WIDTH;
  frame_surface.height = FRAME_HEIGHT;
  frame_surface.pitch = FRAME_PITCH;
  frame_surface.pixels = frame_pixels;

  host_default_settings();

  unsigned level = 1;
  host_env(lr::ENV_SET_PERFORMANCE_LEVEL, &level);
  lr::log_callback log{};
  // A refusal leaves host_log null, and host_message then drops its lines. This is settled before
  // the log hook is installed, so the hook finds either a valid function or none.
  host_log = host_env(lr::ENV_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
  console_log_hook = host_log_line;
  console_input_poll_hook = host_poll_input;
  lr::pixel_format fmt = lr::PIXEL_RGB565;
  if (host_env(lr::ENV_SET_PIXEL_FORMAT, &fmt))
    host_message(lr::LOG_INFO, "Frontend supports RGB565 - will use that instead of XRGB1555.\n");
  level = 7;
  host_env(lr::ENV_SET_PERFORMANCE_LEVEL, &level);
}

QUENDEL_EXPORT void retro_deinit() {
  // The game ends first, so Mega CD backup RAM is still written while everything else is in place.
  host_game_end();
  pcmout_close();
  std::free(cvid_md_table);
  // Nulling the pointer lets a later retro_init allocate the table again instead of using freed
  // memory.
  cvid_md_table = nullptr;
  std::free(cvid_sms_table);
  cvid_sms_table = nullptr;
}

QUENDEL_EXPORT void retro_get_system_info(lr::system_info* info) {
  if (!info) return;
  info->library_name = "Quendel";
  info->library_version = "v1.7.4";
  info->valid_extensions = "mdx|md|smd|gen|bin|cue|iso|sms|gg|sg";
  // The host must pass a real path: retro_load_game works from info->path and does not look at
  // info->data.
  info->need_fullpath = true;
  info->block_extract = false;
}

// The base size is what host_measure_output last found, and the maximum is the whole frame buffer.
// The aspect ratio stays 4:3 at every width, so a wider mode gets narrower pixels, not a wider
// picture.
static lr::game_geometry host_geometry() {
  return {static_cast<unsigned>(output_width), static_cast<unsigned>(output_height), FRAME_WIDTH, FRAME_HEIGHT,
          4.0f / 3.0f};
}

QUENDEL_EXPORT void retro_get_system_av_info(lr::system_av_info* info) {
  if (!info) return;
  info->geometry = host_geometry();
  info->timing.fps = pcmout_record.frame_rate;
  info->timing.sample_rate = 44100.0;
}

QUENDEL_EXPORT void retro_set_controller_port_device(unsigned port, unsigned device) {
  // Only ports 0 and 1 exist; the pointer arithmetic below would run past pad_kind for higher
  // numbers.
  if (port > 1) return;
  const host_controller_type& t = controller_type(device);
  uint8_t* ports = controller_inputs.port_device;
  // Each port owns four consecutive player slots. Port 1 with a six-button Teamplayer, for
  // instance, sets slots 4 to 7 to kind 1.
  uint8_t* kind = user_settings.pad_kind + 4 * port;
  switch (t.target) {
    case controller_target::chosen_port: ports[port] = t.device; break;
    case controller_target::both_ports:
      ports[0] = ports[1] = t.device;
      // The four players of the 4-Way Play are slots 0 to 3 even when port 1 made the choice, so
      // the pointer goes back to the start.
      kind = user_settings.pad_kind;
      break;
    case controller_target::port_b: ports[1] = t.device; break;
  }
  // A single pad changes just the port's first slot; the other three keep their kind for a later
  // multi-player adapter.
  if (t.pad_kind != NO_PAD_KIND)
    for (int i = 0; i < t.players; ++i) kind[i] = t.pad_kind;
  // Both entries are copied whichever port was asked for, since two of the cases above can change
  // the other port.
  saved_port_device[0] = ports[0];
  saved_port_device[1] = ports[1];
  // The 8-bit cartridge set-up gives every 8-bit game its own corrections.
  if (model_is_md_family(machine_model)) game_gun_corrections();
  io_attach_devices();
  input_restart();
}

QUENDEL_EXPORT void retro_reset() {
  if (host_game_loaded) machine_restart();
}

// Runs one frame, then passes on its size, picture and sound in that order. Options are read last,
// so a change that rebuilds the machine falls between two frames and not between a picture and its
// sound.
QUENDEL_EXPORT void retro_run() {
  if (!host_game_loaded) return;
  // Tested before the family check, so a Mega CD gets its own frame routine whatever that check
  // says of it.
  if (machine_model == MODEL_MCD) frame_run_mcd();
  else if (model_is_md_family(machine_model)) frame_run_md();
  else frame_run_sms();

  if (frame_surface.change_flags & SURFACE_MEASURE) {
    // Cleared before measuring, so one request leads to one measurement. The new geometry reaches
    // the host ahead of the picture that uses it, and only when the size really changed.
    frame_surface.change_flags &= ~SURFACE_MEASURE;
    if (host_measure_output()) {
      lr::game_geometry g = host_geometry();
      host_env(lr::ENV_SET_GEOMETRY, &g);
    }
  }
  // The pitch is that of the full buffer row, so a picture narrower than FRAME_WIDTH is still read
  // row by row correctly.
  if (host_video_refresh)
    host_video_refresh(frame_pixels, static_cast<unsigned>(output_width), static_cast<unsigned>(output_height),
                       FRAME_PITCH);
  // The frame's sound is produced even when no batch callback is set. The count is in stereo
  // frames, one left and right pair each, as the callback expects.
  int n = pcmout_frame();
  if (host_audio_batch) host_audio_batch(&pcmout_frame_buffer[0][0], static_cast<size_t>(n));

  bool updated = false;
  host_env(lr::ENV_GET_VARIABLE_UPDATE, &updated);
  if (updated) host_apply_options();
}

// A constant, so a buffer the host sized once fits every later state, whatever game or machine is
// loaded.
QUENDEL_EXPORT size_t retro_serialize_size() { return SNAPSHOT_SIZE; }

QUENDEL_EXPORT bool retro_serialize(void* data, size_t size) {
  // The size has to match exactly; a larger buffer is refused as well as a smaller one.
  if (!data || size != SNAPSHOT_SIZE || !host_game_loaded) return false;
  snapshot_write(static_cast<uint8_t*>(data));
  return true;
}

QUENDEL_EXPORT bool retro_unserialize(const void* data, size_t size) {
  if (!data || size != SNAPSHOT_SIZE || !host_game_loaded) return false;
  return snapshot_read(static_cast<const uint8_t*>(data)) != 0;
}

QUENDEL_EXPORT void retro_cheat_reset() {}
QUENDEL_EXPORT void retro_cheat_set(unsigned, bool, const char*) {}

// The directory part of the game path: up to its last '/', else its last '\\', else empty.
static void host_set_game_dir(const char* path) {
  // strncpy adds no terminator when the path fills the space, so the next line always writes one.
  std::strncpy(host_game_dir, path, HOST_PATH_MAX - 1);
  host_game_dir[HOST_PATH_MAX - 1] = 0;
  // For example, "/roms/md/a.bin" becomes "/roms/md", and a bare "a.bin" becomes empty. A
  // backslash counts only when the path has no slash at all.
  char* cut = std::strrchr(host_game_dir, '/');
  if (!cut) cut = std::strrchr(host_game_dir, '\\');
  if (cut) *cut = 0;
  else host_game_dir[0] = 0;
}

QUENDEL_EXPORT bool retro_load_game(const lr::game_info* info) {
  // Whatever happens below, the previous game is over.
  host_game_end();
  if (!info || !info->path) return false;
  // A cut copy of the path would name another directory; refuse it instead.
  if (std::strlen(info->path) >= HOST_PATH_MAX) {
    host_message(lr::LOG_ERROR, "Unable to open file.\n");
    return false;
  }
  // Has to be filled before the directory query, because it is the fallback for the system
  // directory.
  host_set_game_dir(info->path);

  const char* sysdir = nullptr;
  // The host may accept the command and still give a null pointer, so both results are tested.
  if (!host_env(lr::ENV_GET_SYSTEM_DIRECTORY, &sysdir) || !sysdir) {
    host_message(lr::LOG_INFO, "[quendel]: Defaulting system directory to %s.\n", host_game_dir);
    sysdir = host_game_dir;
  }
  host_build_paths(sysdir);
  // Runs while machine_model is MODEL_NONE, so model and region choices are only stored and no
  // machine is rebuilt; the image load that follows finds them in user_settings.
  host_apply_options();

  if (!game_image_load(info->path)) return false;

  // Uses the same flag that retro_get_region reports, so the frame rate and the region agree.
  pcmout_open(pal_timing ? FRAME_RATE_PAL : FRAME_RATE_NTSC);
  machine_setup();
  machine_restart();
  // Comes after set-up and restart because the Mega CD's set-up clears its backup RAM and would
  // wipe anything read earlier.
  if (machine_model == MODEL_MCD) host_backup_ram_restore();
  // Fills output_width and output_height for retro_get_system_av_info, which the host calls after
  // a load; the result can be ignored because no geometry has been announced yet.
  host_measure_output();
  // Set last, so every failure path above leaves run, reset and save states disabled.
  host_game_loaded = true;
  return true;
}

QUENDEL_EXPORT bool retro_load_game_special(unsigned, const lr::game_info*, size_t) { return false; }

QUENDEL_EXPORT void retro_unload_game() { host_game_end(); }

QUENDEL_EXPORT unsigned retro_get_region() { return pal_timing ? lr::REGION_PAL : lr::REGION_NTSC; }

QUENDEL_EXPORT void* retro_get_memory_data(unsigned id) {
  return id == lr::MEMORY_SAVE_RAM ? cartram_host_data() : nullptr;
}

QUENDEL_EXPORT size_t retro_get_memory_size(unsigned id) { return id == lr::MEMORY_SAVE_RAM ? cartram_host_size() : 0; }

// Adds the border on both sides to the active view: a 320 x 224 view with view_x 0 and view_y 8
// gives 320 x 240. Returns whether the size differs from the previous one.
bool host_measure_output() {
  int32_t width = frame_surface.view_w + 2 * frame_surface.view_x;
  int32_t height = frame_surface.view_h + 2 * frame_surface.view_y;
  if (user_settings.cvid_enabled) {
    // Bit 0 of VDP register 12 selects the 40-cell line, which decides which of the two filter
    // widths applies.
    const bool wide = vdp_regs[12] & 1;
    width = wide ? cvid_md_output_width(width) : cvid_sms_output_width(width);
  }
  // Both must hold: the double-field option alone leaves the height as it is until the VDP really
  // interlaces, when 240 lines become 480.
  if (user_settings.interlace_double && vdp_interlace) height *= 2;
  bool changed = width != output_width || height != output_height;
  output_width = width;
  output_height = height;
  return changed;
}
