/*
 * Fixes the values and memory layouts on which the host and the core must agree exactly; it holds
 * no state and no behaviour beyond one id helper. Control passes through plain function pointers
 * the host hands over, and most requests go through a single environment callback that takes a
 * command number and an untyped pointer. The compiler cannot check that pointer, so the type noted
 * beside each command is the contract. Changing a number, a field's type or the field order breaks
 * the exchange with hosts built against the same interface.
 */
#pragma once
// Our declaration of the libretro API, version 1: the numbers, records and callback
// shapes the core and our headless host exchange. Written for this project only.
#include <cstddef>
#include <cstdint>

namespace lr {

inline constexpr unsigned API_VERSION = 1;

// Device types; a sub-class id is ((n + 1) << 8) | base type.
inline constexpr unsigned DEVICE_NONE = 0;
inline constexpr unsigned DEVICE_JOYPAD = 1;
inline constexpr unsigned DEVICE_MOUSE = 2;
inline constexpr unsigned DEVICE_KEYBOARD = 3;
inline constexpr unsigned DEVICE_LIGHTGUN = 4;
inline constexpr unsigned DEVICE_ANALOG = 5;
inline constexpr unsigned DEVICE_POINTER = 6;
inline constexpr unsigned DEVICE_MASK = 0xFF;
// For example, base 1 with n = 1 gives 0x201 and base 4 with n = 1 gives 0x204. Masking with
// DEVICE_MASK gives the base type back.
constexpr unsigned device_subclass(unsigned base, unsigned n) { return ((n + 1) << 8) | base; }

inline constexpr unsigned JOYPAD_B = 0, JOYPAD_Y = 1, JOYPAD_SELECT = 2, JOYPAD_START = 3, JOYPAD_UP = 4,
                          JOYPAD_DOWN = 5, JOYPAD_LEFT = 6, JOYPAD_RIGHT = 7, JOYPAD_A = 8, JOYPAD_X = 9, JOYPAD_L = 10,
                          JOYPAD_R = 11, JOYPAD_L2 = 12, JOYPAD_R2 = 13, JOYPAD_L3 = 14, JOYPAD_R3 = 15;

inline constexpr unsigned ANALOG_INDEX_LEFT = 0, ANALOG_INDEX_RIGHT = 1, ANALOG_INDEX_BUTTON = 2;
inline constexpr unsigned ANALOG_X = 0, ANALOG_Y = 1;

inline constexpr unsigned MOUSE_X = 0, MOUSE_Y = 1, MOUSE_LEFT = 2, MOUSE_RIGHT = 3, MOUSE_WHEELUP = 4,
                          MOUSE_WHEELDOWN = 5, MOUSE_MIDDLE = 6;

// Some ids have two names: 3 is both AUX_A and CURSOR, and 4 is both AUX_B and TURBO, so a map
// should use only one of each pair.
inline constexpr unsigned LIGHTGUN_X = 0, LIGHTGUN_Y = 1, LIGHTGUN_TRIGGER = 2, LIGHTGUN_AUX_A = 3, LIGHTGUN_CURSOR = 3,
                          LIGHTGUN_AUX_B = 4, LIGHTGUN_TURBO = 4, LIGHTGUN_PAUSE = 5, LIGHTGUN_START = 6,
                          LIGHTGUN_SELECT = 7, LIGHTGUN_AUX_C = 8, LIGHTGUN_DPAD_UP = 9, LIGHTGUN_DPAD_DOWN = 10,
                          LIGHTGUN_DPAD_LEFT = 11, LIGHTGUN_DPAD_RIGHT = 12, LIGHTGUN_SCREEN_X = 13,
                          LIGHTGUN_SCREEN_Y = 14, LIGHTGUN_IS_OFFSCREEN = 15, LIGHTGUN_RELOAD = 16;

inline constexpr unsigned POINTER_X = 0, POINTER_Y = 1, POINTER_PRESSED = 2;

// Environment commands
inline constexpr unsigned ENV_SET_PERFORMANCE_LEVEL = 8;  // const unsigned*
// The host stores a pointer to its own string, so the core must not free it.
inline constexpr unsigned ENV_GET_SYSTEM_DIRECTORY = 9;   // const char**
inline constexpr unsigned ENV_SET_PIXEL_FORMAT = 10;      // const pixel_format*
inline constexpr unsigned ENV_GET_VARIABLE = 15;          // variable*
inline constexpr unsigned ENV_SET_VARIABLES = 16;         // const variable[], ends {null, null}
// The host sets the flag when an option has changed since the core last read the values.
inline constexpr unsigned ENV_GET_VARIABLE_UPDATE = 17;   // bool*
inline constexpr unsigned ENV_GET_LOG_INTERFACE = 27;     // log_callback*
inline constexpr unsigned ENV_SET_CONTROLLER_INFO = 35;   // const controller_info[], ends {null, 0}
inline constexpr unsigned ENV_SET_GEOMETRY = 37;          // const game_geometry*

// The numbers are tied to the core's own levels by a static_assert in entry.cpp.
enum log_level { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3 };
enum pixel_format { PIXEL_0RGB1555 = 0, PIXEL_XRGB8888 = 1, PIXEL_RGB565 = 2 };

inline constexpr unsigned MEMORY_SAVE_RAM = 0, MEMORY_RTC = 1, MEMORY_SYSTEM_RAM = 2, MEMORY_VIDEO_RAM = 3;
inline constexpr unsigned REGION_NTSC = 0, REGION_PAL = 1;

extern "C" {

// Serves in both directions. When options are declared, value holds the label, a semicolon and the
// choices separated by bars. When one is queried, the core fills key and the host fills value.
struct variable {
  const char* key;
  const char* value;
};

struct controller_description {
  const char* desc;
  unsigned id;
};

struct controller_info {
  const controller_description* types;
  unsigned num_types;
};

// The host receives bare pointers, so the strings must outlive the call; string literals do.
struct system_info {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;
  bool need_fullpath;
  bool block_extract;
};

// The base size may change while a game runs, but must stay within the maximum.
struct game_geometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;
};

struct system_timing {
  double fps;
  double sample_rate;
};

struct system_av_info {
  game_geometry geometry;
  system_timing timing;
};

// Either path or data may be null, depending on how the host loads games, so the core tests what
// it uses.
struct game_info {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

using log_printf_fn = void (*)(log_level level, const char* fmt, ...);
// Filled in by the host in answer to ENV_GET_LOG_INTERFACE.
struct log_callback {
  log_printf_fn log;
};

using environment_fn = bool (*)(unsigned cmd, void* data);
using video_refresh_fn = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using audio_sample_fn = void (*)(int16_t left, int16_t right);
using audio_sample_batch_fn = size_t (*)(const int16_t* data, size_t frames);
using input_poll_fn = void (*)();
using input_state_fn = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

}  // extern "C"

}  // namespace lr
