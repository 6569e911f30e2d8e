#pragma once
// Drives the core through its exported entry points, as a host would, and
// reads results back from save-state images.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/machine.h"
#include "libretro/libretro_api.h"

extern "C" {
void retro_set_environment(lr::environment_fn);
void retro_set_video_refresh(lr::video_refresh_fn);
void retro_set_audio_sample(lr::audio_sample_fn);
void retro_set_audio_sample_batch(lr::audio_sample_batch_fn);
void retro_set_input_poll(lr::input_poll_fn);
void retro_set_input_state(lr::input_state_fn);
void retro_init();
void retro_deinit();
bool retro_load_game(const lr::game_info*);
void retro_unload_game();
void retro_run();
void retro_reset();
size_t retro_serialize_size();
bool retro_serialize(void*, size_t);
bool retro_unserialize(const void*, size_t);
void* retro_get_memory_data(unsigned);
size_t retro_get_memory_size(unsigned);
}

namespace core_session {

inline std::vector<uint16_t> last_picture;
inline unsigned last_width, last_height;
inline uint16_t pad_buttons;                        // host joypad bits of port 0
inline std::map<std::string, std::string> options;  // answered to GET_VARIABLE; others unset
inline std::string system_dir;                      // answered to GET_SYSTEM_DIRECTORY when set

// The warnings and errors logged, as printed (the first 256 of a process
// that never clears them).
inline std::vector<std::string> log_lines;

inline void log(lr::log_level level, const char* fmt, ...) {
  if (level < lr::LOG_WARN) return;
  char line[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (log_lines.size() < 256) log_lines.emplace_back(line);
  std::fputs(line, stderr);
}

inline bool environment(unsigned cmd, void* data) {
  if (cmd == lr::ENV_SET_PIXEL_FORMAT) return true;
  if (cmd == lr::ENV_GET_LOG_INTERFACE) {
    static_cast<lr::log_callback*>(data)->log = log;
    return true;
  }
  if (cmd == lr::ENV_GET_SYSTEM_DIRECTORY && !system_dir.empty()) {
    *static_cast<const char**>(data) = system_dir.c_str();
    return true;
  }
  if (cmd == lr::ENV_GET_VARIABLE) {
    auto* var = static_cast<lr::variable*>(data);
    auto found = var->key ? options.find(var->key) : options.end();
    var->value = found == options.end() ? nullptr : found->second.c_str();
    return var->value != nullptr;
  }
  return false;
}
inline void video(const void* data, unsigned w, unsigned h, size_t pitch) {
  last_width = w;
  last_height = h;
  last_picture.assign(static_cast<size_t>(w) * h, 0);
  if (!data) return;
  for (unsigned y = 0; y < h; ++y)
    std::memcpy(&last_picture[static_cast<size_t>(y) * w], static_cast<const uint8_t*>(data) + y * pitch, w * 2u);
}
inline size_t audio(const int16_t*, size_t frames) { return frames; }
inline int poll_count;  // host input polls so far
inline void poll() { ++poll_count; }
inline int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port != 0 || (device & lr::DEVICE_MASK) != lr::DEVICE_JOYPAD || id > 15) return 0;
  return (pad_buttons >> id) & 1;
}

// Starts the core (once per process) and loads the image at path.
inline bool load(const std::string& path) {
  static bool started = false;
  if (!started) {
    retro_set_environment(environment);
    retro_set_video_refresh(video);
    retro_set_audio_sample(nullptr);
    retro_set_audio_sample_batch(audio);
    retro_set_input_poll(poll);
    retro_set_input_state(input);
    retro_init();
    started = true;
  }
  pad_buttons = 0;
  lr::game_info info{path.c_str(), nullptr, 0, nullptr};
  return retro_load_game(&info);
}

// The CPUs' start phase is drawn from one sequence at every load and reset. A
// test whose readings depend on it starts from the phase a fresh process
// starts with (or from a state of its own), and leaves the sequence as it
// found it for the tests after it.
class start_phase_kept {
 public:
  explicit start_phase_kept(uint32_t state = 1) : kept_(machine_random_state) { machine_random_state = state; }
  start_phase_kept(const start_phase_kept&) = delete;
  start_phase_kept& operator=(const start_phase_kept&) = delete;
  ~start_phase_kept() { machine_random_state = kept_; }

 private:
  uint32_t kept_;
};

inline void run(int frames) {
  for (int i = 0; i < frames; ++i) retro_run();
}

inline std::vector<uint8_t> serialize() {
  std::vector<uint8_t> state(retro_serialize_size());
  if (!retro_serialize(state.data(), state.size())) state.clear();
  return state;
}

// Blocks of a Mega Drive image without SVP: after the header, RAM, I/O, VDP
// and sound blocks come the 68000 registers, then the Z80 record.
inline constexpr size_t MD_CPU68K_BLOCK = 0x12025 + 66885 + 3572;
inline constexpr size_t MD_Z80_BLOCK = MD_CPU68K_BLOCK + 90;
// 8-bit image: header, 8 KB RAM, I/O, VDP and YM2413 sound blocks, then the Z80.
inline constexpr size_t SMS_Z80_BLOCK = 0x2020 + 66885 + 6172;

inline uint32_t le32(const std::vector<uint8_t>& s, size_t at) {
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | static_cast<uint32_t>(s[at + 3]) << 24;
}

// A 68000 work-RAM word (address FF0000 + offset) from a Mega Drive state image.
inline uint16_t md_ram_word(const std::vector<uint8_t>& state, uint32_t offset) {
  size_t at = 0x10 + (offset & 0xFFFE);
  return static_cast<uint16_t>(state[at] | state[at + 1] << 8);
}

inline std::string program(const char* name) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/console/" + name + ".bin";
}
// Where the sessions write the images they make.
inline std::string scratch_dir() {
  std::string dir = std::string(QUENDEL_BINARY_DIR) + "/tests/console";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

// Test processes run side by side and share these files: each writes its own
// copy and renames it into place, so that no reader sees a file half written.
inline void write_shared_file(const std::string& path, const std::vector<char>& bytes) {
  std::string mine = path + "." + std::to_string(getpid());
  if (FILE* f = std::fopen(mine.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::error_code ignored;
  std::filesystem::rename(mine, path, ignored);
}

// A blank 32 KB 8-bit cartridge (the Z80 runs NOPs): enough for what the
// 8-bit machine does around its program. The extension picks the machine:
// "sms" Master System II, "gg" Game Gear. Within a few frames the NOPs run on
// into work RAM, so a test that counts what the Z80 does uses a program of its
// own.
inline std::string blank_8bit(const char* extension) {
  std::string path = scratch_dir() + "/blank." + extension;
  write_shared_file(path, std::vector<char>(0x8000, 0));
  return path;
}
inline std::string sms_blank() { return blank_8bit("sms"); }

// The demo with a Pico header: the same program on the Pico's machine.
inline std::string pico_demo() {
  std::string path = scratch_dir() + "/demo_pico.bin";
  std::vector<char> rom;
  if (FILE* f = std::fopen((std::string(QUENDEL_BINARY_DIR) + "/demo/demo.bin").c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) rom.insert(rom.end(), buffer, buffer + n);
    std::fclose(f);
  }
  if (rom.size() > 0x110) std::memcpy(&rom[0x100], "SEGA PICO       ", 16);
  write_shared_file(path, rom);
  return path;
}

inline std::string demo_path() { return std::string(QUENDEL_BINARY_DIR) + "/demo/demo.bin"; }

}  // namespace core_session
