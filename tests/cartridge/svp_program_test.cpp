// The SVP cartridge as a game drives it: a 68000 program of ours hands a DSP
// program of ours (assembled by the test) its commands and reads the results
// through the DRAM and cell views; a save state carries the DSP on exactly.
#include <gtest/gtest.h>

#include <vector>

#include "cartridge/cart_image.h"
#include "cartridge/ssp_asm.h"
#include "cartridge/svp/svp.h"
#include "console/machine.h"

namespace cs = core_session;
namespace ci = cart_image;

namespace {

// Waits at the game's idle address for a command, answers it plus one after
// a table of 2k^2 (k = 0-15) at DRAM 0x400; after the command 9 it counts
// in DRAM word 0x500 for good.
const std::vector<std::string> DSP_PROGRAM = {
    "idle:  ld a, pm0",  // 0x0400: waits while PM0 bit 1 is clear
    "       and a, #<2",      "       bra z, idle",       "       ld a, xst",       "       add a, #1",
    "       ld [1], a",       "       ld pmc, #0x0400",
    "       ld pmc, #0x0818",  // DRAM, step 1
    "       ld pm4, -",       "       ld a, #0",          "       ld [0], a",       "loop:  ld a, [0]",
    "       ld x, a",         "       ld y, a",           "       add a, #1",       "       ld [0], a",
    "       ld a, p",         "       ld pm4, al",        "       ld a, [0]",
    "       and a, #0xFFFF",  // AL cleared
    "       cmp a, #16",      "       bra nz, loop",      "       ld a, [1]",
    "       ld xst, a",  // the answer; PM0 bit 0 tells the 68000
    "       cmp a, #10",      "       bra nz, idle",      "       ld pmc, #0x0500",
    "       ld pmc, #0x0018",  // DRAM, no step
    "       ld pm4, -",       "count: ld a, [2]",         "       add a, #1",       "       ld [2], a",
    "       ld pm4, a",       "       bra always, count",
};

std::string svp_cartridge() {
  ci::header h;
  h.name_overseas = "Virtua Racing";
  std::vector<uint8_t> image = ci::build(ci::read_file(ci::cartridge_program("svp_host")), 0x20000, h);
  const ssp_asm::program dsp = ssp_asm::assemble(DSP_PROGRAM);
  EXPECT_EQ(dsp.error, "");
  for (size_t i = 0; i < dsp.words.size(); ++i) ci::put_word(image, uint32_t(2 * (dsp.origin + i)), dsp.words[i]);
  return ci::write("svp_host.bin", image);
}

TEST(SvpProgram, TheGameReadsTheDspsResultsThroughItsViews) {
  ASSERT_TRUE(cs::load(svp_cartridge()));
  cs::run(3);
  std::vector<uint8_t> s = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(s, 0x0C), 0x600D);
  EXPECT_EQ(cs::md_ram_word(s, 0x00), 6);
  EXPECT_EQ(cs::md_ram_word(s, 0x02), 18);
  EXPECT_EQ(cs::md_ram_word(s, 0x04), 450);
  EXPECT_EQ(cs::md_ram_word(s, 0x06), 18);
  EXPECT_EQ(cs::md_ram_word(s, 0x08), 450);
  EXPECT_EQ(cs::md_ram_word(s, 0x0A), 10);
  const uint16_t count = cs::md_ram_word(s, 0x10);
  EXPECT_GT(count, 0);
  cs::run(1);
  EXPECT_GT(uint16_t(cs::md_ram_word(cs::serialize(), 0x10) - count), 1000);  // the DSP runs every line
}

TEST(SvpProgram, StateRoundTripCarriesTheDspOn) {
  ASSERT_TRUE(cs::load(svp_cartridge()));
  cs::run(4);
  const std::vector<uint8_t> saved = cs::serialize();
  cs::run(3);
  const std::vector<uint8_t> ahead = cs::serialize();
  ASSERT_NE(cs::md_ram_word(ahead, 0x10), cs::md_ram_word(saved, 0x10));

  ASSERT_TRUE(retro_unserialize(saved.data(), saved.size()));
  EXPECT_EQ(cs::serialize(), saved);
  cs::run(3);
  EXPECT_EQ(cs::serialize(), ahead);
}

// A cartridge that boots the Mega CD gets no SVP, whatever its name: the
// Mega CD's frame runs none, and its state has no room for the SVP's areas.
TEST(SvpProgram, NoneOnTheMegaCd) {
  ci::header h;
  h.name_domestic = "WONDER LIBRARY";
  h.name_overseas = "Virtua Racing";
  std::vector<uint8_t> image = ci::build(ci::read_file(ci::cartridge_program("svp_host")), 0x20000, h);
  image[0x1F0] = 'U';
  const std::vector<uint8_t> bios = ci::read_file(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/mcd_bios.bin");
  ASSERT_FALSE(bios.empty());
  cs::write_shared_file(cs::scratch_dir() + "/bios_CD_U.bin", std::vector<char>(bios.begin(), bios.end()));
  ASSERT_TRUE(cs::load(ci::write("svp_on_mega_cd.bin", image)));
  ASSERT_EQ(machine_model, MODEL_MCD);
  EXPECT_EQ(svp_attached, nullptr);
  cs::run(1);
  EXPECT_EQ(cs::serialize().size(), retro_serialize_size());
}

}  // namespace
