#pragma once
// CD drive and disc images: the drive record with its 75 Hz tick and command
// interface, and the table of contents of the mounted disc. Both records live
// in mcd_unit; cddrv and cddrv_toc name them.
//
// Disc time: an LBA counts 2352-byte frames of 1/75 s from 00:02:00 (LBA 0); one
// frame of CD audio is 588 stereo samples at 44,100 Hz. The drive's clock counts
// thirds of an sclk; the line scheduler adds 9552 per line and ticks the drive
// each time it passes 2,000,000.
#include <tremor/ivorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

struct bbuf;

// drive_status codes
inline constexpr uint8_t CDD_STOPPED_EMPTY = 0x00;
inline constexpr uint8_t CDD_PLAYING = 0x01;
inline constexpr uint8_t CDD_SEEKING = 0x02;
inline constexpr uint8_t CDD_SCANNING = 0x03;
inline constexpr uint8_t CDD_PAUSED = 0x04;
inline constexpr uint8_t CDD_HOLD = 0x05;
inline constexpr uint8_t CDD_STOPPED = 0x09;
inline constexpr uint8_t CDD_END = 0x0C;

struct cddrv_record {
  uint32_t clock;    // tick counter in thirds of an sclk
  uint32_t latency;  // ticks before a play or seek takes effect
  uint32_t loaded;   // 1 while a disc is mounted
  int32_t track;     // index into the TOC; 0 = data track, track_count = past the last
  int32_t lba;
  int32_t scan_step;  // +30 or -30 while scanning
  int32_t volume;     // 1024 = full scale; moves by 1 per sample toward the fader
  uint8_t drive_status;
  uint16_t sector_size;  // 2048 or 2352; 0 = nothing mounted
};
static_assert(std::is_trivially_copyable_v<cddrv_record>);

struct cddrv_track {
  std::FILE* file;     // shared with the data image for tracks inside it
  OggVorbis_File ogg;  // open only for an Ogg Vorbis track; owns its file then
  uint8_t ogg_open;
  int32_t seek_offset;  // raw/WAV: byte = LBA x 2352 - seek_offset; Ogg: sample bias
  int32_t start_lba;
  int32_t end_lba;  // first LBA after the track
};

inline constexpr int CDDRV_MAX_TRACKS = 100;
inline constexpr int CDDRV_TRACK_LIMIT = CDDRV_MAX_TRACKS - 1;  // tracks in use; the lead-out entry always fits
inline constexpr int32_t CDDRV_LBA_LIMIT = 900000;              // keeps every byte position below 2^31
inline constexpr int CDDRV_FRAME_BYTES = 2352;
inline constexpr int CDDRV_FRAME_SAMPLES = 588;

struct cddrv_toc_record {
  int32_t end_lba;  // the lead-out once built
  int32_t track_count;
  cddrv_track tracks[CDDRV_MAX_TRACKS + 1];  // entry track_count starts at the lead-out
};

extern cddrv_record& cddrv;
extern cddrv_toc_record& cddrv_toc;

// Save-state block: clock, latency, track, LBA, scan step, volume (u32 each), drive status.
inline constexpr size_t CDDRV_SNAPSHOT_SIZE = 6 * 4 + 1;

// 1 disc (signature and 512 bytes of sector 0 copied into header, so the disc
// header lies at header + 0x100 and its region byte at header + 0x20B), 0 not a
// disc image, -1 broken disc image.
int cddrv_mount_image(const char* path, uint8_t* header);
void cddrv_eject_image();
// Moves the file or decoder of track t to the LBA (raised to the track's start first).
void cddrv_position(int32_t t, int32_t lba);

void cddrv_restart();  // the drive's part of mcd_restart
void cddrv_tick75();
void cddrv_run_command();
void cddrv_fetch_user_data(uint8_t* buffer);  // the 2048 user-data bytes of sector lba
void cddrv_audio_rate(bbuf* left, bbuf* right);
void cddrv_mix_cdda(int32_t count);  // the frame's CD audio for n output samples
size_t cddrv_snapshot_write(uint8_t* dest);
size_t cddrv_snapshot_read(const uint8_t* src);
// Where the CD audio of the current track is read next, in samples from the track's
// start; CDDRV_NO_AUDIO_POSITION when no audio track with a file is current. The save
// state carries it so that a loaded state plays on from the same sample.
inline constexpr uint32_t CDDRV_NO_AUDIO_POSITION = 0xFFFFFFFF;
uint32_t cddrv_audio_position();
void cddrv_audio_seek(uint32_t position);
