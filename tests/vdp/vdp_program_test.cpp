// A 68000 program of ours pokes the VDP through the bus and keeps what it read
// back in work RAM; the results come out of a save state after a few frames.
#include <gtest/gtest.h>

#include "console/core_session.h"
#include "console/machine.h"

namespace cs = core_session;

namespace {

TEST(VdpProgram, PortsDmaFifoAndInterruptsAsTheProgramSeesThem) {
  // The program's FIFO and interrupt readings depend on the CPUs' start phase.
  cs::start_phase_kept phase;
  ASSERT_TRUE(cs::load(std::string(QUENDEL_BINARY_DIR) + "/tests/vdp/vdp_ports.bin"));
  cs::run(6);
  const std::vector<uint8_t> s = cs::serialize();
  ASSERT_FALSE(s.empty());
  auto res = [&](uint32_t offset) { return cs::md_ram_word(s, offset); };
  ASSERT_EQ(res(0x3E), 0x600D);

  struct {
    const char* what;
    uint32_t offset;
    uint16_t expect;
  } words[] = {
      {"VRAM written and read back", 0x00, 0x1234},
      {"VRAM address wrapped past FFFE", 0x02, 0x5678},
      {"VRAM word at FFFE", 0x04, 0x9ABC},
      {"CRAM entry read back", 0x06, 0x0ACE},
      {"VSRAM past entry 39 reads entry 0", 0x08, 0x0123},
      {"VSRAM entry 1", 0x0A, 0x0456},
      {"DMA from ROM: first word", 0x0C, 0x0101},
      {"DMA from ROM: last word", 0x0E, 0x0808},
      {"DMA from work RAM: first word", 0x10, 0x1111},
      {"DMA from work RAM: last word", 0x12, 0x4444},
      {"fill: the word written", 0x14, 0xAA00},
      {"fill: the bytes after it", 0x16, 0xAAAA},
      {"copy of the filled bytes", 0x1A, 0xAAAA},
      {"first interrupt taken: vertical", 0x20, 6},
      {"then the horizontal one", 0x22, 4},
      {"a command written during the enable's extra instruction", 0x26, 0xBEEF},
  };
  for (const auto& w : words) EXPECT_EQ(res(w.offset), w.expect) << w.what;
  EXPECT_GE(res(0x18), 2) << "the fill reads busy at least once";
  EXPECT_GE(res(0x24), 2) << "the copy reads busy at least once";
  // A full FIFO holds the 68000 during active display, never in blanking.
  EXPECT_GT(res(0x1C), res(0x1E));

  // The HV latch: the whole word in Mode 5, only H after the switch to Mode 4.
  EXPECT_EQ(res(0x28), res(0x2A));
  EXPECT_EQ(res(0x2C) & 0xFF, res(0x2E) & 0xFF);
  EXPECT_NE(res(0x2C) >> 8, res(0x2E) >> 8);

  // The whole image survives a load: written again it gives the same bytes.
  ASSERT_TRUE(retro_unserialize(s.data(), s.size()));
  // (The program ends in Mode 4 with registers above 10 set in Mode 5.)
  EXPECT_EQ(cs::serialize(), s);
}

}  // namespace
