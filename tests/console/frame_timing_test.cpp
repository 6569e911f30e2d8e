#include <gtest/gtest.h>

#include "console/core_session.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "input/input.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace cs = core_session;

namespace {

// Whether the H counter shows h at some mclk position of a line in [from, to).
bool h_counter_within(uint8_t h, uint32_t from, uint32_t to) {
  for (uint32_t t = from; t < to && t < VDP_LINE_MCLK; ++t)
    if (vdp_hcount_h40[t] == h) return true;
  return false;
}

struct timing_case {
  const char* program;
  unsigned lines;
  friend void PrintTo(const timing_case& c, std::ostream* os) { *os << c.program; }
};

class FrameTiming : public ::testing::TestWithParam<timing_case> {};

// The timing cartridge counts V-counter changes and line interrupts between
// two frame interrupts, then polls the frame-interrupt flag with interrupts
// masked and reads the HV counter there, and once more on entry of the next
// frame interrupt.
TEST_P(FrameTiming, LinesInterruptsAndHvCounterAsTheProgramSeesThem) {
  ASSERT_TRUE(cs::load(cs::program(GetParam().program)));
  std::vector<uint8_t> state;
  for (int frame = 0; frame < 12; ++frame) {
    cs::run(1);
    state = cs::serialize();
    ASSERT_FALSE(state.empty());
    if (cs::md_ram_word(state, 0x0C)) break;
  }
  ASSERT_EQ(cs::md_ram_word(state, 0x0C), 1) << "the timing program did not finish";

  EXPECT_EQ(cs::md_ram_word(state, 0x02), GetParam().lines);
  // Between frames each CPU counter holds only its overshoot past the frame
  // end; the Z80, held in reset all along, just followed the line ends.
  EXPECT_LT(cs::le32(state, cs::MD_CPU68K_BLOCK + 0x4E), 7u * 200);
  EXPECT_EQ(cs::le32(state, cs::MD_Z80_BLOCK + 0x40), 0u);
  // register 10 = 0: one line interrupt per active line and one more on the
  // first blanking line
  EXPECT_EQ(cs::md_ram_word(state, 0x04), 225);

  uint16_t hv_flag = cs::md_ram_word(state, 0x06);
  uint16_t hv_entry = cs::md_ram_word(state, 0x08);
  EXPECT_EQ(hv_flag >> 8, 0xE0);
  EXPECT_EQ(hv_entry >> 8, 0xE0);
  // Flag at +588, not before: the run to +588 may end up to one instruction
  // late (16 cycles), then up to a turn of the poll loop (26 cycles) until the
  // test sees it and the HV read's own fetches (12 + 24 cycles).
  EXPECT_TRUE(h_counter_within(hv_flag & 0xFF, 588, 588 + 7 * (16 + 26 + 12 + 24))) << std::hex << hv_flag;
  // Interrupt at +788: taken when the next run starts, after the loop's
  // instruction in progress; 44 cycles of exception processing come before the
  // handler's first read.
  EXPECT_TRUE(h_counter_within(hv_entry & 0xFF, 788 + 7 * 44, 788 + 7 * 80)) << std::hex << hv_entry;
}

INSTANTIATE_TEST_SUITE_P(Regions, FrameTiming,
                         ::testing::Values(timing_case{"timing_ntsc", 262}, timing_case{"timing_pal", 313}),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace

namespace {

class FrameBorders : public core_session::HostOptions {};
class FrameInterlace : public core_session::HostOptions {};

// Top and bottom borders: the top border's last line is the first line the
// frame runs (the previous frame's numbering), the bottom border follows the
// active picture; both show the backdrop colour alone.
TEST_F(FrameBorders, AboveAndBelowThePictureIn60And50Hz) {
  struct border_case {
    const char* region;
    unsigned height, border;
  };
  for (auto c : {border_case{"ntsc-u", 240, 8}, border_case{"pal", 288, 32}}) {
    cs::options["region_detect"] = c.region;
    cs::options["overscan"] = "top/bottom";
    ASSERT_TRUE(cs::load(cs::demo_path()));
    cs::run(30);
    ASSERT_EQ(cs::last_height, c.height) << c.region;
    ASSERT_EQ(cs::last_width, 320u);
    auto row_is_flat = [](unsigned y) {
      const uint16_t* row = &cs::last_picture[static_cast<size_t>(y) * cs::last_width];
      return std::all_of(row, row + cs::last_width, [&](uint16_t p) { return p == row[0]; });
    };
    const uint16_t backdrop = cs::last_picture[0];
    for (unsigned y = 0; y < c.height; ++y) {
      bool border = y < c.border || y >= c.height - c.border;
      if (border) {
        EXPECT_TRUE(row_is_flat(y) && cs::last_picture[y * 320u] == backdrop) << c.region << " row " << y;
      } else {
        EXPECT_FALSE(row_is_flat(y)) << c.region << " row " << y;
      }
    }
  }
  cs::options["region_detect"] = "auto";
  cs::options["overscan"] = "disabled";
}

}  // namespace

namespace {

// A 32 KB cartridge whose Z80 waits in a loop at 0x0000, with a loop at the
// NMI entry 0x0066 that never returns: each NMI shows as one return address
// pushed (SP two lower), whatever the phase the NMI lands in.
std::string nmi_counter(const char* extension) {
  std::vector<char> image(0x8000, 0);
  for (size_t at : {size_t{0x0000}, size_t{0x0066}}) {
    image[at] = 0x18;  // jr $
    image[at + 1] = char(0xFE);
  }
  const std::string path = cs::scratch_dir() + "/nmi_counter." + extension;
  cs::write_shared_file(path, image);
  return path;
}

// The pause button reaches the Z80's NMI on its rising edge only, once per
// press however long it is held; the Game Gear in its own mode has no pause
// line.
TEST(FramePause, OneNmiPerPress) {
  struct pause_case {
    const char* extension;
    int nmis_per_press;
  };
  for (auto c : {pause_case{"sms", 1}, pause_case{"gg", 0}}) {
    ASSERT_TRUE(cs::load(nmi_counter(c.extension)));
    auto sp = [] { return cs::le32(cs::serialize(), cs::SMS_Z80_BLOCK + 0x04); };
    uint32_t sp_start = sp();
    for (int press = 1; press <= 2; ++press) {
      controller_inputs.buttons[0] |= 0x80;
      cs::run(5);
      controller_inputs.buttons[0] &= ~0x80;
      cs::run(2);
      EXPECT_EQ(sp_start - sp(), 2u * c.nmis_per_press * press) << c.extension << " press " << press;
    }
  }
}

}  // namespace

namespace {

// A switch into interlace mode 2 is applied at the next frame start: the
// interlace renderers, field 0 first, and a new output size (twice as tall
// when both fields are output).
TEST_F(FrameInterlace, ModeTwoSwitchAtTheNextFrame) {
  struct interlace_case {
    const char* render;
    unsigned height;
  };
  for (auto c : {interlace_case{"single field", 224}, interlace_case{"double field", 448}}) {
    cs::options["render"] = c.render;
    ASSERT_TRUE(cs::load(cs::program("interlace")));
    cs::run(1);  // the program sets the mode
    EXPECT_NE(raster_bg_hook, raster_planes_mode5_interlace);
    cs::run(1);
    EXPECT_EQ(raster_bg_hook, raster_planes_mode5_interlace);
    EXPECT_EQ(vdp_odd_field, 0) << "the first frame after the change runs field 0";
    cs::run(1);
    EXPECT_EQ(vdp_odd_field, 1);
    EXPECT_EQ(cs::last_width, 320u);
    EXPECT_EQ(cs::last_height, c.height) << c.render;
  }
  cs::options["render"] = "single field";
}

}  // namespace

namespace {

class FrameZ80 : public core_session::HostOptions {};

uint8_t z80_ram_byte(const std::vector<uint8_t>& state, uint32_t offset) { return state[0x10 + 0x10000 + offset]; }

// The Mega Drive's frame interrupt holds the Z80's interrupt input for one
// line: a handler of ours that re-enables interrupts only after more than a
// line is entered exactly once per frame.
TEST_F(FrameZ80, InterruptInputHighForOneLinePerFrame) {
  ASSERT_TRUE(cs::load(cs::program("z80_int_per_frame")));
  cs::run(3);
  const auto before = cs::serialize();
  cs::run(10);
  const auto after = cs::serialize();
  EXPECT_EQ(uint8_t(z80_ram_byte(after, 0x1000) - z80_ram_byte(before, 0x1000)), 10);
}

// An 8-bit frame gives the Z80 262 lines of time, 313 with PAL timing: a
// counting loop of 16 T-states a turn over ten frames.
TEST_F(FrameZ80, EightBitFrameLastsItsLines) {
  const std::string game = std::string(QUENDEL_BINARY_DIR) + "/tests/console/frame_length.sms";
  for (const auto& [region, lines] : {std::pair{"ntsc-u", 262u}, std::pair{"pal", 313u}}) {
    SCOPED_TRACE(region);
    cs::options["region_detect"] = region;
    ASSERT_TRUE(cs::load(game));
    cs::run(3);
    const auto before = cs::serialize();
    cs::run(10);
    const auto after = cs::serialize();
    const uint32_t turns =
        (cs::le32(after, cs::SMS_Z80_BLOCK + 0x14) - cs::le32(before, cs::SMS_Z80_BLOCK + 0x14)) & 0xFFFF;
    const uint32_t expected = 10 * lines * (MCLK_PER_LINE / Z80_MCLK_PER_TSTATE) / 16;
    EXPECT_GE(turns + 1, expected);
    EXPECT_LE(turns, expected + 1);
  }
}

}  // namespace
