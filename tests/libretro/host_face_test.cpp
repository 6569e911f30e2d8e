// The core as a frontend sees it, through the headless host only.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "libretro/host_process.h"

using host_test::run_host;

namespace {

// Host stdout lines in the form "option key: title; values", where by the libretro convention the
// first value is the default. They are compared in order, and the 13 entries match the 13 reported
// by SET_VARIABLES in the start-up trace, so a new option changes both places.
const char* const option_lines[] = {
    ("option system_hw: System hardware; auto|sg-1000|sg-1000 II|mark-III|master system|master system II|"
     "game gear|mega drive / genesis"),
    "option region_detect: System region; auto|ntsc-u|pal|ntsc-j",
    "option force_dtack: System lockups; enabled|disabled",
    "option addr_error: 68k address error; enabled|disabled",
    "option lock_on: Cartridge lock-on; disabled|game genie|action replay (pro)|sonic & knuckles",
    "option ym2413: Master System FM; auto|disabled|enabled",
    "option dac_bits: YM2612 DAC quantization; disabled|enabled",
    "option tessel_ntsc_filter: Tessel NTSC filter; disabled|monochrome|composite|svideo|rgb",
    "option overscan: Borders; disabled|top/bottom|left/right|full",
    "option gg_extra: Game Gear extended screen; disabled|enabled",
    "option render: Interlaced mode 2 output; single field|double field",
    "option gun_cursor: Show Lightgun crosshair; no|yes",
    "option invert_mouse: Invert Mouse Y-axis; no|yes",
};

// Device ids follow libretro's subclass rule, ((subclass + 1) << 8) | base device: 0x305 is
// subclass 2 of the analog device 5, and 0x201 is subclass 1 of the joypad 1.
const char* const port1_lines[] = {
    "controller 1 0x001 Joypad Auto",
    "controller 1 0x000 Joypad Port Empty",
    "controller 1 0x101 MD Joypad 3 Button",
    "controller 1 0x201 MD Joypad 6 Button",
    "controller 1 0x301 MS Joypad 2 Button",
    "controller 1 0x401 MD Joypad 3 Button + 4-WayPlay",
    "controller 1 0x501 MD Joypad 6 Button + 4-WayPlay",
    "controller 1 0x601 MD Joypad 3 Button + Teamplayer",
    "controller 1 0x701 MD Joypad 6 Button + Teamplayer",
    "controller 1 0x801 MS Joypad 2 Button + Master Tap",
    "controller 1 0x104 MS Light Phaser",
    "controller 1 0x105 MS Paddle Control",
    "controller 1 0x205 MS Sports Pad",
    "controller 1 0x305 MD XE-1AP",
    "controller 1 0x002 MD Mouse",
};

// Same as port 1 except for the Menacer and the Justifiers, which are offered here alone and come
// before the Light Phaser.
const char* const port2_lines[] = {
    "controller 2 0x001 Joypad Auto",
    "controller 2 0x000 Joypad Port Empty",
    "controller 2 0x101 MD Joypad 3 Button",
    "controller 2 0x201 MD Joypad 6 Button",
    "controller 2 0x301 MS Joypad 2 Button",
    "controller 2 0x401 MD Joypad 3 Button + 4-WayPlay",
    "controller 2 0x501 MD Joypad 6 Button + 4-WayPlay",
    "controller 2 0x601 MD Joypad 3 Button + Teamplayer",
    "controller 2 0x701 MD Joypad 6 Button + Teamplayer",
    "controller 2 0x801 MS Joypad 2 Button + Master Tap",
    "controller 2 0x204 MD Menacer",
    "controller 2 0x304 MD Justifiers",
    "controller 2 0x104 MS Light Phaser",
    "controller 2 0x105 MS Paddle Control",
    "controller 2 0x205 MS Sports Pad",
    "controller 2 0x305 MD XE-1AP",
    "controller 2 0x002 MD Mouse",
};

// Keeps matching lines whole and in their original order, duplicates included. Unlike out_line, it
// leaves the prefix on, so the tables above carry it too.
std::vector<std::string> lines_with_prefix(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// The demo cartridge lies in the build tree, so it has to be built before these tests run.
std::string demo_path() { return std::string(QUENDEL_BINARY_DIR) + "/demo/demo.bin"; }

}  // namespace

TEST(HostFace, SystemInfoOptionsAndControllerTables) {
  // No game is passed, so what is checked below has to be available before a load.
  auto r = run_host({"--info"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out_line("api "), "1");
  EXPECT_EQ(r.out_line("system: "),
            "Quendel|v1.7.4|mdx|md|smd|gen|bin|cue|iso|sms|gg|sg|need_fullpath=1|block_extract=0");
  // Vectors of std::string compare by content, length and order: a missing, extra or moved line
  // fails the test.
  EXPECT_EQ(lines_with_prefix(r.out, "option "),
            std::vector<std::string>(std::begin(option_lines), std::end(option_lines)));
  EXPECT_EQ(lines_with_prefix(r.out, "controller 1 "),
            std::vector<std::string>(std::begin(port1_lines), std::end(port1_lines)));
  EXPECT_EQ(lines_with_prefix(r.out, "controller 2 "),
            std::vector<std::string>(std::begin(port2_lines), std::end(port2_lines)));
  // 1036288 is 0xFD000. The size is already fixed without a game, and the state tests below rely
  // on the same number.
  EXPECT_EQ(r.out_line("serialize_size "), "1036288");
  // Without a game the picture size and frame rate are zero, while the maximum size, aspect and
  // sample rate are already filled in.
  EXPECT_EQ(r.out_line("av before load: "), "0x0 max 720x576 aspect 1.333333 fps 0.0000000000 rate 44100.0");
}

// The calls of retro_set_environment and retro_init, in order, with their values.
TEST(HostFace, StartUpEnvironmentCallsInOrder) {
  // The log line can only follow GET_LOG_INTERFACE, and it depends on the pixel format having been
  // accepted. The performance level is expected twice, first 1 and then 7.
  const std::string expected =
      "env: 16 SET_VARIABLES 13\n"
      "env: 35 SET_CONTROLLER_INFO 2\n"
      "env: 8 SET_PERFORMANCE_LEVEL 1\n"
      "env: 27 GET_LOG_INTERFACE given\n"
      "env: 10 SET_PIXEL_FORMAT 2 accepted\n"
      "INFO: Frontend supports RGB565 - will use that instead of XRGB1555.\n"
      "env: 8 SET_PERFORMANCE_LEVEL 7\n";
  auto r = run_host({"--trace-env"});
  ASSERT_EQ(r.status, 0) << r.err;
  // This compares the whole of stderr, so one additional call or log line anywhere fails it.
  EXPECT_EQ(r.err, expected);

  // A host that refuses RGB565 hears no RGB565 line, and still gets 16-bit pictures.
  auto refused = run_host({"--trace-env", "--no-rgb565", "--frames", "2"}, demo_path());
  // The exit status also covers the two frames run after the refusal.
  ASSERT_EQ(refused.status, 0) << refused.err;
  EXPECT_TRUE(refused.has_err("env: 10 SET_PIXEL_FORMAT 2 refused\n"));
  EXPECT_FALSE(refused.has_err("Frontend supports RGB565"));
}

TEST(HostFace, AvInfoRegionMemoryAndStateSizesAfterALoad) {
  auto r = run_host({"--info"}, demo_path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string av = r.out_line("av after load: ");
  // The searched text starts at " max", which leaves the current picture size open and pins the
  // limits, aspect and rates.
  EXPECT_NE(av.find(" max 720x576 aspect 1.333333 fps 59.9227434043 rate 44100.0"), std::string::npos) << av;
  // libretro numbers the regions 0 for NTSC and 1 for PAL.
  EXPECT_EQ(r.out_line("region "), "0");
  EXPECT_EQ(r.out_line("memory save_ram "), "65536 data");
  // In libretro these ids are the clock, system RAM and video RAM. The core is expected to expose
  // none of them, with size 0 and no data.
  for (const char* id : {"memory 1 ", "memory 2 ", "memory 3 "}) EXPECT_EQ(r.out_line(id), "0 none") << id;
  // Each pair is a buffer size and its result. One byte less, one byte more and zero are refused;
  // just the exact size succeeds.
  EXPECT_EQ(r.out_line("serialize sizes: "), "1036287=0 1036289=0 1036288=1 0=0");
  // Only wrong sizes are tried here; a good state is loaded back in StateWrittenToAFileLoadsBack.
  EXPECT_EQ(r.out_line("unserialize sizes: "), "1036287=0 1036289=0");

  // Forced to Europe, the same cartridge runs at the PAL rate and reports the PAL region.
  auto pal = run_host({"--info", "--option", "region_detect=pal"}, demo_path());
  ASSERT_EQ(pal.status, 0) << pal.err;
  EXPECT_NE(pal.out_line("av after load: ").find("fps 49.7014591858"), std::string::npos);
  EXPECT_EQ(pal.out_line("region "), "1");
}

// Values outside an option's list act as its documented fallback.
TEST(HostFace, OutOfListOptionValuesFallBack) {
  auto auto_region = run_host({"--info", "--option", "region_detect=auto"}, demo_path());
  // "PAL" differs from the listed "pal" in case alone, so this also pins that matching is
  // case-sensitive: a looser match would report region 1.
  auto bogus_region = run_host({"--info", "--option", "region_detect=PAL"}, demo_path());
  // Both exit codes must be checked first. out_line gives an empty string when a line is absent,
  // so two failed runs would compare as equal below.
  ASSERT_EQ(auto_region.status, 0);
  ASSERT_EQ(bogus_region.status, 0);
  EXPECT_EQ(bogus_region.out_line("region "), auto_region.out_line("region "));
  EXPECT_EQ(bogus_region.out_line("av after load: "), auto_region.out_line("av after load: "));

  // An unknown system choice is "auto": the cartridge stays a Mega Drive game with its save RAM.
  auto bogus_system = run_host({"--info", "--option", "system_hw=amiga"}, demo_path());
  ASSERT_EQ(bogus_system.status, 0);
  EXPECT_EQ(bogus_system.out_line("memory save_ram "), "65536 data");

  // An unknown border value keeps the previous one: the picture size does not move.
  auto bogus_border = run_host({"--info", "--option", "overscan=huge"}, demo_path());
  ASSERT_EQ(bogus_border.status, 0);
  // The auto_region run set no overscan, so its line serves as the reference for untouched
  // borders.
  EXPECT_EQ(bogus_border.out_line("av after load: "), auto_region.out_line("av after load: "));
}

TEST(HostFace, StateWrittenToAFileLoadsBack) {
  // The directory is deleted with this object, so it has to outlive the three host runs that share
  // the state file.
  host_test::temp_dir dir;
  std::string state = dir.file("state.bin");
  auto saved = run_host({"--frames", "3", "--save-state", state}, demo_path());
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The file holds the bare state, with no header: its size equals serialize_size.
  EXPECT_EQ(std::filesystem::file_size(state), 1036288u);
  // This is a new process, so nothing but the file carries the state over.
  auto loaded = run_host({"--frames", "1", "--load-state", state}, demo_path());
  EXPECT_EQ(loaded.status, 0) << loaded.err;

  // A state of the wrong size is refused.
  std::filesystem::resize_file(state, 1036287);
  // The file is the good state from above cut by one byte, so its length is the one thing wrong
  // with it.
  auto refused = run_host({"--frames", "1", "--load-state", state}, demo_path());
  // Status 3 is the host's own exit code; a host killed by a signal would give -1.
  EXPECT_EQ(refused.status, 3);
  EXPECT_TRUE(refused.has_err("refused the state"));
}

TEST(HostFace, PictureAndSoundFiles) {
  host_test::temp_dir dir;
  auto r = run_host({"--frames", "60", "--png", dir.file("last.png"), "--wav", dir.file("sound.wav")}, demo_path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string png = host_test::read_text(dir.file("last.png"));
  // read_text returns an empty string for a file it can't open. This stops the test before
  // substr(1, 3) could throw on one.
  ASSERT_GT(png.size(), 8u);
  // A PNG signature is 8 bytes long and has these letters after its first byte.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  std::string wav = host_test::read_text(dir.file("sound.wav"));
  // 44 bytes is the usual PCM WAV header. On a shorter file the unsigned subtraction below would
  // wrap to a huge count.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // 60 NTSC frames of 44,100 Hz stereo: about 44,150 sample frames of 4 bytes.
  size_t frames = (wav.size() - 44) / 4;
  // The expected value is 2646000 / 59.9227 = 44156.86, so counts from 44154 to 44159 pass.
  EXPECT_NEAR(static_cast<double>(frames), 60 * 44100 / 59.92274340431231, 3.0);
}

namespace {

struct geometry_report {
  long frame;
  unsigned width, height;
};

// Parses the geometry lines of the trace in order. The literal text is part of the match: a line
// with another maximum or aspect stops sscanf before the frame number, gives fewer than 3 values
// and is left out.
std::vector<geometry_report> geometry_reports(const std::string& err) {
  std::vector<geometry_report> found;
  for (const std::string& line : lines_with_prefix(err, "env: 37 SET_GEOMETRY ")) {
    geometry_report g{};
    if (std::sscanf(line.c_str(), "env: 37 SET_GEOMETRY %ux%u max 720x576 aspect 1.333333 frame %ld", &g.width,
                    &g.height, &g.frame) == 3)
      found.push_back(g);
  }
  return found;
}

}  // namespace

// A size change reaches the host once, before the first picture of the new size;
// an option update that changes nothing sends nothing.
TEST(HostFace, GeometryFollowsDisplayOptions) {
  host_test::temp_dir dir;
  // Four updates, two of them without effect on the size: frame 80 repeats the border value, and
  // frame 110 swaps one filter for another of equal width.
  auto r =
      run_host({"--trace-env", "--frames", "120", "--option-at", "60:overscan=full", "--option-at", "80:overscan=full",
                "--option-at", "100:tessel_ntsc_filter=composite", "--option-at", "110:tessel_ntsc_filter=svideo"},
               demo_path());
  ASSERT_EQ(r.status, 0) << r.err;
  auto reports = geometry_reports(r.err);
  ASSERT_GE(reports.size(), 2u) << r.err;
  geometry_report before{};
  std::vector<geometry_report> late;
  for (const auto& g : reports) {
    // A later report overwrites an earlier one, so "before" ends as the size in force when the
    // borders change at frame 60.
    if (g.frame < 60) before = g;
    else late.push_back(g);
  }
  // Exactly two reports prove that the updates at frames 80 and 110 sent nothing.
  ASSERT_EQ(late.size(), 2u) << r.err;
  // An option changed at frame 60 shows up in the report of frame 61.
  EXPECT_EQ(late[0].frame, 61);
  // Full borders add 14 pixels on each side and 8 lines above and below.
  EXPECT_EQ(late[0].width, before.width + 28);
  EXPECT_EQ(late[0].height, before.height + 16);
  EXPECT_EQ(late[1].frame, 101);
  unsigned w = late[0].width;
  // Either filter width formula is accepted, both in integer division. With w = 284 they give 70 *
  // 8 + 8 = 568 or 95 * 7 = 665; with w = 348, 696 or 819.
  EXPECT_TRUE(late[1].width == ((w - 3) / 4) * 8 + 8 || late[1].width == (w / 3 + 1) * 7) << late[1].width;
  // The filter widens the picture and leaves its height alone.
  EXPECT_EQ(late[1].height, late[0].height);
  EXPECT_TRUE(r.has_err("picture " + std::to_string(late[1].width) + "x" + std::to_string(late[1].height)));
}
