#pragma once
// CD drive and disc images: the drive record with its 75 Hz tick and command
// interface, and the table of contents of the mounted disc. Both records live
// in mcd_unit; cddrv and cddrv_toc name them.
#include <tremor/ivorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

struct cddrv_record {
  uint32_t clock;  // tick counter in thirds of an sclk
  uint32_t latency;
  uint32_t loaded;  // 1 while a disc is mounted
  int32_t track;    // index into the TOC; 0 = data track
  int32_t lba;
  int32_t scan_step;
  int32_t volume;  // 1024 = full scale
  uint8_t drive_status;
  uint16_t sector_size;  // 2048 or 2352; 0 = nothing mounted
};
static_assert(std::is_trivially_copyable_v<cddrv_record>);

struct cddrv_track {
  std::FILE* file;     // shared with the data image for tracks inside it
  OggVorbis_File ogg;  // open only for an Ogg Vorbis track; owns its file then
  int32_t seek_offset;
  int32_t start_lba;
  int32_t end_lba;
};

inline constexpr int CDDRV_MAX_TRACKS = 100;

struct cddrv_toc_record {
  int32_t end_lba;  // the lead-out once built
  int32_t track_count;
  cddrv_track tracks[CDDRV_MAX_TRACKS + 1];  // entry track_count starts at the lead-out
};

extern cddrv_record& cddrv;
extern cddrv_toc_record& cddrv_toc;

inline constexpr size_t CDDRV_SNAPSHOT_SIZE = 25;

// 1 disc (signature and 512 bytes of sector 0 copied into header, so the disc
// header lies at header + 0x100 and its region byte at header + 0x20B), 0 not a
// disc image, -1 broken disc image.
int cddrv_mount_image(const char* path, uint8_t* header);
void cddrv_eject_image();
void cddrv_restart();  // the drive's part of mcd_restart
void cddrv_tick75();
void cddrv_run_command();
size_t cddrv_snapshot_read(const uint8_t* src);
