#include <gtest/gtest.h>

#include <random>

#include "console/core_session.h"
#include "console/machine.h"

namespace cs = core_session;

namespace {

constexpr size_t MD_BUS_STATE = 0x12010;
constexpr size_t MD_BANK_REG = 0x12011;
using cs::le32;
using cs::MD_CPU68K_BLOCK;
constexpr size_t MD_IMAGE_END = 144456;

void put_le32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct layout_case {
  const char* name;
  std::string (*image)();
  uint8_t model;
  size_t image_end;     // bytes the state uses
  size_t io_registers;  // offset of the I/O block
  uint8_t version_reg;  // I/O register 0 as the reset builds it (overseas NTSC)
  const char* system_hw = "auto";
  friend void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }
};

// The case's "System hardware" choice for its loads, back to auto afterwards.
class SnapshotMachine : public ::testing::TestWithParam<layout_case> {
 protected:
  void SetUp() override { cs::options["system_hw"] = GetParam().system_hw; }
  void TearDown() override { cs::options["system_hw"] = "auto"; }
};

std::string gg_blank() { return cs::blank_8bit("gg"); }
std::string sg_blank() { return cs::blank_8bit("sg"); }

struct run_result {
  std::vector<uint16_t> picture;
  std::vector<uint8_t> state;
};

run_result run_and_capture(int frames) {
  cs::run(frames);
  return {cs::last_picture, cs::serialize()};
}

// A game restored into a freshly started core runs on exactly as the
// original would have: same picture, same RAM, same chip states.
TEST_P(SnapshotMachine, RestoredMachineRunsOnIdentically) {
  ASSERT_TRUE(cs::load(GetParam().image()));
  ASSERT_EQ(machine_model, GetParam().model);
  cs::run(40);
  auto saved = cs::serialize();
  ASSERT_EQ(saved.size(), SNAPSHOT_SIZE);
  run_result straight = run_and_capture(90);

  retro_unload_game();
  retro_deinit();
  retro_init();
  ASSERT_TRUE(cs::load(GetParam().image()));
  cs::run(7);
  ASSERT_TRUE(retro_unserialize(saved.data(), saved.size()));
  run_result restored = run_and_capture(90);

  EXPECT_EQ(restored.picture, straight.picture);
  ASSERT_EQ(restored.state.size(), straight.state.size());
  auto differ = std::mismatch(restored.state.begin(), restored.state.end(), straight.state.begin());
  EXPECT_EQ(differ.first - restored.state.begin(), restored.state.end() - restored.state.begin())
      << "first difference in the state image";
}

TEST(Snapshot, WriteReadWriteGivesTheSameImage) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(25);
  auto first = cs::serialize();
  ASSERT_TRUE(retro_unserialize(first.data(), first.size()));
  auto second = cs::serialize();
  EXPECT_EQ(first, second);
}

// The image covers exactly its machine's blocks: every byte before the end is
// written whatever the buffer held, every byte after keeps the host's content.
TEST_P(SnapshotMachine, ImageEndsWhereItsBlocksEnd) {
  const layout_case& c = GetParam();
  ASSERT_TRUE(cs::load(c.image()));
  cs::run(2);
  std::vector<uint8_t> a(SNAPSHOT_SIZE, 0xA5), b(SNAPSHOT_SIZE, 0x5A);
  ASSERT_TRUE(retro_serialize(a.data(), a.size()));
  ASSERT_TRUE(retro_serialize(b.data(), b.size()));
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + c.image_end, b.begin()));
  EXPECT_TRUE(std::all_of(a.begin() + c.image_end, a.end(), [](uint8_t v) { return v == 0xA5; }));
  EXPECT_TRUE(std::all_of(b.begin() + c.image_end, b.end(), [](uint8_t v) { return v == 0x5A; }));
  EXPECT_EQ(std::string(a.begin(), a.begin() + 16), "QUENDELSYS 1.7.5");
  EXPECT_EQ(a[c.io_registers], c.version_reg);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, SnapshotMachine,
    ::testing::Values(layout_case{"mega_drive", cs::demo_path, MODEL_MD, MD_IMAGE_END, 0x12015, 0xA0},
                      layout_case{"pico", cs::pico_demo, MODEL_PICO, MD_IMAGE_END, 0x12015, 0xA0},
                      layout_case{"master_system", cs::sms_blank, MODEL_SMS_II, 81361, 0x2010, 0xC0},
                      layout_case{"game_gear", gg_blank, MODEL_GG, 81361, 0x2010, 0xC0},
                      layout_case{"sg_1000", sg_blank, MODEL_SG1000, 81361, 0x2010, 0xC0},
                      layout_case{"mega_drive_sms", cs::sms_blank, MODEL_MD_SMS, 81361, 0x2010, 0xC0,
                                  "mega drive / genesis"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Z80 window of the 68000 is a handler table the image cannot carry: a
// state saved while the 68000 holds the Z80's bus must bring it back.
TEST(Snapshot, HeldZ80BusKeepsItsWindow) {
  ASSERT_TRUE(cs::load(cs::program("z80_bus_held")));
  cs::run(5);
  auto saved = cs::serialize();
  ASSERT_EQ(saved[MD_BUS_STATE], 3) << "reset released, bus held";
  retro_unload_game();
  retro_deinit();
  retro_init();
  ASSERT_TRUE(cs::load(cs::program("z80_bus_held")));
  ASSERT_TRUE(retro_unserialize(saved.data(), saved.size()));
  cs::run(2);
  auto state = cs::serialize();
  EXPECT_EQ(cs::md_ram_word(state, 0x20) >> 8, 0x5A) << "Z80 RAM through the window";
  EXPECT_GT(cs::md_ram_word(state, 0x22), cs::md_ram_word(saved, 0x22));
}

// Refused images leave the machine exactly as it was.
TEST(Snapshot, RefusedImagesChangeNothing) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(10);
  auto good = cs::serialize();
  cs::run(10);
  auto before = cs::serialize();

  struct bad_case {
    const char* what;
    size_t at;
    const char* text;
  };
  const bad_case cases[] = {
      {"tag", 0, "QUENDELSYX"}, {"blank", 10, "_"}, {"major", 11, "0"},
      {"minor", 13, "6"},       {"patch", 15, "0"}, {"negative digit", 13, "\xB7"},
  };
  for (const auto& c : cases) {
    auto image = good;
    std::memcpy(&image[c.at], c.text, std::strlen(c.text));
    EXPECT_FALSE(retro_unserialize(image.data(), image.size())) << c.what;
    EXPECT_EQ(cs::serialize(), before) << c.what;
  }
  // refused only once the reset has run: a cartridge page past the storage
  auto deep = good;
  deep[MD_IMAGE_END - 68] = 0xFE;
  uint32_t phase_sequence = machine_random_state;
  EXPECT_FALSE(retro_unserialize(deep.data(), deep.size()));
  EXPECT_EQ(cs::serialize(), before) << "cartridge block";
  EXPECT_EQ(machine_random_state, phase_sequence);

  EXPECT_FALSE(retro_unserialize(good.data(), good.size() - 1));
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(retro_unserialize(longer.data(), longer.size()));
  EXPECT_EQ(cs::serialize(), before);
}

TEST(Snapshot, LaterVersionDigitsAreAccepted) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(5);
  auto good = cs::serialize();
  for (const char* version : {"1.7.5", "9.9.9", "1.7.9"}) {
    auto image = good;
    std::memcpy(&image[11], version, 5);
    EXPECT_TRUE(retro_unserialize(image.data(), image.size())) << version;
  }
}

// Images of version 1.7.4 and before hold the VDP's fill flag and FIFO in one
// 16-bit field, 14 bytes shorter; every block behind it starts that much
// earlier.
TEST(Snapshot, OlderVersionReadsTheShorterVdpLayout) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(20);
  auto good = cs::serialize();
  constexpr size_t FIFO_FIELDS = 0x12025 + 66856;  // fill flag u32, FIFO index u32, four FIFO words
  constexpr size_t FIFO_BYTES = 16;
  std::vector<uint8_t> old(good.begin(), good.begin() + FIFO_FIELDS);
  old[15] = '4';
  old.push_back(0);  // FIFO byte
  old.push_back(0);  // fill not armed
  old.insert(old.end(), good.begin() + FIFO_FIELDS + FIFO_BYTES, good.end());
  old.resize(SNAPSHOT_SIZE, 0);
  ASSERT_TRUE(retro_unserialize(old.data(), old.size()));
  auto read_back = cs::serialize();
  EXPECT_TRUE(std::equal(good.begin(), good.begin() + FIFO_FIELDS, read_back.begin()));
  EXPECT_TRUE(std::equal(good.begin() + FIFO_FIELDS + FIFO_BYTES, good.begin() + MD_IMAGE_END,
                         read_back.begin() + FIFO_FIELDS + FIFO_BYTES))
      << "the blocks after the VDP were read from their earlier places";
}

// The reset itself can leave a clock past the frame's length (a start phase
// at the very end plus the 68000 reset's 280 mclk): a state saved right
// after it loads back the same.
TEST(Snapshot, StateSavedRightAfterTheResetReadsBackTheSame) {
  uint32_t seed = 0;
  while ((((seed * 1103515245u + 12345u) >> 16) & 0x7FFF) != 0x7FFF) ++seed;
  for (std::string (*image)() : {cs::demo_path, cs::sms_blank}) {
    cs::start_phase_kept phase(seed);  // the load's reset draws the latest start phase
    ASSERT_TRUE(cs::load(image()));
    auto first = cs::serialize();
    ASSERT_TRUE(retro_unserialize(first.data(), first.size()));
    EXPECT_EQ(cs::serialize(), first);
  }
}

// A reset or a state load sets the picture size afresh, so the size given to
// the host follows the machine whatever was loaded before: after a state of
// another size, the game's own state gives what it gives loaded alone.
TEST(Snapshot, ResetAndStateLoadMeasureThePictureAgain) {
  constexpr size_t SMS_VDP_REG1 = 0x2020 + 1024 + 65536 + 128 + 128 + 1;
  ASSERT_TRUE(cs::load(cs::sms_blank()));
  cs::run(5);
  const auto own = cs::serialize();
  ASSERT_TRUE(retro_unserialize(own.data(), own.size()));
  cs::run(3);
  const auto alone = cs::last_picture;
  ASSERT_EQ(cs::last_width, 256u);
  ASSERT_EQ(cs::last_height, 192u);

  auto other = own;
  other[SMS_VDP_REG1] |= 0x10;  // M1: the 224-line mode
  ASSERT_TRUE(retro_unserialize(other.data(), other.size()));
  cs::run(2);
  ASSERT_EQ(cs::last_height, 224u);
  ASSERT_TRUE(retro_unserialize(own.data(), own.size()));
  cs::run(3);
  EXPECT_EQ(cs::last_width, 256u);
  EXPECT_EQ(cs::last_height, 192u);
  EXPECT_EQ(cs::last_picture, alone);

  ASSERT_TRUE(retro_unserialize(other.data(), other.size()));
  cs::run(2);
  retro_reset();
  cs::run(1);
  EXPECT_EQ(cs::last_height, 192u);
}

// Raw fields a host could have corrupted are masked into their ranges.
TEST(Snapshot, OutOfRangeFieldsAreMasked) {
  ASSERT_TRUE(cs::load(cs::demo_path()));
  cs::run(5);
  auto image = cs::serialize();
  image[MD_BUS_STATE] = 0xFE;
  put_le32(image, MD_BANK_REG, 0xFFFFFFFF);
  put_le32(image, MD_CPU68K_BLOCK + 0x40, 0xFFFFFFFF);  // PC
  put_le32(image, MD_CPU68K_BLOCK + 0x4E, 0xFFFFFFF0);  // clock
  put_le32(image, MD_CPU68K_BLOCK + 0x52, 0xFFFFFFFF);  // irq level
  put_le32(image, MD_CPU68K_BLOCK + 0x56, 0xFFFFFFFF);  // wait state
  ASSERT_TRUE(retro_unserialize(image.data(), image.size()));
  auto read_back = cs::serialize();
  EXPECT_EQ(read_back[MD_BUS_STATE], 0x02);
  EXPECT_EQ(le32(read_back, MD_BANK_REG), 0xFF8000u);
  EXPECT_EQ(le32(read_back, MD_CPU68K_BLOCK + 0x40), 0xFFFFFEu);
  EXPECT_LT(le32(read_back, MD_CPU68K_BLOCK + 0x4E), 262u * 3420);
  EXPECT_EQ(le32(read_back, MD_CPU68K_BLOCK + 0x52) & ~0x700u, 0u);
  EXPECT_EQ(le32(read_back, MD_CPU68K_BLOCK + 0x56), 3u);
  cs::run(3);
}

// Whatever follows a valid header, the core keeps running (the sanitizer
// build shows a field read back out of its range).
TEST(Snapshot, RandomBodiesNeverBreakTheCore) {
  struct machine {
    std::string (*image)();
    size_t image_end;
  };
  for (const machine& m : {machine{cs::demo_path, MD_IMAGE_END}, machine{cs::sms_blank, 81361}}) {
    ASSERT_TRUE(cs::load(m.image()));
    cs::run(3);
    auto good = cs::serialize();
    std::mt19937 rng(1234);
    for (int round = 0; round < 6; ++round) {
      auto image = good;
      if (round % 2) {
        for (size_t i = 16; i < image.size(); ++i) image[i] = static_cast<uint8_t>(rng());
      } else {
        for (int n = 0; n < 2000; ++n) image[16 + rng() % (m.image_end - 16)] = static_cast<uint8_t>(rng());
      }
      retro_unserialize(image.data(), image.size());
      cs::run(2);
    }
    ASSERT_TRUE(retro_unserialize(good.data(), good.size()));
    cs::run(2);
  }
}

}  // namespace
