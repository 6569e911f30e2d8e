// quendel_host: a headless libretro host. It loads a core with dlopen as a frontend
// does, answers the environment, runs a game for N frames with scripted input and
// writes what the core shows and plays.
#include <dlfcn.h>
#include <png.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libretro/libretro_api.h"

namespace {

const char usage_text[] =
    "usage: quendel_host [options] CORE.so [GAME]\n"
    "\n"
    "Loads CORE.so, loads GAME (when given) and runs it for --frames frames.\n"
    "\n"
    "  --frames N             frames to run after the load (default 1)\n"
    "  --system-dir DIR       answer GET_SYSTEM_DIRECTORY with DIR (default: refuse)\n"
    "  --option KEY=VALUE     answer GET_VARIABLE for KEY (repeatable)\n"
    "  --options-file FILE    KEY=VALUE lines (blank lines and # comments skipped)\n"
    "  --option-at N:KEY=VALUE  change an option before frame N and report it through\n"
    "                         GET_VARIABLE_UPDATE (repeatable)\n"
    "  --input SCRIPT         scripted input: comma-separated FROM[-TO]:PORT:ITEMS, held\n"
    "                         on frames FROM..TO inclusive, ITEMS joined by '+':\n"
    "                           joypad: b y select start up down left right a x l r\n"
    "                                   l2 r2 l3 r3\n"
    "                           mouse:  mouse.left mouse.right mouse.middle\n"
    "                                   mouse.wheelup mouse.wheeldown\n"
    "                           gun:    gun.trigger gun.cursor gun.turbo gun.pause\n"
    "                                   gun.start\n"
    "                           pointer.pressed\n"
    "                           NAME=VALUE (-32768..32767): lx ly rx ry (analog sticks),\n"
    "                                   px py (pointer), mx my (mouse movement)\n"
    "                         Where entries overlap the later one gives a value.\n"
    "  --input-file FILE      the same script, one entry per line ('#' comments)\n"
    "  --controller PORT=ID   retro_set_controller_port_device after the load (ID in hex\n"
    "                         with 0x, or decimal; repeatable)\n"
    "  --reset-at N           retro_reset before frame N (repeatable)\n"
    "  --png FILE             write the last picture as PNG\n"
    "  --png-every K          also write every Kth frame's picture; with --png FILE the\n"
    "                         name gets _NNNNN before its extension\n"
    "  --wav FILE             write all sound as a 44,100 Hz stereo WAV file\n"
    "  --load-state FILE      retro_unserialize the file's bytes after the load\n"
    "  --save-state FILE      retro_serialize after the run and write the image\n"
    "  --no-log               offer no log interface\n"
    "  --no-rgb565            refuse SET_PIXEL_FORMAT\n"
    "  --trace-env            print every environment call to stderr\n"
    "  --info                 print system, options, controllers, av info, region and\n"
    "                         memory sizes to stdout\n"
    "  --help                 this text\n"
    "\n"
    "Log lines of the core go to stderr as 'LEVEL: message'.\n"
    "Exit status: 0 done, 1 the game did not load, 2 bad usage, 3 a file or state\n"
    "operation failed, 4 the core could not be loaded.\n";

// One value the host reports: device, index and id as the core asks for them.
struct input_value {
  unsigned device, index, id;
  int16_t value;
};

// One script entry: the values hold on frames from..to inclusive, on one port. Frames count from
// 0, as current_frame does.
struct input_step {
  long from, to;
  unsigned port;
  std::vector<input_value> values;
};

// Applied just before the frame with this number runs; an entry whose frame is not reached has no
// effect.
struct option_change {
  long frame;
  std::string key, value;
};

struct host_config {
  std::string core, game, system_dir, png, wav, load_state, save_state;
  long frames = 1;
  long png_every = 0;
  bool no_log = false, no_rgb565 = false, trace = false, info = false;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<option_change> option_changes;
  std::vector<input_step> input;
  std::vector<std::pair<unsigned, unsigned>> controllers;
  std::vector<long> resets;
};

// The libretro callbacks carry no user pointer, so the configuration and the captured output live
// in globals that both main and the callbacks reach.
host_config cfg;
// What GET_VARIABLE answers from. The core receives pointers into these strings; adding other keys
// to a map does not move them, but assigning a new value to the same key can invalidate the old
// pointer.
std::map<std::string, std::string> option_values;
// Set when --option-at changes a value and cleared as soon as the core asks, so several changes
// before one question are reported once.
bool options_updated = false;
// What the core announced through SET_VARIABLES, kept for --info. These values are not used to
// answer GET_VARIABLE.
std::vector<std::pair<std::string, std::string>> declared_options;
std::vector<std::vector<std::pair<std::string, unsigned>>> declared_ports;
// Owns the string whose address the core is given, so the pointer stays good after the callback
// returns.
std::string system_dir_storage;
// Written by the frame loop in main and read by input_state to find the script entries in force.
long current_frame = 0;

// RGB565 pixels without row padding, last_w * last_h of them. It holds the latest real picture,
// which may be older than the current frame.
std::vector<uint16_t> last_picture;
unsigned last_w = 0, last_h = 0;
bool have_picture = false;
// Left and right samples interleaved, collected for the whole run and held in memory until
// write_wav.
std::vector<int16_t> sound;

const char* level_name(lr::log_level level) {
  switch (level) {
    case lr::LOG_DEBUG: return "DEBUG";
    case lr::LOG_INFO: return "INFO";
    case lr::LOG_WARN: return "WARN";
    case lr::LOG_ERROR: return "ERROR";
  }
  return "LOG";
}

// Adds the level but no newline, because libretro log messages bring their own.
void core_log(lr::log_level level, const char* fmt, ...) {
  std::fprintf(stderr, "%s: ", level_name(level));
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void trace(const char* fmt, ...) {
  if (!cfg.trace) return;
  std::fprintf(stderr, "env: ");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

// Handles the calls this host knows and returns false for others, which in libretro means
// unsupported. Pointers the core passes in are read during the call, and strings that are needed
// later are copied.
bool environment(unsigned cmd, void* data) {
  switch (cmd) {
    case lr::ENV_SET_PERFORMANCE_LEVEL:
      trace("%u SET_PERFORMANCE_LEVEL %u", cmd, *static_cast<const unsigned*>(data));
      return true;
    case lr::ENV_GET_SYSTEM_DIRECTORY:
      if (cfg.system_dir.empty()) {
        trace("%u GET_SYSTEM_DIRECTORY refused", cmd);
        return false;
      }
      system_dir_storage = cfg.system_dir;
      *static_cast<const char**>(data) = system_dir_storage.c_str();
      trace("%u GET_SYSTEM_DIRECTORY %s", cmd, system_dir_storage.c_str());
      return true;
    case lr::ENV_SET_PIXEL_FORMAT: {
      int fmt = *static_cast<const int*>(data);
      trace("%u SET_PIXEL_FORMAT %d %s", cmd, fmt, (cfg.no_rgb565 || fmt != lr::PIXEL_RGB565) ? "refused" : "accepted");
      // RGB565 is the one format accepted, as video_refresh copies two bytes per pixel and
      // write_png splits them as 5-6-5.
      return !cfg.no_rgb565 && fmt == lr::PIXEL_RGB565;
    }
    case lr::ENV_GET_VARIABLE: {
      auto* v = static_cast<lr::variable*>(data);
      auto it = option_values.find(v->key ? v->key : "");
      // A key that was not set on the command line gets a null value and a false result, even when
      // the core declared it with a default.
      v->value = it == option_values.end() ? nullptr : it->second.c_str();
      trace("%u GET_VARIABLE %s %s", cmd, v->key ? v->key : "(null)", v->value ? v->value : "(none)");
      return v->value != nullptr;
    }
    case lr::ENV_SET_VARIABLES: {
      declared_options.clear();
      // The array carries no length; an entry with a null key ends it.
      for (auto* v = static_cast<const lr::variable*>(data); v->key; ++v)
        declared_options.emplace_back(v->key, v->value ? v->value : "");
      trace("%u SET_VARIABLES %zu", cmd, declared_options.size());
      return true;
    }
    case lr::ENV_GET_VARIABLE_UPDATE:
      *static_cast<bool*>(data) = options_updated;
      if (options_updated) trace("%u GET_VARIABLE_UPDATE true", cmd);
      options_updated = false;
      return true;
    case lr::ENV_GET_LOG_INTERFACE:
      trace("%u GET_LOG_INTERFACE %s", cmd, cfg.no_log ? "refused" : "given");
      if (cfg.no_log) return false;
      static_cast<lr::log_callback*>(data)->log = core_log;
      return true;
    case lr::ENV_SET_CONTROLLER_INFO: {
      declared_ports.clear();
      // The outer array ends at an entry with null types, while each port's inner list is counted
      // by num_types.
      for (auto* p = static_cast<const lr::controller_info*>(data); p->types; ++p) {
        std::vector<std::pair<std::string, unsigned>> types;
        for (unsigned i = 0; i < p->num_types; ++i) types.emplace_back(p->types[i].desc, p->types[i].id);
        declared_ports.push_back(types);
      }
      trace("%u SET_CONTROLLER_INFO %zu", cmd, declared_ports.size());
      return true;
    }
    case lr::ENV_SET_GEOMETRY: {
      // The new geometry is only traced. The size used for pictures comes from the width and
      // height passed to video_refresh.
      auto* g = static_cast<const lr::game_geometry*>(data);
      trace("%u SET_GEOMETRY %ux%u max %ux%u aspect %.6f frame %ld", cmd, g->base_width, g->base_height, g->max_width,
            g->max_height, g->aspect_ratio, current_frame);
      return true;
    }
    default: trace("%u unknown", cmd); return false;
  }
}

// A null data pointer is how a libretro core says the frame repeats the last one, so the earlier
// picture is kept. Rows are copied one at a time because pitch, in bytes, may exceed the row: a
// picture 320 wide with a pitch of 1024 uses 640 bytes of each 1024.
void video_refresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  if (!data || width == 0 || height == 0) return;
  last_picture.assign(static_cast<size_t>(width) * height, 0);
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(&last_picture[static_cast<size_t>(y) * width], static_cast<const uint8_t*>(data) + y * pitch,
                width * 2);
  last_w = width;
  last_h = height;
  have_picture = true;
}

void audio_sample(int16_t l, int16_t r) {
  sound.push_back(l);
  sound.push_back(r);
}

// A frame is one left and one right sample, hence the factor of 2. The return value tells the core
// that the whole batch was taken.
size_t audio_batch(const int16_t* data, size_t frames) {
  sound.insert(sound.end(), data, data + frames * 2);
  return frames;
}

// Has nothing to do, since input_state works out each answer from the script and the current frame
// when asked.
void input_poll() {}

// Goes through the entire script without stopping at the first match, which is what lets a later
// entry override an earlier one. If 0-9:0:lx=100 is followed by 5:0:lx=0, frame 5 reports 0 and
// frame 6 reports 100 again.
int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
  device &= lr::DEVICE_MASK;  // a subclass asks as its base device
  int16_t answer = 0;
  for (const input_step& s : cfg.input) {
    if (s.port != port || current_frame < s.from || current_frame > s.to) continue;
    for (const input_value& v : s.values)
      if (v.device == device && v.index == index && v.id == id) answer = v.value;
  }
  return answer;
}

bool write_png(const std::string& path, const std::vector<uint16_t>& pic, unsigned w, unsigned h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handler of our own, libpng reports a later error by jumping back to this setjmp,
  // which then returns nonzero and takes the same exit as a failed creation.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      uint16_t p = pic[static_cast<size_t>(y) * w + x];
      unsigned r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
      // Repeating the top bits at the bottom stretches a channel over the full 8 bits: 31 becomes
      // 255 and 16 becomes 132. A plain shift would leave white at 248.
      row[x * 3 + 0] = static_cast<uint8_t>(r << 3 | r >> 2);
      row[x * 3 + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
      row[x * 3 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at fclose, so its result decides whether the picture was
  // really written.
  return std::fclose(f) == 0;
}

// Appends the low bytes of v, lowest first, whatever the byte order of the machine. 44100 is
// 0xAC44, so in four bytes it gives 44 AC 00 00.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the whole file in memory and writes it in one go. Samples go out as the core delivered
// them, with no resampling; a run without sound gives a 44-byte file that is just the header.
bool write_wav(const std::string& path) {
  std::vector<uint8_t> out;
  uint32_t data_bytes = static_cast<uint32_t>(sound.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, so 36 of them count,
  // plus the sample data.
  put_le(out, 36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 2, 2);  // stereo
  put_le(out, 44100, 4);
  put_le(out, 44100 * 4, 4);  // bytes per second
  put_le(out, 4, 2);          // bytes per frame
  put_le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, data_bytes, 4);
  for (int16_t s : sound) put_le(out, static_cast<uint16_t>(s), 2);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that the file is closed even when the write fell short.
  return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells which it was.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_file(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The whole string must be a number, so 12x and an empty string are refused, and out is left alone
// on failure. Base 0 lets the prefix pick the base: 0x10 gives 16, and a leading 0 means octal, so
// 010 gives 8.
bool parse_long(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  out = v;
  return true;
}

// Splits at the first equals sign, so a=b=c gives the key a and the value b=c. An empty value is
// allowed, an empty key is not.
bool split_kv(const std::string& s, std::string& k, std::string& v) {
  auto eq = s.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  k = s.substr(0, eq);
  v = s.substr(eq + 1);
  return true;
}

struct input_name {
  const char* name;
  unsigned device, index, id;
};

// Buttons (reported as 1 while held) and the axes given as NAME=VALUE.
const input_name input_buttons[] = {
    {"b", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_B},
    {"y", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_Y},
    {"select", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_SELECT},
    {"start", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_START},
    {"up", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_UP},
    {"down", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_DOWN},
    {"left", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_LEFT},
    {"right", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_RIGHT},
    {"a", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_A},
    {"x", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_X},
    {"l", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_L},
    {"r", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_R},
    {"l2", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_L2},
    {"r2", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_R2},
    {"l3", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_L3},
    {"r3", lr::DEVICE_JOYPAD, 0, lr::JOYPAD_R3},
    {"mouse.left", lr::DEVICE_MOUSE, 0, lr::MOUSE_LEFT},
    {"mouse.right", lr::DEVICE_MOUSE, 0, lr::MOUSE_RIGHT},
    {"mouse.middle", lr::DEVICE_MOUSE, 0, lr::MOUSE_MIDDLE},
    {"mouse.wheelup", lr::DEVICE_MOUSE, 0, lr::MOUSE_WHEELUP},
    {"mouse.wheeldown", lr::DEVICE_MOUSE, 0, lr::MOUSE_WHEELDOWN},
    {"gun.trigger", lr::DEVICE_LIGHTGUN, 0, lr::LIGHTGUN_TRIGGER},
    {"gun.cursor", lr::DEVICE_LIGHTGUN, 0, lr::LIGHTGUN_CURSOR},
    {"gun.turbo", lr::DEVICE_LIGHTGUN, 0, lr::LIGHTGUN_TURBO},
    {"gun.pause", lr::DEVICE_LIGHTGUN, 0, lr::LIGHTGUN_PAUSE},
    {"gun.start", lr::DEVICE_LIGHTGUN, 0, lr::LIGHTGUN_START},
    {"pointer.pressed", lr::DEVICE_POINTER, 0, lr::POINTER_PRESSED},
};
// Kept apart from the buttons so that each name has one valid form: lx without a value is refused,
// and so is start=1.
const input_name input_axes[] = {
    {"lx", lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_X},
    {"ly", lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_Y},
    {"rx", lr::DEVICE_ANALOG, lr::ANALOG_INDEX_RIGHT, lr::ANALOG_X},
    {"ry", lr::DEVICE_ANALOG, lr::ANALOG_INDEX_RIGHT, lr::ANALOG_Y},
    {"px", lr::DEVICE_POINTER, 0, lr::POINTER_X},
    {"py", lr::DEVICE_POINTER, 0, lr::POINTER_Y},
    {"mx", lr::DEVICE_MOUSE, 0, lr::MOUSE_X},
    {"my", lr::DEVICE_MOUSE, 0, lr::MOUSE_Y},
};

// Appends at most one value. An empty item or none is accepted and adds nothing, which permits an
// entry that holds no input.
bool parse_input_item(const std::string& item, std::vector<input_value>& out) {
  if (item.empty() || item == "none") return true;
  auto eq = item.find('=');
  if (eq == std::string::npos) {
    for (const input_name& n : input_buttons)
      if (item == n.name) {
        out.push_back({n.device, n.index, n.id, 1});
        return true;
      }
    return false;
  }
  long v;
  if (!parse_long(item.substr(eq + 1), v) || v < -32768 || v > 32767) return false;
  const std::string name = item.substr(0, eq);
  for (const input_name& n : input_axes)
    if (name == n.name) {
      out.push_back({n.device, n.index, n.id, static_cast<int16_t>(v)});
      return true;
    }
  return false;
}

// Takes its text by value because it trims it in place. As an example, 10-20:0:a+lx=-5 becomes
// frames 10 to 20 on port 0 with joypad A at 1 and the left stick's X at -5.
bool parse_input_entry(std::string e, std::vector<input_step>& out) {
  while (!e.empty() && (e.back() == ' ' || e.back() == '\r')) e.pop_back();
  while (!e.empty() && e.front() == ' ') e.erase(0, 1);
  if (e.empty() || e[0] == '#') return true;
  auto c1 = e.find(':');
  // Without this test a missing first colon would make c1 + 1 wrap round to 0, and the search
  // would start over from the beginning.
  auto c2 = c1 == std::string::npos ? c1 : e.find(':', c1 + 1);
  if (c2 == std::string::npos) return false;
  std::string range = e.substr(0, c1), port = e.substr(c1 + 1, c2 - c1 - 1), items = e.substr(c2 + 1);
  input_step s{};
  // Only the part before the first colon is searched, so the minus sign of an axis value is not
  // taken for a range. A frame number cannot be negative: -5 leaves an empty FROM, which
  // parse_long refuses.
  auto dash = range.find('-');
  if (!parse_long(range.substr(0, dash), s.from)) return false;
  s.to = s.from;
  if (dash != std::string::npos && !parse_long(range.substr(dash + 1), s.to)) return false;
  long p;
  if (!parse_long(port, p) || p < 0) return false;
  s.port = static_cast<unsigned>(p);
  size_t pos = 0;
  // The comparison includes the end so that an empty list or a trailing plus is still handed on as
  // one empty item; the break below ends the loop.
  while (pos <= items.size()) {
    auto plus = items.find('+', pos);
    if (!parse_input_item(items.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos), s.values))
      return false;
    if (plus == std::string::npos) break;
    pos = plus + 1;
  }
  out.push_back(s);
  return true;
}

// Appends to cfg.input, so repeated --input and --input-file options build one script in
// command-line order. Entries before a bad one have already been added, but the caller then gives
// up.
bool parse_input_list(const std::string& text, char sep) {
  size_t pos = 0;
  while (pos <= text.size()) {
    auto end = text.find(sep, pos);
    std::string e = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!parse_input_entry(e, cfg.input)) {
      std::fprintf(stderr, "quendel_host: bad input entry '%s'\n", e.c_str());
      return false;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return true;
}

bool read_text(const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool parse_options_file(const std::string& path) {
  std::string text;
  if (!read_text(path, text)) {
    std::fprintf(stderr, "quendel_host: cannot read %s\n", path.c_str());
    return false;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The test looks at the first character alone: a line with a space before its # is read as an
    // option. Spaces around the key and value are kept too.
    if (line.empty() || line[0] == '#') continue;
    std::string k, v;
    if (!split_kv(line, k, v)) {
      std::fprintf(stderr, "quendel_host: bad option line '%s'\n", line.c_str());
      return false;
    }
    cfg.options.emplace_back(k, v);
  }
  return true;
}

// 0 parsed, 1 help shown, 2 bad usage.
int parse_args(int argc, char** argv) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, even one that starts with a dash, and moves
    // i past it. The conditions below call it first, so the parsers after it see v only once it
    // holds a value.
    auto need = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quendel_host: %s needs a value\n", a.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      return 1;
    } else if (a == "--frames") {
      if (!need(v) || !parse_long(v, cfg.frames) || cfg.frames < 0) return 2;
    } else if (a == "--system-dir") {
      if (!need(cfg.system_dir)) return 2;
    } else if (a == "--option") {
      std::string k, val;
      if (!need(v) || !split_kv(v, k, val)) return 2;
      cfg.options.emplace_back(k, val);
    } else if (a == "--options-file") {
      if (!need(v) || !parse_options_file(v)) return 2;
    } else if (a == "--option-at") {
      auto colon = std::string::npos;
      option_change c;
      // colon is assigned inside the condition, after need() has filled v and before the parts on
      // either side of it are parsed. In 60:key=a:b the first colon splits, so the value is a:b.
      if (!need(v) || (colon = v.find(':')) == std::string::npos || !parse_long(v.substr(0, colon), c.frame) ||
          !split_kv(v.substr(colon + 1), c.key, c.value))
        return 2;
      cfg.option_changes.push_back(c);
    } else if (a == "--input") {
      if (!need(v) || !parse_input_list(v, ',')) return 2;
    } else if (a == "--input-file") {
      std::string text;
      if (!need(v)) return 2;
      if (!read_text(v, text)) {
        std::fprintf(stderr, "quendel_host: cannot read %s\n", v.c_str());
        return 2;
      }
      if (!parse_input_list(text, '\n')) return 2;
    } else if (a == "--controller") {
      std::string k, val;
      long port, id;
      if (!need(v) || !split_kv(v, k, val) || !parse_long(k, port) || !parse_long(val, id) || port < 0 || id < 0)
        return 2;
      cfg.controllers.emplace_back(static_cast<unsigned>(port), static_cast<unsigned>(id));
    } else if (a == "--reset-at") {
      long n;
      if (!need(v) || !parse_long(v, n)) return 2;
      cfg.resets.push_back(n);
    } else if (a == "--png") {
      if (!need(cfg.png)) return 2;
    } else if (a == "--png-every") {
      if (!need(v) || !parse_long(v, cfg.png_every) || cfg.png_every < 0) return 2;
    } else if (a == "--wav") {
      if (!need(cfg.wav)) return 2;
    } else if (a == "--load-state") {
      if (!need(cfg.load_state)) return 2;
    } else if (a == "--save-state") {
      if (!need(cfg.save_state)) return 2;
    } else if (a == "--no-log") {
      cfg.no_log = true;
    } else if (a == "--no-rgb565") {
      cfg.no_rgb565 = true;
    } else if (a == "--trace-env") {
      cfg.trace = true;
    } else if (a == "--info") {
      // A dash on its own does not count as an option and becomes a positional argument.
      cfg.info = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "quendel_host: unknown option %s\n", a.c_str());
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  cfg.core = positional[0];
  if (positional.size() == 2) cfg.game = positional[1];
  if (cfg.png_every > 0 && cfg.png.empty()) {
    std::fprintf(stderr, "quendel_host: --png-every needs --png\n");
    return 2;
  }
  return 0;
}

// Puts the number before the extension: out/shot.png at frame 60 gives out/shot_00060.png. A dot
// that belongs to a directory does not count, so out.d/shot gives out.d/shot_00060. Numbers above
// 99999 simply get longer.
std::string numbered_png(long frame) {
  std::string base = cfg.png;
  auto dot = base.rfind('.');
  auto slash = base.rfind('/');
  char num[32];
  std::snprintf(num, sizeof num, "_%05ld", frame);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return base + num;
  return base.substr(0, dot) + num + base.substr(dot);
}

// The core's entry points, filled in by bind(). They point into the loaded library and are dead
// after dlclose.
struct core_api {
  void (*set_environment)(lr::environment_fn);
  void (*set_video_refresh)(lr::video_refresh_fn);
  void (*set_audio_sample)(lr::audio_sample_fn);
  void (*set_audio_sample_batch)(lr::audio_sample_batch_fn);
  void (*set_input_poll)(lr::input_poll_fn);
  void (*set_input_state)(lr::input_state_fn);
  void (*init)();
  void (*deinit)();
  unsigned (*api_version)();
  void (*get_system_info)(lr::system_info*);
  void (*get_system_av_info)(lr::system_av_info*);
  void (*set_controller_port_device)(unsigned, unsigned);
  void (*reset)();
  void (*run)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  bool (*load_game)(const lr::game_info*);
  void (*unload_game)();
  unsigned (*get_region)();
  void* (*get_memory_data)(unsigned);
  size_t (*get_memory_size)(unsigned);
};

// The pointer type comes from the field passed as fn, and dlsym knows nothing of signatures. A
// field declared with the wrong type would therefore still bind and go wrong at the call.
template <typename F> bool bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!fn) std::fprintf(stderr, "quendel_host: the core lacks %s\n", name);
  return fn != nullptr;
}

void print_av(const core_api& core, const char* when) {
  lr::system_av_info av{};
  core.get_system_av_info(&av);
  std::printf("av %s: %ux%u max %ux%u aspect %.6f fps %.10f rate %.1f\n", when, av.geometry.base_width,
              av.geometry.base_height, av.geometry.max_width, av.geometry.max_height, av.geometry.aspect_ratio,
              av.timing.fps, av.timing.sample_rate);
}

}  // namespace

int main(int argc, char** argv) {
  int parsed = parse_args(argc, argv);
  if (parsed == 1) return 0;
  if (parsed != 0) return 2;
  // Filled before the core gets the environment callback, since it may ask for options from then
  // on. For a repeated key the last value wins, whether it came from --option or from a file.
  for (auto& [k, v] : cfg.options) option_values[k] = v;

  // RTLD_NOW makes a core with unresolved symbols fail here, not in the middle of a run, and
  // RTLD_LOCAL keeps its symbols out of the lookup for other libraries.
  void* lib = dlopen(cfg.core.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "quendel_host: cannot load core: %s\n", dlerror());
    return 4;
  }
  core_api core{};
  // The chain stops at the first missing name, so one message is printed even when several
  // functions are absent.
  bool ok = bind(lib, "retro_set_environment", core.set_environment) &&
            bind(lib, "retro_set_video_refresh", core.set_video_refresh) &&
            bind(lib, "retro_set_audio_sample", core.set_audio_sample) &&
            bind(lib, "retro_set_audio_sample_batch", core.set_audio_sample_batch) &&
            bind(lib, "retro_set_input_poll", core.set_input_poll) &&
            bind(lib, "retro_set_input_state", core.set_input_state) && bind(lib, "retro_init", core.init) &&
            bind(lib, "retro_deinit", core.deinit) && bind(lib, "retro_api_version", core.api_version) &&
            bind(lib, "retro_get_system_info", core.get_system_info) &&
            bind(lib, "retro_get_system_av_info", core.get_system_av_info) &&
            bind(lib, "retro_set_controller_port_device", core.set_controller_port_device) &&
            bind(lib, "retro_reset", core.reset) && bind(lib, "retro_run", core.run) &&
            bind(lib, "retro_serialize_size", core.serialize_size) && bind(lib, "retro_serialize", core.serialize) &&
            bind(lib, "retro_unserialize", core.unserialize) && bind(lib, "retro_load_game", core.load_game) &&
            bind(lib, "retro_unload_game", core.unload_game) && bind(lib, "retro_get_region", core.get_region) &&
            bind(lib, "retro_get_memory_data", core.get_memory_data) &&
            bind(lib, "retro_get_memory_size", core.get_memory_size);
  if (!ok) {
    dlclose(lib);
    return 4;
  }
  if (core.api_version() != lr::API_VERSION) {
    std::fprintf(stderr, "quendel_host: core reports API version %u\n", core.api_version());
    dlclose(lib);
    return 4;
  }

  // The environment callback goes in before init, as libretro requires, because a core may already
  // use it to ask for logging or directories while it starts up.
  core.set_environment(environment);
  core.set_video_refresh(video_refresh);
  core.set_audio_sample(audio_sample);
  core.set_audio_sample_batch(audio_batch);
  core.set_input_poll(input_poll);
  core.set_input_state(input_state);
  core.init();

  // Comes after init so that options and controllers the core has declared by then are in the
  // lists. Ports are printed from 1, while --controller and --input take them as the core does,
  // from 0.
  if (cfg.info) {
    lr::system_info si{};
    core.get_system_info(&si);
    std::printf("api %u\n", core.api_version());
    std::printf("system: %s|%s|%s|need_fullpath=%d|block_extract=%d\n", si.library_name, si.library_version,
                si.valid_extensions, si.need_fullpath, si.block_extract);
    for (auto& [k, d] : declared_options) std::printf("option %s: %s\n", k.c_str(), d.c_str());
    for (size_t p = 0; p < declared_ports.size(); ++p)
      for (auto& [d, id] : declared_ports[p]) std::printf("controller %zu 0x%03x %s\n", p + 1, id, d.c_str());
    std::printf("serialize_size %zu\n", core.serialize_size());
    print_av(core, "before load");
  }

  int status = 0;
  bool loaded = false;
  // With no game given, status stays 0 and loaded stays false: the run is skipped and the core is
  // just started and shut down, which is enough for --info.
  if (!cfg.game.empty()) {
    lr::game_info gi{cfg.game.c_str(), nullptr, 0, nullptr};
    loaded = core.load_game(&gi);
    if (!loaded) {
      std::fprintf(stderr, "quendel_host: the game did not load\n");
      status = 1;
    }
  }

  if (loaded) {
    for (auto& [port, id] : cfg.controllers) core.set_controller_port_device(port, id);
    if (cfg.info) {
      print_av(core, "after load");
      std::printf("region %u\n", core.get_region());
      std::printf("memory save_ram %zu %s\n", core.get_memory_size(lr::MEMORY_SAVE_RAM),
                  core.get_memory_data(lr::MEMORY_SAVE_RAM) ? "data" : "none");
      for (unsigned id = 1; id <= 3; ++id)
        std::printf("memory %u %zu %s\n", id, core.get_memory_size(id), core.get_memory_data(id) ? "data" : "none");
      size_t n = core.serialize_size();
      // One byte larger than the state, so the call that offers n + 1 bytes stays inside the
      // buffer.
      std::vector<uint8_t> probe(n + 1);
      std::printf("serialize sizes: %zu=%d %zu=%d %zu=%d 0=%d\n", n - 1, core.serialize(probe.data(), n - 1), n + 1,
                  core.serialize(probe.data(), n + 1), n, core.serialize(probe.data(), n),
                  core.serialize(probe.data(), 0));
      std::printf("unserialize sizes: %zu=%d %zu=%d\n", n - 1, core.unserialize(probe.data(), n - 1), n + 1,
                  core.unserialize(probe.data(), n + 1));
    }
    // Comes after the --info size probes, so whatever those calls did to the core is replaced by
    // the requested state.
    if (!cfg.load_state.empty()) {
      std::vector<uint8_t> st;
      if (!read_file(cfg.load_state, st)) {
        std::fprintf(stderr, "quendel_host: cannot read %s\n", cfg.load_state.c_str());
        status = 3;
      } else if (!core.unserialize(st.data(), st.size())) {
        std::fprintf(stderr, "quendel_host: the core refused the state %s\n", cfg.load_state.c_str());
        status = 3;
      }
    }
    // The order within a frame matters: reset, then option changes, then run, so the core sees
    // both in the frame they were asked for. A status other than 0, from a failed state load or
    // picture, ends the loop.
    for (current_frame = 0; status == 0 && current_frame < cfg.frames; ++current_frame) {
      for (long r : cfg.resets)
        if (r == current_frame) core.reset();
      for (const option_change& c : cfg.option_changes)
        if (c.frame == current_frame) {
          option_values[c.key] = c.value;
          options_updated = true;
        }
      core.run();
      // The frame count is one higher than current_frame, which starts at 0. With --png-every 10
      // the first picture is taken after frame 9 has run and is named _00010. Frames before the
      // first real picture write nothing.
      if (cfg.png_every > 0 && have_picture && (current_frame + 1) % cfg.png_every == 0 &&
          !write_png(numbered_png(current_frame + 1), last_picture, last_w, last_h)) {
        std::fprintf(stderr, "quendel_host: cannot write %s\n", numbered_png(current_frame + 1).c_str());
        status = 3;
      }
    }
    if (status == 0 && !cfg.save_state.empty()) {
      // The size is asked for after the run, so it is the one the core reports for its present
      // state.
      std::vector<uint8_t> st(core.serialize_size());
      if (!core.serialize(st.data(), st.size())) {
        std::fprintf(stderr, "quendel_host: the core did not write a state\n");
        status = 3;
      } else if (!write_file(cfg.save_state, st.data(), st.size())) {
        std::fprintf(stderr, "quendel_host: cannot write %s\n", cfg.save_state.c_str());
        status = 3;
      }
    }
    // Reached after a failed state load or save as well, so a game that was loaded is also
    // unloaded.
    core.unload_game();
  }

  // Written under the plain name even when --png-every has already produced numbered files. Asking
  // for a picture when none was drawn counts as a failed file operation.
  if (status == 0 && !cfg.png.empty()) {
    if (!have_picture) {
      std::fprintf(stderr, "quendel_host: no picture to write\n");
      status = 3;
    } else if (!write_png(cfg.png, last_picture, last_w, last_h)) {
      std::fprintf(stderr, "quendel_host: cannot write %s\n", cfg.png.c_str());
      status = 3;
    }
  }
  if (status == 0 && !cfg.wav.empty() && !write_wav(cfg.wav)) {
    std::fprintf(stderr, "quendel_host: cannot write %s\n", cfg.wav.c_str());
    status = 3;
  }
  // Goes to stderr, which leaves stdout to --info and --help.
  if (status == 0 && loaded)
    std::fprintf(stderr, "quendel_host: ran %ld frames, %zu sound frames, picture %ux%u\n", cfg.frames,
                 sound.size() / 2, last_w, last_h);

  // deinit runs whether or not a game was loaded, and has to come before dlclose, which may unmap
  // its code.
  core.deinit();
  dlclose(lib);
  return status;
}
