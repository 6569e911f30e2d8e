// A program of ours on a disc of ours: the stand-in BIOS of programs/mcd_cd.s reads
// sectors through the CD data controller, plays the CD-audio track and two PCM
// channels, and keeps a byte in backup RAM; run through the core's entry points and,
// for the save state, through the headless host in fresh processes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "libretro/host_process.h"
#include "libretro/settings.h"
#include "megacd/disc_files.h"
#include "megacd/mcd_fixture.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace cs = core_session;
using namespace disc_files;

namespace {

constexpr int PHASE3_FRAME = 170;                           // PCM playing, word RAM in 1M (from about frame 145)
constexpr int AUDIO_AMPLITUDE = 10000, AUDIO_PERIOD = 100;  // the CD-audio track's square wave

std::vector<int16_t> sound;  // every stereo frame the core handed over
size_t capture(const int16_t* data, size_t frames) {
  sound.insert(sound.end(), data, data + 2 * frames);
  return frames;
}

// The disc (300 data frames, an audio track in a WAV file after a two-second pregap,
// so that it starts at LBA 450) and the BIOS, side by side in one folder.
struct disc_folder {
  host_test::temp_dir dir;
  explicit disc_folder(bool ogg = false) {
    dir.write("game.iso", data_image(300, 2048));
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 44100 * 4; ++i) {
      int16_t v = (i % AUDIO_PERIOD) < AUDIO_PERIOD / 2 ? AUDIO_AMPLITUDE : -AUDIO_AMPLITUDE;
      for (int side = 0; side < 2; ++side) pcm.insert(pcm.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    dir.write("track02.wav", wav_file(pcm));
    // Or the three-second Ogg tone (441 Hz, amplitude 8000).
    if (ogg) std::filesystem::copy_file(built_ogg("tone_3s"), dir.file("track02.ogg"));
    write_text(dir.file("game.cue"),
               std::string("FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n") +
                   (ogg ? "FILE \"track02.ogg\" OGG\n" : "FILE \"track02.wav\" WAVE\n") +
                   "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    std::filesystem::copy_file(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/mcd_cd.bin", dir.file("bios_CD_U.bin"));
  }
  std::string game() const { return dir.file("game.cue"); }
};

uint16_t prg_word(uint32_t address) { return mcd_unit.mcd_prg_ram[address >> 1]; }
uint32_t prg_long(uint32_t address) { return uint32_t(prg_word(address)) << 16 | prg_word(address + 2); }
uint8_t prg_byte(uint32_t address) { return reinterpret_cast<const uint8_t*>(mcd_unit.mcd_prg_ram)[address ^ 1]; }
uint16_t sub_status() { return mcd_reg16(0x20); }

// Runs frames until the sub program reports the phase (or a later one); the frame
// count, or -1.
int run_until(uint16_t phase, int limit) {
  for (int frame = 1; frame <= limit; ++frame) {
    cs::run(1);
    if (sub_status() == 0xDEAD) return -1;
    if (sub_status() >= phase) return frame;
  }
  return -1;
}

// The sound the tests capture goes back to the session's sink afterwards.
class CdProgram : public core_session::HostOptions {
 protected:
  void TearDown() override {
    retro_set_audio_sample_batch(cs::audio);
    HostOptions::TearDown();
  }
};

bool load(const disc_folder& disc) {
  boot_rom_state = 0;  // read the disc folder's BIOS, whatever an earlier test left held
  if (!cs::load(disc.game())) return false;
  retro_set_audio_sample_batch(capture);
  sound.clear();
  return true;
}

TEST_F(CdProgram, SectorsReadThroughTheControllerAndBackupRamKept) {
  disc_folder disc;
  ASSERT_TRUE(load(disc));
  ASSERT_EQ(machine_model, MODEL_MCD);
  ASSERT_GT(run_until(1, 300), 0) << "status " << std::hex << sub_status();
  EXPECT_EQ(prg_word(0x10002), 9) << "sectors read correctly";
  for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(prg_long(0x10004 + 4 * k), 16 + k) << k;
  // The copies in PRG-RAM: eight through the host port, one by DMA.
  for (uint32_t k = 0; k < 9; ++k) {
    uint32_t at = k < 8 ? 0x40000 + k * 2048 : 0x60000;
    for (uint32_t i = 0; i < 2048; ++i)
      ASSERT_EQ(prg_byte(at + i), data_byte(int32_t(16 + k), i)) << "sector " << k << " byte " << i;
  }
  // The byte the program found in backup RAM, and the file it leaves at the unload.
  EXPECT_EQ(prg_byte(0x10000), 0);
  retro_unload_game();
  std::string bram = host_test::read_text(disc.dir.path() / "scd_U.brm");
  ASSERT_EQ(bram.size(), 0x2000u);
  EXPECT_EQ(bram[0x10], 1);
  EXPECT_EQ(bram.substr(0x1FE0, 11), "SEGA_CD_ROM");
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);
  EXPECT_EQ(prg_byte(0x10000), 1);  // read back from the file
  retro_unload_game();
  EXPECT_EQ(host_test::read_text(disc.dir.path() / "scd_U.brm")[0x10], 2);
  // A host that loads the next game without unloading this one loses no save either.
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);
  ASSERT_TRUE(cs::load(cs::demo_path()));
  EXPECT_EQ(host_test::read_text(disc.dir.path() / "scd_U.brm")[0x10], 3);
}

// A region change re-initialises the machine, whose set-up clears the backup RAM: the
// save made before it reaches its own region's file, and the new region's file is used.
TEST_F(CdProgram, BackupRamSurvivesARegionChange) {
  disc_folder disc;
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);  // the program has saved its byte
  cs::options["region_detect"] = "pal";
  host_apply_options();
  cs::options.erase("region_detect");
  EXPECT_EQ(console_region, REGION_EUROPE);
  std::string usa = host_test::read_text(disc.dir.path() / "scd_U.brm");
  ASSERT_EQ(usa.size(), 0x2000u);
  EXPECT_EQ(usa[0x10], 1);
  EXPECT_EQ(mcd_unit.mcd_backup_ram[0x10], 0);  // Europe's image: freshly formatted
  retro_unload_game();
  EXPECT_TRUE(std::filesystem::exists(disc.dir.path() / "scd_E.brm"));
  cs::options["region_detect"] = "auto";  // back to the detected region for what follows
  host_apply_options();
  cs::options.erase("region_detect");
}

// Zero crossings per second of one side over [from, to), and the mean height of the
// square wave's edges (the output stage lets held levels decay slowly toward 0, so the
// edges, not the peaks, show the level: an edge from -L to +L is 2L high).
struct measure {
  double hz;
  double level;
};
measure measure_side(int side, size_t from, size_t to) {
  int crossings = 0;
  double edges = 0;
  for (size_t i = from + 3; i + 3 < to; ++i) {
    int a = sound[2 * (i - 1) + side], b = sound[2 * i + side];
    if ((a < 0) == (b < 0)) continue;
    ++crossings;
    edges += std::abs(sound[2 * (i + 2) + side] - sound[2 * (i - 3) + side]);
  }
  return {crossings / 2.0 * 44100.0 / double(to - from), crossings ? edges / crossings / 2 : 0};
}

TEST_F(CdProgram, CdAudioAndPcmInTheSound) {
  disc_folder disc;
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);
  const size_t play = sound.size() / 2;  // the play command falls in the next frame
  ASSERT_GT(run_until(2, 400), 0);
  const size_t played = sound.size() / 2 - 735;  // the frame that also began the PCM
  // The track starts after the play's 10 ticks of latency and one more: 11/75 s.
  size_t onset = play;
  while (onset < played && std::abs(sound[2 * onset]) < 1000) ++onset;
  const double delay = double(onset - play) / 44100;
  EXPECT_GT(delay, 10.0 / 75 - 1.0 / 60);
  EXPECT_LT(delay, 12.0 / 75 + 1.0 / 60);
  EXPECT_GT(sound[2 * onset], 0);  // the track's first half-period is positive
  measure left = measure_side(0, onset + 2000, played), right = measure_side(1, onset + 2000, played);
  EXPECT_NEAR(left.hz, 44100.0 / AUDIO_PERIOD, 2);
  EXPECT_NEAR(right.hz, 44100.0 / AUDIO_PERIOD, 2);
  EXPECT_NEAR(left.level, AUDIO_AMPLITUDE, AUDIO_AMPLITUDE * 0.02);
  EXPECT_NEAR(right.level, AUDIO_AMPLITUDE, AUDIO_AMPLITUDE * 0.02);

  // PCM: channel 0 on the left, 64 bytes a period plus the loop's repeated byte at
  // one byte per sample; channel 1 on the right, 32 + 1 samples a period. Level
  // (15 x 255 x 64) >> 5 = 7650. The PCM rate is sclk / 1536.
  ASSERT_GT(run_until(3, 60), 0);
  const size_t pcm_start = sound.size() / 2;
  cs::run(60);
  const double pcm_rate = 59.92274340431231 * 262 * 3184 / 1536;
  measure pl = measure_side(0, pcm_start + 2000, sound.size() / 2);
  measure pr = measure_side(1, pcm_start + 2000, sound.size() / 2);
  EXPECT_NEAR(pl.hz, pcm_rate / 65, 3);
  EXPECT_NEAR(pr.hz, pcm_rate / 33, 5);
  EXPECT_NEAR(pl.level, 7650, 7650 * 0.02);
  EXPECT_NEAR(pr.level, 7650, 7650 * 0.02);
  retro_unload_game();
}

std::string file_bytes(const std::string& path) { return host_test::read_text(path); }

std::vector<int16_t> wav_samples(const std::string& path) {
  std::string bytes = file_bytes(path);
  std::vector<int16_t> out(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

// The output stage's sub-sample phase is not part of a save state (it restarts at
// every reset), so the host's sample grid after a load may lie up to one sample apart
// from the unbroken run's: the CD audio, which is read per output sample, then runs one
// sample early or late. The words that show it: the CD-audio read position (the CDC
// block's word at 24) and the scratch copy of that audio in the CDC's buffer RAM.
constexpr size_t MCD_BLOCK = 0x23404 + 4;  // after the "SCD!" tag of a Mega CD state
constexpr size_t CDC_BLOCK = MCD_BLOCK + 0x226;

// cd_audio: also allows the CD-audio drift above; pcm: the PCM chip's samples fall on
// the output grid at a sub-sample phase that restarts at the load, so its edges land up
// to a sample apart and only the sound's content, not each sample, can match.
enum class sound_kind { exact, cd_audio, pcm };

// A state saved at frame `at` in one process, loaded into a fresh one and run on to
// frame `to`, ends in the same state and the same sound as one process running to `to`.
void expect_resumes_identically(const std::string& game, int at, int to, sound_kind kind = sound_kind::exact) {
  host_test::temp_dir out;
  // Each run starts from the same backup RAM: no file.
  const std::filesystem::path bram = std::filesystem::path(game).parent_path() / "scd_U.brm";
  auto fresh = [&bram] { std::filesystem::remove(bram); };
  auto frames = [](int n) { return std::to_string(n); };
  fresh();
  host_test::host_result whole = host_test::run_host(
      {"--no-log", "--frames", frames(to), "--wav", out.file("whole.wav"), "--save-state", out.file("whole.state")},
      game);
  ASSERT_EQ(whole.status, 0) << whole.err;
  fresh();
  host_test::host_result first =
      host_test::run_host({"--no-log", "--frames", frames(at), "--save-state", out.file("at.state")}, game);
  ASSERT_EQ(first.status, 0) << first.err;
  fresh();
  host_test::host_result resumed =
      host_test::run_host({"--no-log", "--load-state", out.file("at.state"), "--frames", frames(to - at), "--wav",
                           out.file("resumed.wav"), "--save-state", out.file("resumed.state")},
                          game);
  ASSERT_EQ(resumed.status, 0) << resumed.err;

  std::string a = file_bytes(out.file("whole.state")), b = file_bytes(out.file("resumed.state"));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.compare(MCD_BLOCK - 4, 4, "SCD!"), 0);
  if (kind == sound_kind::cd_audio) {
    auto le32 = [](const std::string& s, size_t at) {
      return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
             uint32_t(uint8_t(s[at + 3])) << 24;
    };
    int64_t drift = int64_t(le32(a, CDC_BLOCK + 24)) - int64_t(le32(b, CDC_BLOCK + 24));
    EXPECT_LE(std::abs(drift), 1) << "CD-audio position";
    for (std::string* s : {&a, &b}) {
      s->replace(CDC_BLOCK + 24, 4, 4, '\0');
      s->replace(CDC_BLOCK + 32, 16384 + 2352, 16384 + 2352, '\0');
    }
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      ADD_FAILURE() << "the resumed run's state differs from byte " << i;
      break;
    }

  // The sound after the load, past the step buffers' settling, matches the unbroken
  // run's at the same time or one sample apart.
  std::vector<int16_t> wa = wav_samples(out.file("whole.wav")), wb = wav_samples(out.file("resumed.wav"));
  const size_t settle = 2 * 44100 / 6, n = wb.size() > settle + 4 ? wb.size() - settle - 4 : 0;
  ASSERT_GT(n, 2u * 44100 / 6);
  double best = 1e300, power = 0;
  for (int lag = -1; lag <= 1; ++lag) {
    double err = 0;
    for (size_t i = 0; i < n; ++i) {
      double x = wa[wa.size() - n - 2 + i + 2 * lag], y = wb[wb.size() - n - 2 + i];
      err += (x - y) * (x - y);
      if (lag == 0) power += y * y;
    }
    best = std::min(best, err);
  }
  EXPECT_LE(best, power * (kind == sound_kind::pcm ? 0.1 : 1e-4) + double(n)) << "the resumed run's sound differs";
}

TEST_F(CdProgram, StateDuringASectorReadResumesInAFreshCore) {
  disc_folder disc;
  expect_resumes_identically(disc.game(), 12, 60);
}

TEST_F(CdProgram, StateDuringCdAudioResumesInAFreshCore) {
  disc_folder disc;
  expect_resumes_identically(disc.game(), 60, 130, sound_kind::cd_audio);
}

// PCM playing and word RAM in the 1M layout, the sub CPU writing through its dot image.
TEST_F(CdProgram, StateDuringPcmIn1MLayoutResumesInAFreshCore) {
  disc_folder disc;
  expect_resumes_identically(disc.game(), PHASE3_FRAME, PHASE3_FRAME + 40, sound_kind::pcm);
}

// The other stand-in BIOS, whose CPUs end parked on their registers: the poll records,
// wait states and word-RAM hand-overs come back as they were.
TEST_F(CdProgram, ParkedCpusResumeInAFreshCore) {
  host_test::temp_dir dir;
  const std::string bios = dir.file("mcd_bios.bin");
  std::filesystem::copy_file(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/mcd_bios.bin", bios);
  for (int at : {1, 2, 3, 5}) {
    SCOPED_TRACE(at);
    expect_resumes_identically(bios, at, 30);
  }
}

// A game named without a directory, the way a user starts the host in the game's
// folder: the support files are that folder's, not the root's. The BIOS is found
// there and the backup RAM is written there.
TEST_F(CdProgram, BareGameNameUsesTheWorkingDirectory) {
  disc_folder disc;
  host_test::host_result r = host_test::run_host({"--frames", "200"}, "game.cue", disc.dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_err("Sega CD NTSC-U BIOS should be located at: ./bios_CD_U.bin")) << r.err;
  std::string bram = host_test::read_text(disc.dir.path() / "scd_U.brm");
  ASSERT_EQ(bram.size(), 0x2000u);
  EXPECT_EQ(bram[0x10], 1);
}

// The same state loaded twice gives the same sound after it, sample for sample: a load
// resets the machine, whose reset empties every sound buffer and puts each at the same
// sub-sample phase, and the rest comes from the state (the unbroken run's phase is not
// in it, hence the one-sample tolerance above). CD audio from a WAV and an Ogg track,
// then PCM.
TEST_F(CdProgram, TheSameStateLoadedTwiceGivesTheSameSound) {
  for (bool ogg : {false, true}) {
    SCOPED_TRACE(ogg ? "ogg" : "wav");
    disc_folder disc(ogg);
    ASSERT_TRUE(load(disc));
    for (uint16_t phase : {1, 3}) {
      SCOPED_TRACE(phase);
      ASSERT_GT(run_until(phase, 600), 0);
      cs::run(phase == 1 ? 40 : 5);
      const std::vector<uint8_t> state = cs::serialize();
      ASSERT_FALSE(state.empty());
      std::vector<int16_t> heard[2];
      for (std::vector<int16_t>& after : heard) {
        ASSERT_TRUE(retro_unserialize(state.data(), state.size()));
        sound.clear();
        cs::run(30);
        after = sound;
        cs::run(7);  // the run goes on elsewhere before the next load
      }
      EXPECT_GT(heard[0].size(), 2u * 30 * 735);
      EXPECT_TRUE(heard[0] == heard[1]) << "the sound after the second load differs";
      ASSERT_TRUE(retro_unserialize(state.data(), state.size()));
    }
    retro_unload_game();
  }
}

uint32_t le32_at(const std::vector<uint8_t>& s, size_t at) {
  return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}
void put_le32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}

// The CDC block's two spare words hold the CD audio's read position and the stopwatch's
// origin. A state whose spare words are 0 (as the block's layout has them, and as older
// states wrote them) plays on from where the drive's LBA places the audio, not from the
// track's start; another writer's word at 28 (the layout calls it meaningless) and a
// sub-CPU clock no frame can reach are brought into range.
TEST_F(CdProgram, StatesWithoutTheSpareWordsAndWithStrayValuesLoad) {
  disc_folder disc;
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);
  cs::run(60);  // a second into the audio track
  ASSERT_EQ(sub_status(), 1);
  const std::vector<uint8_t> state = cs::serialize();
  ASSERT_FALSE(state.empty());
  ASSERT_NE(le32_at(state, CDC_BLOCK + 24), 0u);

  std::vector<uint8_t> older = state;
  put_le32(older, CDC_BLOCK + 24, 0);
  put_le32(older, CDC_BLOCK + 28, 0);
  ASSERT_TRUE(retro_unserialize(older.data(), older.size()));
  const cddrv_track& track = cddrv_toc.tracks[cddrv.track];
  ASSERT_EQ(cddrv.track, 1);
  ASSERT_GT(cddrv.lba, track.start_lba + 20);
  EXPECT_EQ(std::ftell(track.file), long(cddrv.lba) * 2352 - track.seek_offset) << "not where the LBA places it";
  const uint32_t stopwatch = mcd_test::sub_read16(0xFF800C);

  std::vector<uint8_t> stray = older;
  put_le32(stray, CDC_BLOCK + 28, 0x5A5A5A5A);
  put_le32(stray, MCD_BLOCK + 0xD4C32, 0xF0000000);  // the sub CPU's clock
  ASSERT_TRUE(retro_unserialize(stray.data(), stray.size()));
  EXPECT_EQ(mcd_test::sub_read16(0xFF800C), stopwatch);
  EXPECT_GT(run_until(2, 200), 0) << "the sub CPU does not run on";
  retro_unload_game();
}

// Changing the system option while a disc runs leaves the Mega CD: what the game saved
// in its backup RAM is written to its file first.
TEST_F(CdProgram, LeavingTheMegaCdThroughTheSystemOptionKeepsTheSave) {
  disc_folder disc;
  ASSERT_TRUE(load(disc));
  ASSERT_GT(run_until(1, 300), 0);  // the program has saved its byte
  cs::options["system_hw"] = "master system";
  host_apply_options();
  EXPECT_NE(machine_model, MODEL_MCD);
  cs::run(2);
  retro_unload_game();
  std::string bram = host_test::read_text(disc.dir.path() / "scd_U.brm");
  ASSERT_EQ(bram.size(), 0x2000u);
  EXPECT_EQ(bram[0x10], 1);
}

// The options a load applies act on the game being loaded, never on the machine of the
// game before it: here a disc that last ran as a Mark III, with the Mega CD's memory
// since overwritten by a 9 MB cartridge, must not be re-initialised and its backup RAM
// (long gone) written out when the next load turns the system option back to auto.
TEST_F(CdProgram, ALoadDoesNotReinitialiseTheGameBeforeIt) {
  disc_folder disc;
  cs::system_dir = disc.dir.path().string();
  ASSERT_TRUE(load(disc));
  cs::run(2);
  retro_unload_game();
  ASSERT_TRUE(cs::load(disc.dir.write("big.bin", std::vector<uint8_t>(0x900000, 0xFF))));
  cs::run(2);
  cs::options["system_hw"] = "mark-III";
  ASSERT_TRUE(load(disc));
  EXPECT_EQ(machine_model, MODEL_MARK_III);
  cs::run(2);
  retro_unload_game();
  std::filesystem::remove(disc.dir.path() / "scd_U.brm");
  std::filesystem::remove(disc.dir.path() / "cart.brm");
  cs::options["system_hw"] = "auto";
  ASSERT_TRUE(cs::load(cs::demo_path()));
  EXPECT_FALSE(std::filesystem::exists(disc.dir.path() / "scd_U.brm"));
  EXPECT_FALSE(std::filesystem::exists(disc.dir.path() / "cart.brm"));
  cs::run(2);
  retro_unload_game();
  cs::system_dir.clear();
}

}  // namespace
