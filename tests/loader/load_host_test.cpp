// Loading games through the headless host: what a frontend and its user see.
#include "loader/loader_fixture.h"

using namespace loader_test;
using host_test::run_host;

namespace {

std::string first_info_value(const host_test::host_result& r, const std::string& prefix) { return r.out_line(prefix); }

}  // namespace

// The limit is checked from both sides: 10485760 bytes (10 x 1024 x 1024) must load, and one byte
// more must be refused.
TEST(LoadThroughHost, SizeLimitAndFileErrors) {
  host_test::temp_dir dir;
  bytes img = md_image(10485760);
  std::string exact = dir.write("exact.bin", img);
  auto ok = run_host({"--frames", "1"}, exact);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(ok.has_err("INFO: INFORMATION - Loading 10485760 bytes ...\n"));

  // The same image grown to 10485761 bytes, so nothing but its size can cause the refusal.
  img.push_back(0);
  std::string over = dir.write("over.bin", img);
  // dir.write creates its file while the table is built, but dir.file only names a path, so
  // missing.md never exists. The last row has 512 bytes in the file yet no game, which must give a
  // different message from a file of no bytes.
  struct {
    std::string path;
    const char* message;
  } rows[] = {
      {over, "ERROR: File is too large.\n"},
      {dir.file("missing.md"), "ERROR: Unable to open file.\n"},
      {dir.write("empty.md", {}), "ERROR: File is empty.\n"},
      {dir.write("copier_only.smd", bytes(512, 0)), "ERROR: Game image is empty.\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    auto bad = run_host({"--info", "--frames", "1"}, r.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.has_err(r.message)) << bad.err;
    EXPECT_TRUE(bad.has_err("quendel_host: the game did not load"));
    // Even with --info, a failed load must not report any picture format.
    EXPECT_EQ(first_info_value(bad, "av after load: "), "");
  }
}

TEST(LoadThroughHost, RegionRateAndPictureOfTheDetectedMachine) {
  host_test::temp_dir dir;
  md_header europe;
  europe.region = "E";
  md_header japan;
  japan.region = "J";
  // sms_image copies these to header bytes 0x0A-0x0F, so 0x4C lands at 0x7FF0 + 15 = 0x7FFF, the
  // image's last byte.
  const uint8_t tail[6] = {0, 0, 0, 0, 0, 0x4C};
  // The same bytes are saved as .sms and .gg, so the rows without options differ only in the file
  // name.
  const bytes sms = sms_image(0x8000, 0x7FF0, tail);
  // The last three rows reuse files written by earlier ones. This works because a braced list is
  // evaluated in order; keep the writing rows first.
  struct {
    std::string path;
    std::vector<std::string> options;
    const char* region;
    const char* av;
  } rows[] = {
      {dir.write("europe.md", md_image(0x8000, europe)), {}, "1", "fps 49.7014591858"},
      {dir.write("japan.gen", md_image(0x8000, japan)), {}, "0", "fps 59.9227434043"},
      {dir.write("export.sms", sms), {}, "0", "256x192 max 720x576 aspect 1.333333 fps 59.9227434043"},
      {dir.write("handheld.gg", sms), {}, "0", "160x144 max"},
      {dir.file("handheld.gg"), {"--option", "gg_extra=enabled"}, "0", "256x192 max"},
      {dir.file("export.sms"), {"--option", "system_hw=game gear"}, "0", "256x192 max"},
      {dir.file("export.sms"), {"--option", "region_detect=pal"}, "1", "fps 49.7014591858"},
  };
  for (const auto& r : rows) {
    // A row has either no options or a flag and its value; the empty check keeps index 1 in range.
    SCOPED_TRACE(r.path + (r.options.empty() ? "" : " " + r.options[1]));
    std::vector<std::string> args = {"--info", "--frames", "2"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    auto res = run_host(args, r.path);
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out_line("region "), r.region);
    // A substring match, so a row can give just the part of the line it is about.
    EXPECT_NE(res.out_line("av after load: ").find(r.av), std::string::npos) << res.out;
    EXPECT_TRUE(res.has_err("INFO: INFORMATION - Loading 32768 bytes ...\n"));
  }
}

// Support files are looked for in the host's system directory, else beside the game.
TEST(LoadThroughHost, SystemDirectoryOrTheGamesOwn) {
  host_test::temp_dir dir;
  std::string game = dir.write("game.md", md_image(0x8000));

  auto beside = run_host({}, game);
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_TRUE(beside.has_err("INFO: [quendel]: Defaulting system directory to " + dir.path().string() + ".\n"));
  EXPECT_TRUE(beside.has_err("INFO: Game Genie ROM should be located at: " + dir.file("ggenie.bin") + "\n"));

  auto given = run_host({"--system-dir", "/opt/quendel/system"}, game);
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_FALSE(given.has_err("Defaulting system directory"));
  EXPECT_TRUE(given.has_err("INFO: Mega CD RAM CART is located at: /opt/quendel/system/cart.brm\n"));

  // A game path without any slash has an empty directory: the files are looked for in
  // the working directory, where the game is, never at the root.
  auto bare = run_host({}, "game.md", dir.path().string());
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_TRUE(bare.has_err("INFO: [quendel]: Defaulting system directory to .\n"));
  // An empty directory joined with a slash would give /sk.bin, at the root.
  EXPECT_TRUE(bare.has_err("INFO: Sonic & Knuckles (2 MB) ROM should be located at: ./sk.bin\n"));
}
