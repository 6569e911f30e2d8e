// Special boards driven by a 68000 program of ours: each case of
// board_probe.h carries one board's signature, hands the probe a script of
// register accesses and checks what it read back.
#include <gtest/gtest.h>

#include <vector>

#include "cartridge/board_probe.h"

namespace cs = core_session;
namespace ci = cart_image;
using board_probe::board_case;

namespace {

constexpr uint32_t COUNT_AT = 0xFF00;  // work-RAM offset of the probe's read count

std::vector<uint16_t> run_probe(const board_case& c) {
  const std::vector<uint8_t> image = board_probe::image(c);
  EXPECT_TRUE(cs::load(ci::write(std::string("board_") + c.name + ".bin", image)));
  cs::run(2);
  const std::vector<uint8_t> state = cs::serialize();
  std::vector<uint16_t> got;
  const uint16_t count = cs::md_ram_word(state, COUNT_AT);
  for (uint16_t i = 0; i < count && i < 64; ++i) got.push_back(cs::md_ram_word(state, 2u * i));
  return got;
}

TEST(BoardsProgram, RegistersAnswerTheProbe) {
  for (const board_case& c : board_probe::cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_probe(c), c.expect);
  }
}

}  // namespace
