// Disc images and their table of contents: cue sheets, image files, numbered audio
// files, built-in track tables, and the files a cue sheet may not reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console_hooks.h"
#include "megacd/cddrv.h"
#include "megacd/disc_files.h"

using namespace disc_files;

namespace {

uint8_t header[0x4000];
std::vector<std::string> log_lines;

struct track_span {
  int32_t start, end;
};

class DiscImage : public ::testing::Test {
 protected:
  host_test::temp_dir dir;
  void SetUp() override {
    cddrv_eject_image();  // a disc an earlier game left in the drive
    log_lines.clear();
    saved_log = console_log_hook;
    console_log_hook = [](console_log_level, const char* line) { log_lines.push_back(line); };
  }
  void TearDown() override {
    cddrv_eject_image();
    console_log_hook = saved_log;
  }
  console_log_fn saved_log = nullptr;
  int mount(const std::string& name) { return cddrv_mount_image(dir.file(name).c_str(), header); }
  std::vector<track_span> spans() const {
    std::vector<track_span> out;
    for (int i = 0; i < cddrv_toc.track_count; ++i)
      out.push_back({cddrv_toc.tracks[i].start_lba, cddrv_toc.tracks[i].end_lba});
    return out;
  }
  // The bytes the drive reads after positioning track t at the LBA.
  std::vector<uint8_t> bytes_at(int t, int32_t lba, size_t n) {
    cddrv_position(t, lba);
    std::vector<uint8_t> out(n);
    out.resize(std::fread(out.data(), 1, n, cddrv_toc.tracks[t].file));
    return out;
  }
};

bool operator==(const track_span& a, const track_span& b) { return a.start == b.start && a.end == b.end; }
void PrintTo(const track_span& s, std::ostream* os) { *os << "[" << s.start << ", " << s.end << ")"; }

std::vector<uint8_t> frame_bytes(int32_t frame) {
  std::vector<uint8_t> out;
  append_audio_frames(out, frame, 1);
  return out;
}

TEST_F(DiscImage, CueSheetWithAudioInsideTheImage) {
  // 1000 data frames, then audio frames up to 2000 in the same 2352-byte image.
  std::vector<uint8_t> bin = data_image(1000, 2352);
  append_audio_frames(bin, 1000, 1000);
  dir.write("disc.bin", bin);
  write_text(dir.file("disc.cue"),
             "FILE \"disc.bin\" BINARY\n"
             "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:13:25\n"
             "  TRACK 03 AUDIO\n    INDEX 00 00:16:00\n    INDEX 01 00:18:00\n"
             "  TRACK 04 AUDIO\n    INDEX 00 00:20:00\n    INDEX 01 00:20:30\n"
             "  TRACK 05 AUDIO\n    INDEX 01 00:24:00\n");
  ASSERT_EQ(mount("disc.cue"), 1);
  EXPECT_EQ(cddrv.sector_size, 2352);
  EXPECT_EQ(cddrv.loaded, 1u);
  // Each track ends at the next one's index 00 (pregap added); the last at the image's
  // end plus the pregap. Track 4 has no index 00: it ends where track 5's data begins.
  std::vector<track_span> want = {{0, 1000}, {1150, 1350}, {1500, 1650}, {1680, 1950}, {1950, 2150}};
  EXPECT_EQ(spans(), want);
  EXPECT_EQ(cddrv_toc.end_lba, 2150);
  EXPECT_EQ(cddrv_toc.tracks[5].start_lba, 2150);
  for (int t = 1; t < 5; ++t) EXPECT_EQ(cddrv_toc.tracks[t].file, cddrv_toc.tracks[0].file);
  // Positions: image frame = LBA - pregap.
  EXPECT_EQ(bytes_at(3, 1680, 2352), frame_bytes(1530));
  EXPECT_EQ(bytes_at(4, 1950, 2352), frame_bytes(1800));
  // The header buffer holds sector 0's user data, as for an image with 2048-byte sectors.
  EXPECT_EQ(std::memcmp(header, "SEGADISCSYSTEM", 14), 0);
  EXPECT_EQ(header[0x20B], 'z');
}

// Tracks inside the image, then one in a file of its own: the last track inside the image
// runs to the image's end (its pregap added), and the next file's track follows it.
TEST_F(DiscImage, CueSheetWithImageTracksThenTrackFiles) {
  std::vector<uint8_t> bin = data_image(1000, 2352);
  append_audio_frames(bin, 1000, 500);
  dir.write("disc.bin", bin);
  std::vector<uint8_t> pcm;
  append_audio_frames(pcm, 5000, 100);
  dir.write("t3.wav", wav_file(pcm));
  write_text(dir.file("disc.cue"),
             "FILE \"disc.bin\" BINARY\n"
             "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:13:25\n"
             "FILE \"t3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(mount("disc.cue"), 1);
  std::vector<track_span> want = {{0, 1000}, {1150, 1650}, {1650, 1751}};
  EXPECT_EQ(spans(), want);
  EXPECT_EQ(cddrv_toc.end_lba, 1751);
  EXPECT_EQ(bytes_at(1, 1649, 2352), frame_bytes(1499));
  EXPECT_EQ(bytes_at(2, 1650, 2352), frame_bytes(5000));
}

TEST_F(DiscImage, CompanionCueSheetWithWavAndOggFiles) {
  dir.write("game.iso", data_image(500, 2048));
  std::vector<uint8_t> pcm;
  append_audio_frames(pcm, 0, 100);
  dir.write("t2.wav", wav_file(pcm));
  std::filesystem::copy_file(built_ogg("tone_3s"), dir.file("t3.ogg"));
  write_text(dir.file("game.cue"),
             "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
             "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
             "FILE \"t3.ogg\" OGG\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(mount("game.iso"), 1);
  EXPECT_EQ(cddrv.sector_size, 2048);
  // The WAV track counts its header in its length (101 frames); the Ogg track is 225.
  std::vector<track_span> want = {{0, 500}, {500, 601}, {751, 976}};
  EXPECT_EQ(spans(), want);
  EXPECT_EQ(cddrv_toc.end_lba, 976);
  EXPECT_EQ(bytes_at(1, 500, 2352), frame_bytes(0));
  EXPECT_EQ(bytes_at(1, 510, 2352), frame_bytes(10));
  EXPECT_TRUE(cddrv_toc.tracks[2].ogg_open);
  cddrv_position(2, 761);
  EXPECT_EQ(ov_pcm_tell(&cddrv_toc.tracks[2].ogg), 10 * 588);
  // The data track of a 2048-byte image is read at LBA x 2048.
  EXPECT_EQ(bytes_at(0, 7, 4), (std::vector<uint8_t>{0, 0, 0, 7}));
}

TEST_F(DiscImage, NumberedOggFilesFromTwo) {
  dir.write("game.iso", data_image(500, 2048));
  std::filesystem::copy_file(built_ogg("tone_3s"), dir.file("game 02.ogg"));
  std::filesystem::copy_file(built_ogg("pregap_tone"), dir.file("game 03.ogg"));
  ASSERT_EQ(mount("game.iso"), 1);
  // The second file is silent one second in: it carries its two-second pregap.
  std::vector<track_span> want = {{0, 500}, {650, 875}, {1025, 1100}};
  EXPECT_EQ(spans(), want);
  EXPECT_EQ(cddrv_toc.tracks[1].seek_offset, 0);
  EXPECT_EQ(cddrv_toc.tracks[2].seek_offset, -88200);
  cddrv_position(2, 1025);
  EXPECT_EQ(ov_pcm_tell(&cddrv_toc.tracks[2].ogg), 88200);
}

TEST_F(DiscImage, NumberedWavFileWithItsPregap) {
  dir.write("game.iso", data_image(500, 2048));
  std::vector<uint8_t> pcm(150 * 2352, 0);
  append_audio_frames(pcm, 150, 150);
  dir.write("game_1.wav", wav_file(pcm));
  ASSERT_EQ(mount("game.iso"), 1);
  // 301 frames (the header counts), 150 of them pregap.
  std::vector<track_span> want = {{0, 500}, {650, 801}};
  EXPECT_EQ(spans(), want);
  EXPECT_EQ(bytes_at(1, 650, 2352), frame_bytes(150));
}

TEST_F(DiscImage, BuiltInTrackTableAndDummyTracks) {
  dir.write("known.bin", data_image(4, 2352, "T-95035 -00"));
  ASSERT_EQ(mount("known.bin"), 1);
  EXPECT_EQ(cddrv_toc.track_count, 21);
  EXPECT_EQ(cddrv_toc.tracks[0].end_lba, 56014);
  EXPECT_EQ(cddrv_toc.end_lba, 265813);
  EXPECT_EQ(cddrv_toc.tracks[21].start_lba, 265813);
  EXPECT_EQ(cddrv_toc.tracks[1].file, nullptr);

  write_sparse_image(dir.file("plain.iso"), 100000, 2048);
  ASSERT_EQ(mount("plain.iso"), 1);
  EXPECT_EQ(cddrv_toc.track_count, 99);
  EXPECT_EQ(spans()[1], (track_span{100150, 100300}));
  EXPECT_EQ(spans()[98], (track_span{100000 + 98 * 300 - 150, 100000 + 98 * 300}));
}

TEST_F(DiscImage, WhatIsNoDiscAndWhatIsBroken) {
  dir.write("cart.md", std::vector<uint8_t>(4096, 0x4E));
  dir.write("tiny.bin", {'S', 'E', 'G'});
  dir.write("game.iso", data_image(10, 2048));
  write_text(dir.file("mixed.Cue"), "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n");
  write_text(dir.file("nofile.cue"), "TRACK 01 MODE1/2048\n");
  write_text(dir.file("notbinary.cue"), "FILE \"game.iso\" WAVE\n");
  write_text(dir.file("missing.cue"), "FILE \"gone.iso\" BINARY\n");
  write_text(dir.file("cart.cue"), "FILE \"cart.md\" BINARY\n");
  write_text(dir.file("tab.cue"), "FILE \"ga\tme.iso\" BINARY\n");
  // What is no disc goes on to the cartridge loader without a word; what is broken
  // says why, since the load then fails. A cue sheet is never taken for a cartridge.
  struct {
    const char* path;
    int result;
    std::string logged;
  } cases[] = {
      {"cart.md", 0, ""},
      {"tiny.bin", 0, ""},
      {"mixed.Cue", 0, ""},
      {"absent.iso", 0, ""},
      {"absent.cue", 0, ""},
      {"nofile.cue", -1, "[quendel]: Cue sheet names no BINARY data file: " + dir.file("nofile.cue") + "\n"},
      {"notbinary.cue", -1, "[quendel]: Cue sheet names no BINARY data file: " + dir.file("notbinary.cue") + "\n"},
      {"missing.cue", -1, "[quendel]: Unable to open the disc's data file: " + dir.file("gone.iso") + "\n"},
      {"cart.cue", -1, "[quendel]: The cue sheet's data file is no Mega CD disc: " + dir.file("cart.md") + "\n"},
      {"tab.cue", -1, "[quendel]: Cue sheet file name refused (control character): ga\tme.iso\n"},
  };
  for (auto& c : cases) {
    // A header buffer left holding a previous disc's signature must not make a disc.
    std::memcpy(header, "SEGADISCSYSTEM  ", 16);
    log_lines.clear();
    EXPECT_EQ(mount(c.path), c.result) << c.path;
    EXPECT_EQ(cddrv.loaded, 0u) << c.path;
    EXPECT_EQ(cddrv.sector_size, 0) << c.path;
    EXPECT_EQ(log_lines, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged}) << c.path;
  }
}

TEST_F(DiscImage, CueSheetNamesStayInsideItsFolder) {
  // A real disc one folder up and at an absolute path: a sheet must reach neither.
  dir.write("outside.iso", data_image(10, 2048));
  std::filesystem::create_directories(dir.path() / "sub" / "deeper");
  dir.write("sub/game.iso", data_image(10, 2048));
  dir.write("sub/deeper/inner.iso", data_image(10, 2048));
  const std::string outside = dir.file("outside.iso");
  struct {
    std::string name;
    int result;
  } cases[] = {{"../outside.iso", -1},  {"deeper/../../outside.iso", -1},
               {"..\\outside.iso", -1}, {outside, -1},
               {"C:" + outside, -1},    {"\\outside.iso", -1},
               {"deeper/inner.iso", 1}, {"game.iso", 1}};
  for (auto& c : cases) {
    log_lines.clear();
    write_text(dir.file("sub/game.cue"), "FILE \"" + c.name + "\" BINARY\n  TRACK 01 MODE1/2048\n");
    EXPECT_EQ(mount("sub/game.cue"), c.result) << c.name;
    EXPECT_EQ(log_lines.size(), c.result < 0 ? 1u : 0u) << c.name;
  }
  // An audio track that leaves the folder ends the parsing; the disc stays, without it.
  std::vector<uint8_t> pcm(2352 * 10, 1);
  dir.write("t2.wav", wav_file(pcm));
  write_text(dir.file("sub/game.cue"),
             "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
             "FILE \"../t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  log_lines.clear();
  ASSERT_EQ(mount("sub/game.cue"), 1);
  EXPECT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(cddrv_toc.tracks[1].file, nullptr);
}

TEST_F(DiscImage, ParsingStopsAtABadTrackAndKeepsTheEarlierOnes) {
  dir.write("game.iso", data_image(500, 2048));
  std::vector<uint8_t> pcm;
  append_audio_frames(pcm, 0, 100);
  dir.write("t2.wav", wav_file(pcm));
  std::filesystem::copy_file(built_ogg("rate_48k"), dir.file("t3.ogg"));
  std::filesystem::copy_file(built_ogg("tone_3s"), dir.file("t4.ogg"));
  const std::string head =
      "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
      "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  // The disc loads without the track; a file the user has to mend is named in the log.
  const struct {
    std::string sheet, logged;
  } tails[] = {
      {"FILE \"t3.ogg\" OGG\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
       "[quendel]: Audio track is not 44,100 Hz stereo: " + dir.file("t3.ogg") + "\n"},
      {"FILE \"t4.ogg\" OGG\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n", ""},  // out of sequence
      {"FILE \"nothere.ogg\" OGG\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
       "[quendel]: Unable to open the audio track: " + dir.file("nothere.ogg") + "\n"},
      {"FILE t4.ogg OGG\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",  // unquoted: no file
       "[quendel]: Cue sheet track file name not in quotes: t4.ogg OGG\n"},
      {"FILE \"t4.ogg\" OGG\n  TRACK 03 AUDIO\n", ""},                                              // no index 01
      {"FILE \"t4.ogg\" OGG\nFILE \"t4.ogg\" OGG\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n", ""},  // replaced
  };
  const int fds = open_fd_count();
  for (size_t i = 0; i < std::size(tails); ++i) {
    write_text(dir.file("game.cue"), head + tails[i].sheet);
    log_lines.clear();
    ASSERT_EQ(mount("game.cue"), 1) << i;
    EXPECT_EQ(log_lines,
              tails[i].logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{tails[i].logged})
        << i;
    int want = i == 5 ? 3 : 2;
    EXPECT_EQ(cddrv_toc.track_count, want) << i;
    EXPECT_EQ(cddrv_toc.end_lba, want == 3 ? 601 + 225 : 601) << i;
    EXPECT_EQ(cddrv_toc.tracks[want].file, nullptr) << i;
    cddrv_eject_image();
    // Whatever the sheet opened is closed again, and nothing is closed twice.
    EXPECT_EQ(open_fd_count(), fds) << i;
  }
}

TEST_F(DiscImage, ManyTracksStopAtNinetyNine) {
  dir.write("game.iso", data_image(20, 2048));
  std::vector<uint8_t> pcm(2352 * 2, 3);
  dir.write("t.wav", wav_file(pcm));
  std::string cue = "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  for (int t = 2; t <= 120; ++t)
    cue += "FILE \"t.wav\" WAVE\n  TRACK " + std::to_string(t) + " AUDIO\n    INDEX 01 00:00:00\n";
  write_text(dir.file("game.cue"), cue);
  const int fds = open_fd_count();
  ASSERT_EQ(mount("game.cue"), 1);
  EXPECT_EQ(cddrv_toc.track_count, 99);
  EXPECT_EQ(cddrv_toc.tracks[99].start_lba, cddrv_toc.end_lba);
  EXPECT_EQ(cddrv_toc.tracks[99].file, nullptr);
  cddrv_eject_image();
  EXPECT_EQ(open_fd_count(), fds);
}

}  // namespace
