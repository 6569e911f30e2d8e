// Our 8-bit check cartridge on every 8-bit model: it switches mapper banks,
// reads back both banks of cartridge RAM, counts its boots there, reads the
// sprite collision and overflow bits back from the VDP status and prints a
// log on screen and into cartridge RAM. The picture must match the reference
// we looked at; the log and the counter must survive a reload through the
// host's save RAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core_session.h"
#include "console/host_options.h"
#include "raster/raster_fixture.h"

namespace cs = core_session;

namespace {

constexpr unsigned SAVE_RAM = 0;
constexpr uint32_t RESULTS = 0x100;  // work-RAM offset of the program's results
constexpr int FRAMES = 30;           // the VRAM clear takes seven frames

std::string check_cart(const char* ext) {
  return std::string(QUENDEL_BINARY_DIR) + "/tests/console/m8_check_" + ext + "." + ext;
}

// The work RAM of an 8-bit state image starts after the 16-byte header.
uint8_t ram_byte(const std::vector<uint8_t>& state, uint32_t offset) { return state[0x10 + offset]; }

std::string log_text() {
  const auto* ram = static_cast<const char*>(retro_get_memory_data(SAVE_RAM));
  if (!ram) return {};
  return std::string(ram + 0x100, strnlen(ram + 0x100, 256));
}

struct model_case {
  const char* ext;
  const char* system_hw;
  const char* picture;
  uint8_t status_without[2];  // last read, bits 5-7 seen during the frame
  uint8_t status_with[2];
};

// The Mega Drive's status reads show the H-blank bit, so what the program
// reads there depends on the start phase.
class Cart8Program : public core_session::HostOptions {
  core_session::start_phase_kept phase_;
};

// Mode 4 reads bits 0-4 as 1 (the Mega Drive VDP shows its blanking bits
// there); the TMS9918 keeps the fifth sprite's number
// there (4: the fifth of five on the last lines).
constexpr model_case models[] = {
    {"sms", "auto", "m8_check_sms", {0x9F, 0x80}, {0x9F, 0xE0}},
    {"sms", "master system", "m8_check_sms", {0x9F, 0x80}, {0x9F, 0xE0}},
    {"sms", "mark-III", "m8_check_sms", {0x9F, 0x80}, {0x9F, 0xE0}},
    {"sms", "game gear", "m8_check_sms", {0x9F, 0x80}, {0x9F, 0xE0}},
    {"sms", "mega drive / genesis", "m8_check_md", {0x8C, 0x80}, {0x8C, 0xE0}},
    {"gg", "auto", "m8_check_gg", {0x9F, 0x80}, {0x9F, 0xE0}},
    {"sg", "auto", "m8_check_sg", {0x80, 0x80}, {0x84, 0xE0}},
    {"sg", "sg-1000 II", "m8_check_sg", {0x80, 0x80}, {0x84, 0xE0}},
};

TEST_F(Cart8Program, EveryModelRunsTheCheckCartridge) {
  for (const model_case& c : models) {
    SCOPED_TRACE(std::string(c.ext) + " as " + c.system_hw);
    cs::options["system_hw"] = c.system_hw;
    ASSERT_TRUE(cs::load(check_cart(c.ext)));
    ASSERT_EQ(retro_get_memory_size(SAVE_RAM), 0x10000u);
    cs::run(FRAMES);
    const std::vector<uint8_t> s = cs::serialize();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(ram_byte(s, RESULTS), 0x5A) << "the program did not finish";
    EXPECT_EQ(ram_byte(s, RESULTS + 1), 0) << "bank errors";
    EXPECT_EQ(ram_byte(s, RESULTS + 2), 0) << "cartridge RAM errors";
    EXPECT_EQ(ram_byte(s, RESULTS + 3), 1) << "boots";
    EXPECT_EQ(ram_byte(s, RESULTS + 4), c.status_without[0]);
    EXPECT_EQ(ram_byte(s, RESULTS + 5), c.status_without[1]);
    EXPECT_EQ(ram_byte(s, RESULTS + 6), c.status_with[0]);
    EXPECT_EQ(ram_byte(s, RESULTS + 7), c.status_with[1]);

    char vdp[32];
    std::snprintf(vdp, sizeof vdp, "VDP %02X %02X %02X %02X\n", c.status_without[0], c.status_without[1],
                  c.status_with[0], c.status_with[1]);
    EXPECT_EQ(log_text(),
              std::string("QUENDEL 8-BIT CHECK\nBANK ERRORS 00\nRAM ERRORS 00\nBOOT 01\n") + vdp + "DONE\n");

    raster_test::picture got;
    got.width = static_cast<int>(cs::last_width);
    got.height = static_cast<int>(cs::last_height);
    got.px = cs::last_picture;
    const std::string failure = raster_test::match_reference(c.picture, got);
    EXPECT_TRUE(failure.empty()) << failure;
  }
  cs::options["system_hw"] = "auto";
}

TEST_F(Cart8Program, CartridgeRamSurvivesAReloadThroughTheHost) {
  ASSERT_TRUE(cs::load(check_cart("sms")));
  cs::run(FRAMES);
  auto* ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  // Both 16 KB banks as the game left them: bank 0 at buffer offset 0, bank 1 at 16 KB.
  for (uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(ram[0x200 + i], uint8_t(i)) << i;
    ASSERT_EQ(ram[0x4200 + i], uint8_t(~i)) << i;
  }
  EXPECT_EQ(ram[2], 1);
  const std::vector<uint8_t> saved(ram, ram + 0x10000);

  // A fresh load starts from an erased buffer; the host hands its copy back.
  ASSERT_TRUE(cs::load(check_cart("sms")));
  ram = static_cast<uint8_t*>(retro_get_memory_data(SAVE_RAM));
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram[2], 0xFF);
  std::memcpy(ram, saved.data(), saved.size());
  cs::run(FRAMES);
  EXPECT_EQ(ram_byte(cs::serialize(), RESULTS + 3), 2);
  EXPECT_NE(log_text().find("BOOT 02\n"), std::string::npos) << log_text();

  // A reset keeps the buffer; the game counts once more.
  retro_reset();
  cs::run(FRAMES);
  EXPECT_EQ(ram[2], 3);
}

}  // namespace
