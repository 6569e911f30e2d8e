// CD drive: commands and reports in the gate array's nibbles, the 75 Hz tick feeding
// the CDC, pregaps, scanning, CD audio through the fader, and its save-state block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/bbuf.h"
#include "megacd/cddrv.h"
#include "megacd/disc_files.h"
#include "megacd/lc8951.h"
#include "megacd/megacd.h"
#include "megacd/step_levels.h"

using namespace disc_files;

namespace {

uint8_t header[0x400];

// 200 data frames, then eleven audio tracks of 50 frames inside the same image; the first
// follows a two-second pregap that the image does not hold.
class CdDrive : public ::testing::Test {
 protected:
  host_test::temp_dir dir;
  bbuf* out[2] = {bbuf_create(), bbuf_create()};
  void SetUp() override {
    std::vector<uint8_t> bin = data_image(200, 2352);
    append_audio_frames(bin, 200, 550);
    dir.write("disc.bin", bin);
    std::string cue =
        "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n";
    for (int t = 2; t <= 12; ++t) {
      int msf = 200 + 50 * (t - 2);
      char line[64];
      if (t > 2) cue += "  TRACK " + std::to_string(t) + " AUDIO\n";
      std::snprintf(line, sizeof line, "    INDEX 01 00:%02d:%02d\n", msf / 75, msf % 75);
      cue += line;
    }
    write_text(dir.file("disc.cue"), cue);
    ASSERT_EQ(cddrv_mount_image(dir.file("disc.cue").c_str(), header), 1);
    std::memset(mcd_unit.mcd_gate_regs, 0, sizeof mcd_unit.mcd_gate_regs);
    mcd_unit.mcd_irq_pending_bits = 0;
    mcd_reg8(0x36) = 1;
    mcd_reg16(0x34) = 0x4000;
    cddrv.scan_step = 0;
    cddrv_restart();
    lc8951_clear();
    cddrv_audio_rate(out[0], out[1]);
    for (bbuf* b : out) {
      b->factor = uint64_t(1) << 52;  // 44,100 Hz in and out
      b->offset = 0;
    }
  }
  void TearDown() override {
    cddrv_audio_rate(nullptr, nullptr);
    for (bbuf* b : out) bbuf_free(b);
    cddrv_eject_image();
    cddrv_restart();  // no held CD-audio level for the next buffers to start from
  }
  static void command(uint8_t c, int32_t lba = 0) {
    int32_t t = lba + 150;
    int m = t / 4500, s = (t / 75) % 60, f = t % 75;
    uint8_t digits[] = {static_cast<uint8_t>(m / 10), static_cast<uint8_t>(m % 10), static_cast<uint8_t>(s / 10),
                        static_cast<uint8_t>(s % 10), static_cast<uint8_t>(f / 10), static_cast<uint8_t>(f % 10)};
    mcd_reg8(0x42) = c;
    for (int i = 0; i < 6; ++i) mcd_reg8(0x44 + i) = digits[i];
    cddrv_run_command();
  }
  static void report(uint8_t type, int k = 0) {
    mcd_reg8(0x42) = 2;
    mcd_reg8(0x45) = type;
    mcd_reg8(0x46) = static_cast<uint8_t>(k / 10);
    mcd_reg8(0x47) = static_cast<uint8_t>(k % 10);
    cddrv_run_command();
  }
  static std::vector<uint8_t> status() {
    std::vector<uint8_t> s;
    for (uint32_t r = 0x38; r <= 0x41; ++r) s.push_back(mcd_reg8(r));
    return s;
  }
  static bool checksum_ok() {
    uint32_t sum = 0;
    for (uint32_t r = 0x38; r <= 0x40; ++r) sum += mcd_reg8(r);
    return mcd_reg8(0x41) == (~sum & 0x0F);
  }
  // Levels entered into side s (0 left, 1 right) for samples 0..n-1.
  std::vector<int32_t> levels(int s, int n) const { return step_levels(out[s], n); }
};

TEST_F(CdDrive, PlayFeedsDataSectorsToTheDecoder) {
  mcd_reg8(0x05) = 10;
  lc8951_reg_store(0x84);  // DECEN and WRRQ
  command(3, 0);
  EXPECT_EQ(status(), (std::vector<uint8_t>{1, 2, 0, 1, 0, 0, 0, 0, 0, 0x0B}));
  EXPECT_TRUE(checksum_ok());
  for (int i = 0; i < 10; ++i) cddrv_tick75();  // latency
  EXPECT_EQ(cddrv.lba, 0);
  const uint8_t want_headers[][4] = {{0x00, 0x02, 0x00, 0x01}, {0x00, 0x02, 0x01, 0x01}, {0x00, 0x02, 0x02, 0x01}};
  for (int i = 0; i < 3; ++i) {
    cddrv_tick75();
    EXPECT_EQ(std::memcmp(lc8951.head[0], want_headers[i], 4), 0) << i;
    uint32_t p = lc8951.pt & 0x3FFF;
    if (i == 0) {
      EXPECT_EQ(std::memcmp(lc8951.buffer_ram + p + 4, "SEGADISCSYSTEM", 14), 0);
    } else {
      EXPECT_EQ(lc8951.buffer_ram[p + 4 + 3], i) << i;  // the sector's LBA in its first user bytes
      EXPECT_EQ(lc8951.buffer_ram[p + 4 + 2047], data_byte(i, 2047)) << i;
    }
  }
  // Without the write request the drive offers the same sector again.
  mcd_reg8(0x05) = 10;
  lc8951_reg_store(0x80);
  cddrv_tick75();
  cddrv_tick75();
  EXPECT_EQ(cddrv.lba, 3);
  EXPECT_EQ(lc8951.head[0][2], 0x03);
}

TEST_F(CdDrive, ReportsAndTheirChecksums) {
  report(4);
  EXPECT_EQ(mcd_reg16(0x3A), 0x0001);
  EXPECT_EQ(mcd_reg16(0x3C), 0x0102);  // last track 12
  EXPECT_TRUE(checksum_ok());
  report(5, 1);  // track 1 at 00:02:00, the data-track flag in the frames' tens
  EXPECT_EQ(status(), (std::vector<uint8_t>{9, 5, 0, 0, 0, 2, 8, 0, 1, status()[9]}));
  EXPECT_TRUE(checksum_ok());
  report(5, 13);  // the lead-out: LBA 900 = 00:14:00
  EXPECT_EQ(mcd_reg16(0x3A), 0x0000);
  EXPECT_EQ(mcd_reg16(0x3C), 0x0104);
  EXPECT_EQ(mcd_reg16(0x3E), 0x0000);
  EXPECT_EQ(mcd_reg8(0x40), 3);
  report(5, 250);  // no such track: the lead-out too, never past the table
  EXPECT_EQ(mcd_reg16(0x3C), 0x0104);
  report(3);
  EXPECT_EQ(mcd_reg16(0x3C), 0x0104);
  // A seek answers 0x0F until it has ended; then a status request gives the track.
  command(4, 400);
  EXPECT_EQ(status(), (std::vector<uint8_t>{2, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0x0E}));
  EXPECT_EQ(cddrv.latency, 0u);
  command(0);
  EXPECT_EQ(mcd_reg8(0x39), 0x0F);
  cddrv_tick75();
  EXPECT_EQ(cddrv.drive_status, 4);
  command(0);
  EXPECT_EQ(mcd_reg8(0x39), 2);
  EXPECT_EQ(mcd_reg16(0x3A), 0x0003);  // LBA 400 is track 3's first frame
  report(1);                           // time within the track
  EXPECT_EQ(mcd_reg16(0x3E), 0x0000);
  report(9);  // an unknown type writes nothing
  EXPECT_EQ(mcd_reg8(0x39), 1);
  // A status request after another report keeps its type.
  command(0);
  EXPECT_EQ(mcd_reg8(0x39), 1);
  // 180 frames into the data track: 00:02:30 within it, the data flag in byte 0x40.
  command(4, 180);
  report(1);
  EXPECT_EQ(status(), (std::vector<uint8_t>{2, 1, 0, 0, 0, 2, 3, 0, 4, status()[9]}));
  EXPECT_TRUE(checksum_ok());
}

TEST_F(CdDrive, PregapThenAudioUnmutes) {
  mcd_reg8(0x05) = 10;
  lc8951_reg_store(0x84);
  command(3, 199);  // the last data frame
  cddrv.latency = 0;
  cddrv_tick75();
  EXPECT_EQ(cddrv.track, 1);
  // The 150 frames of pregap before track 1's start stay silent, one per tick.
  for (int i = 0; i < 150; ++i) {
    cddrv_tick75();
    EXPECT_EQ(mcd_reg8(0x36), 1) << i;
  }
  EXPECT_EQ(cddrv.lba, 350);
  cddrv_tick75();
  EXPECT_EQ(mcd_reg8(0x36), 0);
  // The audio starts at the track's first image frame.
  cddrv_mix_cdda(4);
  std::vector<int32_t> left = levels(0, 4), right = levels(1, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(left[k], audio_sample(200, 2 * k)) << k;
    EXPECT_EQ(right[k], audio_sample(200, 2 * k + 1)) << k;
  }
}

TEST_F(CdDrive, FaderRampsOneStepPerSample) {
  command(3, 350);
  mcd_reg8(0x36) = 0;
  cddrv.volume = 0;
  cddrv_mix_cdda(1100);
  EXPECT_EQ(cddrv.volume, 1024);
  std::vector<int32_t> left = levels(0, 1100);
  // g = volume & 0x7FC (or & 3 below 4): the level follows the ramp.
  for (int k : {2, 500, 1023, 1099}) {
    int32_t vol = k < 1024 ? k : 1024;
    int32_t g = (vol & 0x7FC) ? (vol & 0x7FC) : (vol & 3);
    EXPECT_EQ(left[k], audio_sample(200 + (k / 588), 2 * (k % 588)) * g / 1024) << k;
  }
  // Fader and volume at 0: the frame's samples are skipped after the first.
  mcd_reg16(0x34) = 0;
  cddrv.volume = 0;
  long before = std::ftell(cddrv_toc.tracks[1].file);
  cddrv_mix_cdda(1100 + 10);
  EXPECT_EQ(std::ftell(cddrv_toc.tracks[1].file), before + 10 * 4);
  EXPECT_EQ(levels(0, 1110)[1109], 0);
  // Fading out: the sample that brings the volume to 0 is the last one entered, so its
  // level holds to the frame's end.
  mcd_reg16(0x34) = 0;
  cddrv.volume = 1;
  const int32_t held = audio_sample(200 + 1110 / 588, 2 * (1110 % 588)) * 1 / 1024;
  ASSERT_NE(held, 0);
  cddrv_mix_cdda(1110 + 100);
  EXPECT_EQ(cddrv.volume, 0);
  EXPECT_EQ(levels(0, 1210)[1110], held);
  EXPECT_EQ(levels(0, 1210)[1209], held);
}

TEST_F(CdDrive, AudioTrackEndingEarlyGivesSilence) {
  // The image holds 550 audio frames; play from the last one and ask for two frames.
  command(3, 899);
  mcd_reg8(0x36) = 0;
  cddrv_mix_cdda(2 * 588);
  std::vector<int32_t> left = levels(0, 2 * 588);
  EXPECT_EQ(left[10], audio_sample(749, 20));
  EXPECT_EQ(left[588 + 10], 0);
}

TEST_F(CdDrive, OggTrackDecodesIntoTheBuffers) {
  cddrv_eject_image();
  dir.write("ogg.iso", data_image(100, 2048));
  std::filesystem::copy_file(built_ogg("tone_3s"), dir.file("ogg 01.ogg"));
  ASSERT_EQ(cddrv_mount_image(dir.file("ogg.iso").c_str(), header), 1);
  ASSERT_TRUE(cddrv_toc.tracks[1].ogg_open);
  command(3, cddrv_toc.tracks[1].start_lba);
  mcd_reg8(0x36) = 0;
  cddrv_mix_cdda(2205);
  // The 441 Hz square wave of amplitude 8000, through the lossy codec.
  std::vector<int32_t> left = levels(0, 2205), right = levels(1, 2205);
  int crossings = 0, peak = 0;
  for (int k = 1; k < 2205; ++k) {
    crossings += (left[k] < 0) != (left[k - 1] < 0);
    peak = std::max(peak, std::abs(left[k]));
    ASSERT_NEAR(right[k], -left[k], 1200) << k;  // the right side is the inverse
  }
  EXPECT_NEAR(crossings, 2 * 22, 2);
  EXPECT_NEAR(peak, 8000, 1500);
}

TEST_F(CdDrive, ScanBackAcrossTheDataTrack) {
  command(3, 350);  // track 1's start
  command(9);
  cddrv_tick75();
  EXPECT_EQ(cddrv.track, 0);
  EXPECT_EQ(cddrv.lba, 200);  // the data track's end
  for (int i = 0; i < 7; ++i) cddrv_tick75();
  EXPECT_EQ(cddrv.track, 0);
  EXPECT_EQ(cddrv.lba, 0);
  command(8);
  for (int i = 0; i < 40; ++i) cddrv_tick75();
  EXPECT_EQ(cddrv.drive_status, 0x0C);
  EXPECT_EQ(cddrv.track, 12);
  EXPECT_EQ(cddrv.lba, 900);
}

TEST_F(CdDrive, SnapshotRestoresAndRepositions) {
  command(3, 425);
  cddrv.latency = 3;
  std::vector<uint8_t> a(CDDRV_SNAPSHOT_SIZE), b(CDDRV_SNAPSHOT_SIZE);
  ASSERT_EQ(cddrv_snapshot_write(a.data()), CDDRV_SNAPSHOT_SIZE);
  cddrv_restart();
  std::fseek(cddrv_toc.tracks[2].file, 0, SEEK_SET);
  ASSERT_EQ(cddrv_snapshot_read(a.data()), CDDRV_SNAPSHOT_SIZE);
  EXPECT_EQ(cddrv.track, 2);
  EXPECT_EQ(cddrv.lba, 425);
  EXPECT_EQ(std::ftell(cddrv_toc.tracks[2].file), (425 - 150) * 2352);
  cddrv_snapshot_write(b.data());
  EXPECT_EQ(a, b);
  // A track number no disc has is brought into the table.
  a[8] = 0xFF, a[9] = 0xFF, a[10] = 0, a[11] = 0;
  cddrv_snapshot_read(a.data());
  EXPECT_EQ(cddrv.track, 12);
  report(1);
  EXPECT_TRUE(checksum_ok());
}

}  // namespace
