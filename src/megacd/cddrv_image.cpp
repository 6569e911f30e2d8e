// Disc images: the data image, its cue sheet, the audio tracks (raw, WAV, Ogg Vorbis)
// and the table of contents built from them.
#include <cstring>

#include "console/console_hooks.h"
#include "console/support_files.h"
#include "megacd/cddrv.h"

namespace {

// Derived names (cue sheet, data file, audio files) are built in this much room; a name
// that does not fit is refused rather than cut, since a cut name can open another file.
constexpr size_t DISC_PATH_MAX = 1024;
constexpr size_t CUE_PIECE = 128;  // lines are read in pieces of at most 127 characters
constexpr size_t CUE_NAME_MAX = 255;

// The 32 bytes a WAV track holds at file offset 8; its audio starts at byte 44.
constexpr uint8_t cd_wav_header[32] = {'W',  'A',  'V', 'E', 'f',  'm',  't', ' ', 16, 0, 0,  0, 1,   0,   2,   0,
                                       0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,  0, 16, 0, 'd', 'a', 't', 'a'};
constexpr int WAV_DATA_START = 44;

constexpr const char* cd_audio_patterns[20] = {"%02d.ogg", " %02d.ogg", "-%02d.ogg", "_%02d.ogg", " - %02d.ogg",
                                               "%d.ogg",   " %d.ogg",   "-%d.ogg",   "_%d.ogg",   " - %d.ogg",
                                               "%02d.wav", " %02d.wav", "-%02d.wav", "_%02d.wav", " - %02d.wav",
                                               "%d.wav",   " %d.wav",   "-%d.wav",   "_%d.wav",   " - %d.wav"};

struct track_length_table {
  const char* code;
  int count;
  int32_t lengths[52];
};
constexpr track_length_table cd_track_length_tables[6] = {
    {"T-95035", 21, {56014, 495,  10120, 20555, 1580, 5417, 12502, 16090, 6553, 9681, 8148,
                     20228, 8622, 6142,  5858,  1287, 7424, 3535,  31697, 2485, 31380}},
    {"T-127015", 52, {5422, 1057, 7932, 5401, 6380, 6592, 5862, 5937, 5478,  5870, 6673, 6613, 6429,
                      4996, 4977, 5657, 3720, 5892, 3140, 3263, 6351, 5187,  3249, 1464, 1596, 1750,
                      1751, 6599, 4578, 5205, 1550, 1827, 2328, 1346, 1569,  1613, 7199, 4928, 1656,
                      2549, 1875, 3901, 1850, 2399, 2028, 1724, 4889, 14551, 1184, 2132, 685,  3167}},
    {"T-113045",
     15,
     {10226, 70054, 11100, 12532, 12444, 11923, 10059, 10167, 10138, 13792, 11637, 2547, 2521, 3856, 900}},
    {"T-143025", 13, {2250, 22950, 16350, 24900, 13875, 19950, 13800, 15375, 17400, 17100, 3325, 6825, 25275}},
    {"MK-4410", 26, {11994, 9742, 10136, 9685, 9553, 14588, 9430, 8721, 9975,  9764,  9704, 12796, 585,
                     754,   951,  624,   9047, 1068, 817,   9191, 1024, 14562, 10320, 8627, 3795,  3047}},
    {"G-6013", 29, {11994, 9752, 10119, 9690, 9567, 14575, 9431,  8731, 9965,  9763, 9716, 12791, 579,  751, 958,
                    630,   9050, 1052,  825,  9193, 1026,  14553, 9834, 10542, 1699, 1792, 1781,  3783, 3052}},
};

int64_t file_size(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return 0;
  off_t size = ftello(f);
  return size < 0 ? 0 : size;
}

// Reads n bytes at the offset; what the file does not hold reads as zero.
void read_at(FILE* f, int64_t offset, uint8_t* dst, size_t n) {
  size_t got = fseeko(f, offset, SEEK_SET) == 0 ? std::fread(dst, 1, n, f) : 0;
  std::memset(dst + got, 0, n - got);
}

bool is_wav(FILE* f) {
  uint8_t head[32];
  read_at(f, 8, head, sizeof head);
  return std::memcmp(head, cd_wav_header, sizeof head) == 0;
}

size_t ogg_read(void* ptr, size_t size, size_t count, void* source) {
  return std::fread(ptr, size, count, static_cast<FILE*>(source));
}
int ogg_seek(void* source, ogg_int64_t offset, int whence) {
  return source ? fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence) : -1;
}
int ogg_close(void* source) { return std::fclose(static_cast<FILE*>(source)); }
long ogg_tell(void* source) { return std::ftell(static_cast<FILE*>(source)); }
constexpr ov_callbacks ogg_callbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};

// Opens f as a 44,100 Hz stereo Ogg Vorbis stream into the track; on failure f is closed
// and the track holds nothing.
bool ogg_attach(cddrv_track& t, FILE* f, const char* name) {
  if (ov_open_callbacks(f, &t.ogg, nullptr, 0, ogg_callbacks) != 0) {
    std::fclose(f);
    std::memset(&t.ogg, 0, sizeof t.ogg);
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Audio track is no WAV or Ogg Vorbis file: %s\n", name);
    return false;
  }
  vorbis_info* info = ov_info(&t.ogg, -1);
  if (!info || info->rate != 44100 || info->channels != 2) {
    ov_clear(&t.ogg);
    std::memset(&t.ogg, 0, sizeof t.ogg);
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Audio track is not 44,100 Hz stereo: %s\n", name);
    return false;
  }
  t.file = f;
  t.ogg_open = 1;
  return true;
}

void track_release(cddrv_track& t) {
  if (t.ogg_open) ov_clear(&t.ogg);
  else if (t.file) std::fclose(t.file);
  std::memset(&t, 0, sizeof t);
}

// Frames of an Ogg track, bounded so that no LBA passes the limit.
int32_t ogg_frames(cddrv_track& t, int32_t start) {
  ogg_int64_t total = ov_pcm_total(&t.ogg, -1);
  if (total <= 0) return 0;
  int64_t frames = total / CDDRV_FRAME_SAMPLES;
  return static_cast<int32_t>(frames > CDDRV_LBA_LIMIT - start ? CDDRV_LBA_LIMIT - start : frames);
}

int32_t file_frames(FILE* f, int32_t start) {
  int64_t frames = (file_size(f) + CDDRV_FRAME_BYTES - 1) / CDDRV_FRAME_BYTES;
  return static_cast<int32_t>(frames > CDDRV_LBA_LIMIT - start ? CDDRV_LBA_LIMIT - start : frames);
}

// Path helpers. dir_end is the length of the directory part of the path copy (up to and
// including its last slash or backslash).
size_t dir_end_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  const char* last = slash > back ? slash : back;
  return last ? static_cast<size_t>(last - path + 1) : 0;
}

// A cue sheet may only name files in or below its own folder.
bool cue_name_allowed(const char* name, size_t len) {
  if (len == 0) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet names a file without a name.\n");
    return false;
  }
  if (len > CUE_NAME_MAX) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet names a file with too long a name.\n");
    return false;
  }
  char shown[CUE_NAME_MAX + 1];
  std::memcpy(shown, name, len);
  shown[len] = 0;
  if (name[0] == '/' || name[0] == '\\' || (len >= 2 && name[1] == ':')) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet file name refused (absolute path): %s\n", shown);
    return false;
  }
  size_t start = 0;
  for (size_t i = 0; i <= len; ++i) {
    if (i == len || name[i] == '/' || name[i] == '\\') {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') {
        console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet file name refused (leaves its folder): %s\n", shown);
        return false;
      }
      start = i + 1;
    }
  }
  for (size_t i = 0; i < len; ++i)
    if (static_cast<unsigned char>(name[i]) < 0x20) {
      console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet file name refused (control character): %s\n", shown);
      return false;
    }
  return true;
}

// The name joined to the directory of base; false when refused or too long.
bool join_cue_name(char* out, const char* base, const char* name, size_t len) {
  if (!cue_name_allowed(name, len)) return false;
  size_t dir = dir_end_of(base);
  if (dir + len >= DISC_PATH_MAX) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet names a file with too long a path.\n");
    return false;
  }
  std::memmove(out, base, dir);
  std::memcpy(out + dir, name, len);
  out[dir + len] = 0;
  return true;
}

// Name after "FILE", skipping blanks and quotes, up to the next quote or (when stop_binary)
// " BINARY". Returns its start and length within the line.
const char* cue_file_name(const char* after, bool stop_binary, size_t* len) {
  while (*after == ' ' || *after == '\t' || *after == '"') ++after;
  const char* end = std::strchr(after, '"');
  if (stop_binary) {
    const char* bin = std::strstr(after, " BINARY");
    if (bin && (!end || bin < end)) end = bin;
  }
  if (!end) end = after + std::strlen(after);
  *len = static_cast<size_t>(end - after);
  return after;
}

struct mount_work {
  char path[DISC_PATH_MAX];  // the game path; the base of every derived name
  char name[DISC_PATH_MAX];  // scratch for derived names
  char line[CUE_PIECE];
  FILE* data;
  FILE* cue;
  int32_t gap;       // pregap frames so far (frames of disc time that no file holds)
  int32_t prev_gap;  // gap when the previous track started
};
constinit mount_work mw{};

// Whether the table of contents owns open files. It lives outside the cartridge storage,
// unlike the table and `loaded`: a cartridge image over 8 MB overwrites both, and the
// loader then clears `loaded`, which must not drop the files of a disc mounted over such
// an image (a Mega CD cartridge's companion disc), nor make the eject close what the
// image's bytes say.
constinit bool disc_files_open = false;

bool read_line(FILE* f) { return std::fgets(mw.line, sizeof mw.line, f) != nullptr; }

int32_t msf_frames(int m, int s, int f) { return (m * 60 + s) * 75 + f; }

bool scan_msf(const char* p, const char* fmt, int32_t* frames) {
  int m, s, f;
  if (std::sscanf(p, fmt, &m, &s, &f) != 3 || m < 0 || s < 0 || f < 0) return false;
  *frames = msf_frames(m, s, f);
  return true;
}

// Parses the audio tracks of the open cue sheet; stops at the first fault. Returns false
// when parsing stopped.
bool cue_parse_line(const char* p) {
  cddrv_toc_record& toc = cddrv_toc;
  int32_t n = toc.track_count;
  cddrv_track& nt = toc.tracks[n];
  cddrv_track& prev = toc.tracks[n - 1];
  int32_t msf;
  int number;

  if (std::strncmp(p, "FILE", 4) == 0) {
    if (n >= CDDRV_TRACK_LIMIT) return false;
    size_t len;
    const char* name = cue_file_name(p + 4, false, &len);
    const char* rest = name + len;
    // A file that no INDEX 01 has claimed yet is replaced, not leaked.
    if (nt.file) track_release(nt);
    if (!std::strchr(name, '"')) {
      int shown = int(len);
      while (shown > 0 && (name[shown - 1] == '\n' || name[shown - 1] == '\r')) --shown;
      console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet track file name not in quotes: %.*s\n", shown, name);
      return false;
    }
    if (!join_cue_name(mw.name, mw.path, name, len)) return false;
    FILE* f = console_open_file(mw.name);
    if (!f) {
      console_message(CONSOLE_LOG_ERROR, "[quendel]: Unable to open the audio track: %s\n", mw.name);
      return false;
    }
    mw.gap = 0;
    nt.seek_offset = 0;
    if (std::strstr(rest, "BINARY")) {
      nt.file = f;
    } else if (is_wav(f)) {
      nt.file = f;
      nt.seek_offset -= WAV_DATA_START;
    } else {
      std::rewind(f);
      if (!ogg_attach(nt, f, mw.name)) return false;
    }
    if (!nt.ogg_open) std::rewind(nt.file);
    return true;
  }
  if (std::sscanf(p, "TRACK %2d", &number) == 1 || std::sscanf(p, "TRACK %d", &number) == 1) {
    if (number == n + 1) {
      if (!nt.file) prev.end_lba = 0;
      return true;
    }
    if (nt.file) track_release(nt);
    return false;
  }
  if (scan_msf(p, "PREGAP %2d:%2d:%2d", &msf)) {
    if (mw.gap + msf > CDDRV_LBA_LIMIT) return false;
    mw.gap += msf;
    return true;
  }
  if (scan_msf(p, "INDEX 00 %2d:%2d:%2d", &msf) || scan_msf(p, "INDEX 0 %2d:%2d:%2d", &msf)) {
    if (!nt.file) prev.end_lba = msf + mw.gap;
    return true;
  }
  if (scan_msf(p, "INDEX 01 %2d:%2d:%2d", &msf) || scan_msf(p, "INDEX 1 %2d:%2d:%2d", &msf)) {
    if (n >= CDDRV_TRACK_LIMIT) return false;
    if (!nt.file) {
      if (msf + mw.gap > CDDRV_LBA_LIMIT) return false;
      nt.file = mw.data;
      nt.seek_offset += mw.gap * CDDRV_FRAME_BYTES;
      nt.start_lba = msf + mw.gap;
      // The previous track ends where this one's data begins in the image, on the
      // previous track's own side of any pregap.
      if (prev.end_lba == 0) prev.end_lba = msf + mw.prev_gap;
      mw.prev_gap = mw.gap;
      toc.track_count = n + 1;
      return true;
    }
    // A track inside the data image that a file of its own follows has no end yet: it runs
    // to the image's end, on its side of the sheet's pregaps, as the sheet's last track would.
    if (prev.file == mw.data && prev.end_lba == 0) {
      toc.end_lba = toc.end_lba + mw.prev_gap > CDDRV_LBA_LIMIT ? CDDRV_LBA_LIMIT : toc.end_lba + mw.prev_gap;
      prev.end_lba = toc.end_lba;
    }
    int64_t start = int64_t(toc.end_lba) + msf + mw.gap;
    if (start >= CDDRV_LBA_LIMIT) {
      track_release(nt);
      return false;
    }
    nt.start_lba = static_cast<int32_t>(start);
    if (nt.ogg_open) {
      nt.seek_offset = -(msf * CDDRV_FRAME_SAMPLES);
      nt.end_lba = nt.start_lba + ogg_frames(nt, nt.start_lba);
      if (nt.end_lba <= nt.start_lba) {
        track_release(nt);
        return false;
      }
    } else {
      nt.seek_offset += (mw.gap + toc.end_lba) * CDDRV_FRAME_BYTES;
      nt.end_lba = nt.start_lba + file_frames(nt.file, nt.start_lba);
    }
    toc.end_lba = nt.end_lba;
    toc.track_count = n + 1;
    return true;
  }
  return true;
}

bool line_has_data_index(const char* line) { return std::strstr(line, "INDEX 01") || std::strstr(line, "INDEX 1"); }

void cue_parse(bool first_line_read) {
  cddrv_toc_record& toc = cddrv_toc;
  mw.gap = mw.prev_gap = 0;
  bool found = first_line_read && line_has_data_index(mw.line);
  while (!found && read_line(mw.cue)) found = line_has_data_index(mw.line);
  if (found) {
    while (read_line(mw.cue)) {
      const char* p = mw.line;
      while (*p == ' ' || *p == '\t') ++p;
      if (!cue_parse_line(p)) break;
    }
  }
  // A file opened for a track that never reached its INDEX 01 is not part of the disc.
  cddrv_track& pending = toc.tracks[toc.track_count];
  if (pending.file && pending.file != mw.data) track_release(pending);
  std::memset(&pending, 0, sizeof pending);
  cddrv_track& last = toc.tracks[toc.track_count - 1];
  if (last.file == mw.data) {
    toc.end_lba = toc.end_lba + mw.gap > CDDRV_LBA_LIMIT ? CDDRV_LBA_LIMIT : toc.end_lba + mw.gap;
    last.end_lba = toc.end_lba;
  }
}

// cd_pregap_probe of a numbered WAV file: four zero bytes one second in mean the file
// carries the two-second pregap.
bool wav_has_pregap(FILE* f) {
  if (file_size(f) < 235200 + 4) return false;
  uint8_t probe[4];
  read_at(f, 235200, probe, sizeof probe);
  return (probe[0] | probe[1] | probe[2] | probe[3]) == 0;
}

bool ogg_has_pregap(cddrv_track& t) {
  uint8_t probe[32] = {0xFF};
  bool decoded = false;
  if (ov_pcm_seek(&t.ogg, 58800) == 0) {
    int section = 0;
    decoded = ov_read(&t.ogg, reinterpret_cast<char*>(probe), sizeof probe, &section) >= 4;
  }
  ov_pcm_seek(&t.ogg, 0);
  // A file too short to reach the probe carries no pregap.
  return decoded && (probe[0] | probe[1] | probe[2] | probe[3]) == 0;
}

// One numbered audio file into the next track; false stops the run.
bool numbered_track(FILE* f) {
  cddrv_toc_record& toc = cddrv_toc;
  cddrv_track& t = toc.tracks[toc.track_count];
  int32_t start = toc.end_lba + 150;
  if (start >= CDDRV_LBA_LIMIT) {
    std::fclose(f);
    return false;
  }
  if (is_wav(f)) {
    t.file = f;
    t.start_lba = start;
    t.end_lba = start + file_frames(f, start);
    t.seek_offset = start * CDDRV_FRAME_BYTES;
    if (wav_has_pregap(f) && t.end_lba - 150 > start) {
      t.seek_offset -= 150 * CDDRV_FRAME_BYTES;
      t.end_lba -= 150;
    }
    t.seek_offset -= WAV_DATA_START;
    std::rewind(f);
  } else {
    std::rewind(f);
    if (!ogg_attach(t, f, mw.name)) return false;
    t.start_lba = start;
    t.end_lba = start + ogg_frames(t, start);
    if (t.end_lba <= t.start_lba) {
      track_release(t);
      return false;
    }
    if (ogg_has_pregap(t) && t.end_lba - 150 > start) {
      t.seek_offset = -150 * CDDRV_FRAME_SAMPLES;
      t.end_lba -= 150;
    }
  }
  toc.end_lba = t.end_lba;
  toc.track_count += 1;
  return true;
}

FILE* open_numbered(size_t base_len, const char* pattern, int number) {
  char suffix[16];
  int n = std::snprintf(suffix, sizeof suffix, pattern, number);
  if (n <= 0 || base_len + size_t(n) >= DISC_PATH_MAX) return nullptr;
  std::memcpy(mw.name, mw.path, base_len);
  std::memcpy(mw.name + base_len, suffix, size_t(n) + 1);
  return console_open_file(mw.name);
}

void numbered_audio(size_t path_len) {
  size_t base_len = path_len - 4;
  for (const char* pattern : cd_audio_patterns) {
    int first = 1;
    FILE* f = open_numbered(base_len, pattern, 1);
    if (!f) {
      first = 2;
      f = open_numbered(base_len, pattern, 2);
    }
    if (!f) continue;
    while (f && numbered_track(f)) {
      if (cddrv_toc.track_count >= CDDRV_TRACK_LIMIT) break;
      f = open_numbered(base_len, pattern, cddrv_toc.track_count + first - 1);
    }
    return;
  }
}

void builtin_or_dummy_tracks(const uint8_t* header) {
  cddrv_toc_record& toc = cddrv_toc;
  char code[528 - 0x180 + 1];
  size_t len = strnlen(reinterpret_cast<const char*>(header + 0x180), 528 - 0x180);
  std::memcpy(code, header + 0x180, len);
  code[len] = 0;
  for (const track_length_table& table : cd_track_length_tables) {
    if (!std::strstr(code, table.code)) continue;
    toc.track_count = 0;
    toc.end_lba = 0;
    for (int i = 0; i < table.count; ++i) {
      cddrv_track& t = toc.tracks[i];
      t.start_lba = toc.end_lba;
      t.end_lba = t.start_lba + table.lengths[i];
      toc.end_lba = t.end_lba;
      toc.track_count += 1;
    }
    return;
  }
  do {
    cddrv_track& t = toc.tracks[toc.track_count];
    t.start_lba = toc.end_lba + 150;
    t.end_lba = t.start_lba + 150;
    toc.end_lba = t.end_lba;
    toc.track_count += 1;
  } while (toc.track_count < CDDRV_TRACK_LIMIT && toc.end_lba < 252000);
}

bool has_signature(const uint8_t* bytes) { return std::memcmp(bytes, "SEGADISCSYSTEM", 14) == 0; }

void close_work_files() {
  if (mw.cue) std::fclose(mw.cue);
  if (mw.data) std::fclose(mw.data);
  mw.cue = mw.data = nullptr;
}

}  // namespace

void cddrv_eject_image() {
  cddrv_toc_record& toc = cddrv_toc;
  if (disc_files_open) {
    int count = toc.track_count < 0 ? 0 : toc.track_count > CDDRV_TRACK_LIMIT ? CDDRV_TRACK_LIMIT : toc.track_count;
    for (int i = 0; i < count; ++i) {
      cddrv_track& t = toc.tracks[i];
      if (t.ogg_open) {
        ov_clear(&t.ogg);
      } else if (t.file) {
        bool shared = false;
        for (int j = 0; j < i && !shared; ++j) shared = toc.tracks[j].file == t.file;
        if (!shared) std::fclose(t.file);
      }
    }
  }
  std::memset(&toc, 0, sizeof toc);
  disc_files_open = false;
  cddrv.loaded = 0;
  cddrv.sector_size = 0;
}

int cddrv_mount_image(const char* path, uint8_t* header) {
  cddrv_eject_image();
  mw.cue = mw.data = nullptr;
  size_t path_len = std::strlen(path);
  if (path_len >= DISC_PATH_MAX) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Disc image path too long.\n");
    return -1;
  }
  std::memcpy(mw.path, path, path_len + 1);
  FILE* given = console_open_file(path);
  // A path that does not open is no disc: the cartridge loader then reports it.
  if (!given) return 0;

  bool cue_given =
      path_len >= 4 && (std::strcmp(path + path_len - 4, ".cue") == 0 || std::strcmp(path + path_len - 4, ".CUE") == 0);
  if (cue_given) {
    mw.cue = given;
    bool found = false;
    while (!found && read_line(mw.cue)) found = std::strstr(mw.line, "FILE") != nullptr;
    if (!found || !std::strstr(mw.line, " BINARY")) {
      console_message(CONSOLE_LOG_ERROR, "[quendel]: Cue sheet names no BINARY data file: %s\n", path);
      close_work_files();
      return -1;
    }
    size_t len;
    const char* name = cue_file_name(std::strstr(mw.line, "FILE") + 4, true, &len);
    if (!join_cue_name(mw.name, mw.path, name, len)) {
      close_work_files();
      return -1;
    }
    mw.data = console_open_file(mw.name);
  } else {
    mw.data = given;
    if (path_len >= 4) {
      std::memcpy(mw.name, path, path_len - 4);
      std::memcpy(mw.name + path_len - 4, ".cue", 5);
      mw.cue = console_open_file(mw.name);
    }
  }
  if (!mw.data) {
    console_message(CONSOLE_LOG_ERROR, "[quendel]: Unable to open the disc's data file: %s\n", mw.name);
    close_work_files();
    return -1;
  }

  uint16_t sector_size = 2048;
  read_at(mw.data, 0, header, 16);
  if (!has_signature(header)) {
    read_at(mw.data, 16, header, 16);
    if (!has_signature(header)) {
      close_work_files();
      // A cue sheet is no cartridge: refuse it rather than run its text.
      if (cue_given) {
        console_message(CONSOLE_LOG_ERROR, "[quendel]: The cue sheet's data file is no Mega CD disc: %s\n", mw.name);
        return -1;
      }
      return 0;
    }
    sector_size = 2352;
  }
  read_at(mw.data, sector_size == 2048 ? 16 : 32, header + 16, 512);

  cddrv_toc_record& toc = cddrv_toc;
  cddrv.sector_size = sector_size;
  int64_t frames = file_size(mw.data) / sector_size;
  toc.tracks[0].file = mw.data;
  toc.tracks[0].end_lba = static_cast<int32_t>(frames > CDDRV_LBA_LIMIT ? CDDRV_LBA_LIMIT : frames);
  toc.end_lba = toc.tracks[0].end_lba;
  toc.track_count = 1;

  if (mw.cue) {
    cue_parse(cue_given);
    std::fclose(mw.cue);
    mw.cue = nullptr;
  } else if (sector_size == 2048 && path_len >= 4) {
    numbered_audio(path_len);
  }
  if (toc.track_count == 1) builtin_or_dummy_tracks(header);

  toc.tracks[toc.track_count].start_lba = toc.end_lba;
  disc_files_open = true;
  cddrv.loaded = 1;
  mw.data = nullptr;
  return 1;
}

void cddrv_position(int32_t t, int32_t lba) {
  cddrv_toc_record& toc = cddrv_toc;
  if (t < 0 || t > toc.track_count) return;
  cddrv_track& track = toc.tracks[t];
  int64_t at = lba < track.start_lba ? track.start_lba : lba;
  if (t == 0) {
    if (track.file) fseeko(track.file, static_cast<off_t>(at * cddrv.sector_size), SEEK_SET);
  } else if (track.ogg_open) {
    ov_pcm_seek(&track.ogg, (at - track.start_lba) * CDDRV_FRAME_SAMPLES - track.seek_offset);
  } else if (track.file) {
    fseeko(track.file, static_cast<off_t>(at * CDDRV_FRAME_BYTES - track.seek_offset), SEEK_SET);
  }
}
