// CD drive: commands and status nibbles, the 75 Hz tick, data reads and CD audio.
#include "megacd/cddrv.h"

#include <cstring>

#include "audio/bbuf.h"
#include "audio/pcmout.h"
#include "console/snapshot_bytes.h"
#include "megacd/lc8951.h"
#include "megacd/megacd.h"

namespace {

constexpr uint32_t REG_FADER = 0x34;   // word: volume target << 4
constexpr uint32_t REG_MUTE = 0x36;    // byte: 1 = CD audio muted
constexpr uint32_t REG_STATUS = 0x38;  // status nibbles 0x38-0x41
constexpr uint32_t REG_CHECKSUM = 0x41;
constexpr uint32_t REG_COMMAND = 0x42;  // command nibbles 0x42-0x4B
constexpr int32_t FULL_VOLUME = 1024;
constexpr int32_t PREGAP_FRAMES = 150;

// The CD-audio pair: references kept from the audio output, which owns the buffers.
constinit bbuf* cdda_out[2] = {};
// Level last reached on each side. The buffers take differences, so this has to follow each step
// added or the output would keep a constant offset.
constinit int16_t cdda_last[2] = {};

uint8_t& reg(uint32_t r) { return mcd_reg8(r); }

void set_word(uint32_t r, uint32_t v) {
  reg(r) = static_cast<uint8_t>(v >> 8);
  reg(r + 1) = static_cast<uint8_t>(v);
}

// One decimal digit per byte, as the status registers hold them: 47 gives 0x0407. Values outside 0
// to 99 are clamped.
uint32_t two_digit(int32_t n) {
  if (n < 0) n = 0;
  if (n > 99) n = 99;
  return uint32_t(n / 10) << 8 | uint32_t(n % 10);
}

// Complements the low nibble of the sum of 0x38-0x40, so it has to run after the last status
// write. A sum of 0x11 gives 0x0E.
void checksum() {
  uint32_t sum = 0;
  for (uint32_t r = REG_STATUS; r < REG_CHECKSUM; ++r) sum += reg(r);
  reg(REG_CHECKSUM) = static_cast<uint8_t>(~sum & 0x0F);
}

void set_mute(uint8_t v) { reg(REG_MUTE) = v; }

int32_t track_count() {
  int32_t n = cddrv_toc.track_count;
  return n < 0 ? 0 : n > CDDRV_TRACK_LIMIT ? CDDRV_TRACK_LIMIT : n;
}

const cddrv_track& toc_entry(int32_t t) {
  return cddrv_toc.tracks[t < 0 ? 0 : t > CDDRV_TRACK_LIMIT ? CDDRV_TRACK_LIMIT : t];
}

// The index counts from 0 and the reported number from 1; past the last track both digits read
// 0x0A.
uint32_t track_number_word() { return cddrv.track < track_count() ? two_digit(cddrv.track + 1) : 0x0A0A; }

// Words 0x3A, 0x3C, 0x3E := the disc time of LBA x.
void report_time(int64_t x) {
  // LBA 0 is reported as 00:02:00, and LBA 4350 as 01:00:00, since 4350 + 150 is 4500 frames, one
  // minute.
  int64_t t = x + PREGAP_FRAMES;
  if (t < 0) t = 0;
  set_word(0x3A, two_digit(static_cast<int32_t>(t / 4500)));
  set_word(0x3C, two_digit(static_cast<int32_t>((t / 75) % 60)));
  set_word(0x3E, two_digit(static_cast<int32_t>(t % 75)));
}

void clear_status(uint32_t from, uint32_t to) {
  for (uint32_t r = from; r <= to; ++r) reg(r) = 0;
}

// Fills the status registers with the answer of the requested type; a type above 5 leaves them all
// as they were, checksum included.
void report(uint8_t type) {
  cddrv_record& d = cddrv;
  if (type > 5) return;
  reg(0x38) = d.drive_status;
  reg(0x39) = type;
  switch (type) {
    case 0:
      report_time(d.lba);
      reg(0x40) = d.track == 0 ? 4 : 0;
      break;
    case 1: {
      // Inside a pregap the time counts as 00:00:00.
      int64_t x = int64_t(d.lba) - toc_entry(d.track).start_lba;
      if (x < 0) x = 0;
      set_word(0x3A, two_digit(static_cast<int32_t>((x / 75) / 60)));
      set_word(0x3C, two_digit(static_cast<int32_t>((x / 75) % 60)));
      set_word(0x3E, two_digit(static_cast<int32_t>(x - (x / 75) * 75)));
      reg(0x40) = d.track == 0 ? 4 : 0;
      break;
    }
    case 2:
      set_word(0x3A, track_number_word());
      set_word(0x3C, 0);
      set_word(0x3E, 0);
      reg(0x40) = 0;
      break;
    case 3:
      report_time(cddrv_toc.end_lba);
      reg(0x40) = 0;
      break;
    case 4:
      set_word(0x3A, 0x0001);
      set_word(0x3C, two_digit(track_count()));
      set_word(0x3E, 0);
      reg(0x40) = 0;
      break;
    case 5: {
      int32_t k = reg(0x46) * 10 + reg(0x47);
      // Track numbers outside the table answer with the lead-out.
      int32_t entry = k >= 1 && k <= CDDRV_MAX_TRACKS ? k - 1 : track_count();
      report_time(cddrv_toc.tracks[entry].start_lba);
      reg(0x40) = static_cast<uint8_t>(k % 10);
      // Bit 3 marks track 1, the data track. The tens digit of the frames is at most 7, so the bit
      // is free, but it must be set after report_time has written the byte.
      if (k == 1) reg(0x3E) |= 0x08;
      break;
    }
  }
  checksum();
}

void move_to(int32_t t, bool play) {
  cddrv_record& d = cddrv;
  int64_t distance = int64_t(t) - d.lba;
  if (distance < 0) distance = -distance;
  // Crossing 270000 frames (an hour of disc) costs 120 ticks. A play command over 22500 frames
  // with no latency pending waits 10 + 10 = 20 ticks.
  uint32_t travel = static_cast<uint32_t>(distance * 120 / 270000);
  d.latency = play ? (d.latency ? d.latency : 10) + travel : travel;
  d.lba = t;
  // Only the end of each track is tested, so a target inside a pregap belongs to the track that
  // follows it, and one past the last track leaves i equal to count.
  int32_t count = track_count(), i = 0;
  while (i < count && cddrv_toc.tracks[i].end_lba <= t) ++i;
  d.track = i;
  cddrv_position(i, t);
  set_mute(1);
  d.drive_status = play ? CDD_PLAYING : CDD_SEEKING;
}

// The two seconds taken off undo the 150-frame offset: 00:02:00 is LBA 0, and 00:00:00 gives -150.
int32_t command_target() {
  int32_t m = reg(0x44) * 10 + reg(0x45);
  int32_t s = reg(0x46) * 10 + reg(0x47);
  int32_t f = reg(0x48) * 10 + reg(0x49);
  return (m * 60 + s - 2) * 75 + f;
}

// Sector header in packed BCD: minute, second, frame, then mode 1. LBA 0 gives 00 02 00 01.
void bcd_header(int32_t lba, uint8_t* h) {
  int32_t t = lba + PREGAP_FRAMES;
  if (t < 0) t = 0;
  auto bcd = [](int32_t n) { return static_cast<uint8_t>(((n / 10) << 4) | (n % 10)); };
  h[0] = bcd((t / 4500) % 100);
  h[1] = bcd((t / 75) % 60);
  h[2] = bcd(t % 75);
  h[3] = 0x01;
}

void tick_play() {
  cddrv_record& d = cddrv;
  if (d.latency > 0) {
    d.latency -= 1;
    return;
  }
  int32_t count = track_count();
  if (d.track == 0) {
    uint8_t header[4];
    bcd_header(d.lba, header);
    // lc8951_sector_in decides how far the data track advances; on audio tracks its result is
    // ignored and the LBA moves by one each tick.
    d.lba += lc8951_sector_in(header);
  } else {
    if (d.track >= count) {
      d.drive_status = CDD_END;
      return;
    }
    // The pregap before the track's start plays as silence, one frame per tick.
    if (d.lba >= cddrv_toc.tracks[d.track].start_lba) set_mute(0);
    static constexpr uint8_t audio_header[4] = {};
    lc8951_sector_in(audio_header);
    d.lba += 1;
  }
  if (d.lba >= toc_entry(d.track).end_lba) {
    d.track += 1;
    set_mute(1);
    // Index count is allowed here because the table has a lead-out entry there; the next tick
    // finds the track past the end and sets CDD_END.
    if (d.track <= count) cddrv_position(d.track, cddrv_toc.tracks[d.track].start_lba);
  }
}

// Jumps scan_step frames per tick, 30 being 0.4 s of disc. Leaving a track forward lands on the
// next one's start, past any pregap; leaving it backward lands on the previous one's end.
void tick_scan() {
  cddrv_record& d = cddrv;
  int32_t count = track_count();
  d.lba += d.scan_step;
  if (d.track >= 0 && d.track <= count) {
    const cddrv_track& cur = cddrv_toc.tracks[d.track];
    if (d.lba >= cur.end_lba) {
      d.track += 1;
      if (d.track <= count) d.lba = cddrv_toc.tracks[d.track].start_lba;
    } else if (d.lba < cur.start_lba) {
      d.track -= 1;
      if (d.track >= 0) d.lba = cddrv_toc.tracks[d.track].end_lba;
    }
  }
  if (d.track < 0) {
    d.track = 0;
    d.lba = 0;
    set_mute(1);
    cddrv_position(0, 0);
  } else if (d.track >= count) {
    set_mute(1);
    d.track = count;
    d.lba = cddrv_toc.end_lba;
    d.drive_status = CDD_END;
  } else if (d.track == 0) {
    set_mute(1);
    cddrv_position(0, d.lba);
  } else {
    // The mute register is left alone here, so audio that was sounding carries on from the new
    // position.
    cddrv_position(d.track, d.lba);
  }
}

}  // namespace

void cddrv_restart() {
  cddrv_record& d = cddrv;
  d.clock = 0;
  d.latency = 0;
  d.track = 0;
  d.lba = 0;
  d.drive_status = d.loaded ? CDD_STOPPED : CDD_STOPPED_EMPTY;
  d.volume = FULL_VOLUME;
  cdda_last[0] = cdda_last[1] = 0;
}

// Carries out the command in the low nibble of 0x42 and writes the answer to the status registers.
// Paths that change those nibbles either call checksum last or store the matching constant.
void cddrv_run_command() {
  cddrv_record& d = cddrv;
  switch (reg(REG_COMMAND) & 0x0F) {
    case 0:
      reg(0x38) = d.drive_status;
      // A seek leaves 0x0F in 0x39. Once the drive is no longer seeking, the answer changes to
      // type 2 with the current track number.
      if (reg(0x39) == 0x0F && d.drive_status != CDD_SEEKING) {
        reg(0x39) = 2;
        set_word(0x3A, track_number_word());
      }
      checksum();
      break;
    case 1:
    case 12:
      d.drive_status = d.loaded ? CDD_STOPPED : CDD_STOPPED_EMPTY;
      set_mute(1);
      clear_status(0x38, 0x40);
      // All nine nibbles were just cleared, and the complement of a zero sum is 0x0F.
      reg(REG_CHECKSUM) = 0x0F;
      break;
    case 2: report(reg(0x45)); break;
    case 3:
      move_to(command_target(), true);
      reg(0x38) = CDD_PLAYING;
      reg(0x39) = 2;
      set_word(0x3A, track_number_word());
      clear_status(0x3C, 0x40);
      checksum();
      break;
    case 4:
      move_to(command_target(), false);
      reg(0x38) = CDD_SEEKING;
      reg(0x39) = 0x0F;
      clear_status(0x3A, 0x40);
      reg(REG_CHECKSUM) = 0x0E;
      break;
    case 6:
    case 10:
      set_mute(1);
      d.drive_status = CDD_PAUSED;
      reg(0x38) = CDD_PAUSED;
      checksum();
      break;
    case 7:
      // Play resumes at the current LBA with no new seek. The mute set by a pause is lifted by
      // tick_play once an audio track is at or past its start.
      d.drive_status = CDD_PLAYING;
      reg(0x38) = CDD_PLAYING;
      checksum();
      break;
    case 8:
    case 9:
      d.scan_step = (reg(REG_COMMAND) & 0x0F) == 8 ? 30 : -30;
      d.drive_status = CDD_SCANNING;
      reg(0x38) = CDD_SCANNING;
      checksum();
      break;
    case 13:
      set_mute(1);
      d.drive_status = CDD_HOLD;
      reg(0x38) = CDD_HOLD;
      clear_status(0x39, 0x40);
      reg(REG_CHECKSUM) = 0x0A;
      break;
    default:  // 5, 11, 14, 15
      reg(0x38) = d.drive_status;
      checksum();
      break;
  }
}

void cddrv_tick75() {
  cddrv_record& d = cddrv;
  switch (d.drive_status) {
    case CDD_SEEKING:
      // The tick that finds latency at 0 makes the change, so a seek with latency 3 is paused on
      // its fourth tick.
      if (d.latency > 0) d.latency -= 1;
      else d.drive_status = CDD_PAUSED;
      break;
    case CDD_PLAYING: tick_play(); break;
    case CDD_SCANNING: tick_scan(); break;
    default: break;
  }
}

void cddrv_fetch_user_data(uint8_t* buffer) {
  cddrv_record& d = cddrv;
  const cddrv_track& data = cddrv_toc.tracks[0];
  if (d.lba < 0 || d.lba >= data.end_lba || !data.file) return;
  // Raw sectors carry 16 bytes of sync and header before the user data. Images with 2048-byte
  // sectors are read on from the file's present position, so cddrv_position must have set it.
  if (d.sector_size == 2352) fseeko(data.file, static_cast<off_t>(int64_t(d.lba) * 2352 + 16), SEEK_SET);
  size_t got = std::fread(buffer, 1, 2048, data.file);
  // A data file that ends early gives zeros, not the buffer's older bytes.
  std::memset(buffer + got, 0, 2048 - got);
}

// Has to run before cddrv_mix_cdda can produce anything, and after the output sample rate is
// known. A null buffer on either side turns mixing off.
void cddrv_audio_rate(bbuf* left, bbuf* right) {
  cdda_out[0] = left;
  cdda_out[1] = right;
  for (bbuf* b : cdda_out)
    if (b) bbuf_set_clock_ratio(b, 44100.0, pcmout_record.sample_rate);
}

void cddrv_mix_cdda(int32_t n) {
  cddrv_record& d = cddrv;
  bbuf* left = cdda_out[0];
  bbuf* right = cdda_out[1];
  if (!left || !right || n <= 0) return;
  uint64_t want = uint64_t(n) << 52;
  // Number of 44,100 Hz samples needed for n output samples, rounded up; offset and factor have 52
  // fraction bits. With offset 0 and factor 2^51, n = 4 needs 8.
  uint64_t count64 = want > left->offset ? (want - left->offset + left->factor - 1) / left->factor : 0;
  // The scratch area is the CDC's buffer RAM, 4 bytes per stereo sample.
  constexpr uint64_t scratch_samples = sizeof lc8951_record::buffer_ram / 4;
  uint32_t count = static_cast<uint32_t>(count64 > scratch_samples ? scratch_samples : count64);

  cddrv_track* track = d.track >= 0 && d.track <= track_count() ? &cddrv_toc.tracks[d.track] : nullptr;
  if (reg(REG_MUTE) || !track || !track->file) {
    for (int side = 0; side < 2; ++side) {
      // Returns the level to zero in one step, so that muting does not leave the last sample's
      // level standing.
      if (cdda_last[side]) bbuf_add_step_fast(cdda_out[side], -cdda_last[side], 0);
      cdda_last[side] = 0;
    }
  } else {
    uint8_t* scratch = lc8951.buffer_ram;
    size_t bytes = size_t(count) * 4, got = 0;
    if (track->ogg_open) {
      OggVorbis_File* ogg = &track->ogg;
      int section = 0;
      // ov_read may deliver less than asked for, so it is repeated until the request is filled,
      // the stream ends (0) or an error comes back (negative).
      while (got < bytes) {
        long r = ov_read(ogg, reinterpret_cast<char*>(scratch + got), static_cast<int>(bytes - got), &section);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
    } else {
      got = std::fread(scratch, 1, bytes, track->file);
    }
    // A track that ends early gives silence, not the scratch area's older bytes.
    std::memset(scratch + got, 0, bytes - got);

    const int32_t target = mcd_reg16(REG_FADER) >> 4;
    for (uint32_t k = 0; k < count; ++k) {
      // Gain moves in steps of 4 until the volume falls below 4, where the low two bits are used:
      // 1023 gives 1020, and 3 gives 3.
      int32_t g = d.volume & 0x7FC;
      if (!g) g = d.volume & 3;
      const uint8_t* s = scratch + 4 * k;
      int32_t in[2] = {static_cast<int16_t>(s[0] | s[1] << 8), static_cast<int16_t>(s[2] | s[3] << 8)};
      for (int side = 0; side < 2; ++side) {
        int32_t level = in[side] * g / 1024;
        // Gains above 1024 amplify, so the product can leave the 16-bit range.
        level = level < -32768 ? -32768 : level > 32767 ? 32767 : level;
        if (level != cdda_last[side]) bbuf_add_step_fast(cdda_out[side], level - cdda_last[side], k);
        cdda_last[side] = static_cast<int16_t>(level);
      }
      // One unit per sample avoids a jump in loudness: a fade from 1024 to 0 takes 1024 samples,
      // about 23 ms.
      if (d.volume < target) d.volume += 1;
      else if (d.volume > target) d.volume -= 1;
      if (d.volume == target && d.volume == 0) break;  // the rest of the frame would be silent
    }
  }
  // Both sides are closed with the same count, also when muted, so they stay in step and the
  // output still gets its samples.
  bbuf_end_frame(left, count);
  bbuf_end_frame(right, count);
}

namespace {
// Null for the data track, for the position past the last track and for a track without a file.
cddrv_track* current_audio_track() {
  int32_t t = cddrv.track;
  if (t < 1 || t >= track_count()) return nullptr;
  cddrv_track* track = &cddrv_toc.tracks[t];
  return track->file ? track : nullptr;
}
}  // namespace

uint32_t cddrv_audio_position() {
  cddrv_track* t = current_audio_track();
  if (!t) return CDDRV_NO_AUDIO_POSITION;
  int64_t sample;
  if (t->ogg_open) {
    sample = ov_pcm_tell(&t->ogg) + t->seek_offset;
  } else {
    off_t at = ftello(t->file);
    // Undoes the byte formula of cddrv_audio_seek. With seek_offset 0 and a start at LBA 100, byte
    // 235600 is disc sample 58900, and 58900 - 58800 gives 100.
    sample = (int64_t(at) + t->seek_offset) / 4 - int64_t(t->start_lba) * CDDRV_FRAME_SAMPLES;
  }
  return sample < 0 || sample >= int64_t(CDDRV_LBA_LIMIT) * CDDRV_FRAME_SAMPLES ? CDDRV_NO_AUDIO_POSITION
                                                                                : static_cast<uint32_t>(sample);
}

void cddrv_audio_seek(uint32_t position) {
  cddrv_track* t = current_audio_track();
  // The range test also rejects CDDRV_NO_AUDIO_POSITION, so a saved position can be passed in
  // without checking it first.
  if (!t || position >= uint32_t(CDDRV_LBA_LIMIT) * CDDRV_FRAME_SAMPLES) return;
  if (t->ogg_open) ov_pcm_seek(&t->ogg, int64_t(position) - t->seek_offset);
  else
    fseeko(t->file, static_cast<off_t>((int64_t(t->start_lba) * CDDRV_FRAME_SAMPLES + position) * 4 - t->seek_offset),
           SEEK_SET);
}

// The field order has to match cddrv_snapshot_read, and the total CDDRV_SNAPSHOT_SIZE. loaded and
// sector_size are left out because they describe the mounted disc.
size_t cddrv_snapshot_write(uint8_t* dest) {
  const cddrv_record& d = cddrv;
  snapshot_writer w{dest};
  w.put32(d.clock);
  w.put32(d.latency);
  w.put32(static_cast<uint32_t>(d.track));
  w.put32(static_cast<uint32_t>(d.lba));
  w.put32(static_cast<uint32_t>(d.scan_step));
  w.put32(static_cast<uint32_t>(d.volume));
  w.put8(d.drive_status);
  return static_cast<size_t>(w.p - dest);
}

size_t cddrv_snapshot_read(const uint8_t* src) {
  cddrv_record& d = cddrv;
  snapshot_reader r{src};
  d.clock = r.get32();
  d.latency = r.get32();
  int32_t track = static_cast<int32_t>(r.get32());
  int32_t lba = static_cast<int32_t>(r.get32());
  int32_t step = static_cast<int32_t>(r.get32());
  int32_t volume = static_cast<int32_t>(r.get32());
  d.drive_status = static_cast<uint8_t>(r.get8());
  // Values a state cannot hold on a real drive are brought into range before use.
  int32_t count = track_count();
  // count itself is a valid value, meaning past the last track. The table of contents must already
  // be that of the state's disc, or the clamp uses the wrong count.
  d.track = track < 0 ? 0 : track > count ? count : track;
  d.lba = lba < -CDDRV_LBA_LIMIT ? -CDDRV_LBA_LIMIT : lba > CDDRV_LBA_LIMIT ? CDDRV_LBA_LIMIT : lba;
  d.scan_step = step < -30 ? -30 : step > 30 ? 30 : step;
  d.volume = volume < 0 ? 0 : volume > 0xFFF ? 0xFFF : volume;
  if (d.clock >= 2000000) d.clock %= 2000000;
  // The file position is not in the block and is rebuilt here to the frame. cddrv_audio_seek can
  // restore the exact sample, but only after this, since this call would move the file again.
  cddrv_position(d.track, d.lba);
  return static_cast<size_t>(r.p - src);
}
