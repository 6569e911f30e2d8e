// Register-level rules of the Game Genie and the Action Replay: the register
// views, the models by file, the code bookkeeping across starts and resets.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/arep.h"
#include "cartridge/genie.h"
#include "console/core_session.h"
#include "console/md_bus_fixture.h"
#include "console/support_files.h"

using namespace md_bus;

namespace {

// A ROM file of size bytes whose 68000 words count up from first; its name
// says its content, since tests running side by side share the directory.
std::string rom_file(const char* stem, uint32_t size, uint16_t first) {
  std::vector<char> bytes(size);
  for (uint32_t i = 0; i < size; i += 2) {
    const uint16_t w = uint16_t(first + i / 2);
    bytes[i] = char(w >> 8);
    bytes[i + 1] = char(w);
  }
  const std::string path =
      core_session::scratch_dir() + "/" + stem + "_" + std::to_string(size) + "_" + std::to_string(first) + ".bin";
  core_session::write_shared_file(path, bytes);
  return path;
}

void use_file(int which, const std::string& path) {
  std::snprintf(host_paths[which], sizeof host_paths[which], "%s", path.c_str());
}

inline uint16_t word(uint32_t a) {
  uint16_t w;
  std::memcpy(&w, cart16.rom_image + a, 2);
  return w;
}

class Genie : public Fixture {
 protected:
  void attach() {
    use_file(PATH_GGENIE, rom_file("genie_unit", 0x8000, 0x4000));
    user_settings.lockon_mode = 1;
    load(0x100000);
    cart16_restart();
  }
  void TearDown() override {
    genie_patch_toggle(0);
    genie_state = genie_record{};
  }
};

TEST_F(Genie, RegistersRepeatAndReadBackThroughTheView) {
  attach();
  ASSERT_TRUE(genie_state.loaded);
  EXPECT_EQ(rd16(0x000000), 0x4000u);
  EXPECT_EQ(rd16(0x008002), 0x4001u);  // the 32 KB twice
  wr8(0x000003, 0x12);
  wr16(0x000040, 0x0200);  // MODE, through a repeat of the block
  EXPECT_EQ(rd16(0x000002), 0x0013u);
  EXPECT_EQ(rd16(0x00FFC2), 0x0013u);
  EXPECT_EQ(rd8(0x000003), 0x13u);
  EXPECT_EQ(rd16(0x000000), 0x0200u);
  z80_bank_reg = 0;
  EXPECT_EQ(z80md_mem_read(0x8003), 0x13u);
  wr16(0x000000, 0x0000);
  EXPECT_EQ(rd16(0x000002), 0x4001u);
}

TEST_F(Genie, CodesApplyLockAndComeOutAtReset) {
  attach();
  const uint16_t unpatched = word(0x001234);
  // Codes 0 and 2 on the same word; code 1 elsewhere, not enabled.
  for (int k : {0, 2}) {
    wr16(0x000004 + 6 * k, 0x0000);
    wr16(0x000006 + 6 * k, 0x1235);  // the lowest bit takes no part
    wr16(0x000008 + 6 * k, uint16_t(0xBEE0 + k));
  }
  wr16(0x00000C, 0x2000);
  wr16(0x00000E, 0x7777);
  wr16(0x000000, 0x0505);
  EXPECT_EQ(rd16(0x001234), 0xBEE2u);
  EXPECT_EQ(rd16(0x002000), uint32_t(word(0x002000)));
  EXPECT_NE(word(0x002000), 0x7777);
  wr16(0x000000, 0x0000);  // locked: ignored
  EXPECT_EQ(rd16(0x001234), 0xBEE2u);
  z80_bank_reg = 0;
  z80md_mem_write(0x8001, 0x00);
  EXPECT_EQ(genie_state.regs[0], 0x0505);

  cart16_restart();
  EXPECT_EQ(word(0x001234), unpatched);
  EXPECT_EQ(rd16(0x000000), 0x4000u);  // the Game Genie boots again
}

// Enable bits without the apply bit put nothing in, so a reset takes nothing out.
TEST_F(Genie, CodesNeverAppliedAreNeverRemoved) {
  attach();
  const uint16_t first = word(0x000000);
  wr16(0x000004, 0x0000);
  wr16(0x000006, 0x0000);
  wr16(0x000008, 0x1234);
  wr16(0x000000, 0x0001);
  cart16_restart();
  EXPECT_EQ(word(0x000000), first);
  wr16(0x000000, 0x0001);
  genie_patch_toggle(0);  // a new game image comes in
  EXPECT_EQ(word(0x000000), first);
}

TEST_F(Genie, MissingFileOrLargeGameLeavesItOut) {
  use_file(PATH_GGENIE, core_session::scratch_dir() + "/no_such_genie.bin");
  user_settings.lockon_mode = 1;
  load(0x100000);
  cart16_restart();
  EXPECT_FALSE(genie_state.loaded);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
  SetUp();
  use_file(PATH_GGENIE, rom_file("genie_unit", 0x8000, 0x4000));
  user_settings.lockon_mode = 1;
  load(0x810002);
  EXPECT_FALSE(genie_state.loaded);
}

class ActionReplay : public Fixture {
 protected:
  void attach(uint32_t size, uint16_t first) {
    SetUp();
    use_file(PATH_AREPLAY, rom_file("areplay_unit", size, first));
    user_settings.lockon_mode = 2;
    load(0x100000);
    cart16_restart();
  }
  void TearDown() override { arep_detach(); }
  // Code k at the 68000 word address, with data.
  void code(int k, uint32_t address, uint16_t data) {
    static constexpr uint32_t base[4] = {0x010000, 0x010008, 0x01000E, 0x010014};
    wr16(base[k], data);
    wr16(base[k] + 2, uint16_t(address >> 1));
    wr16(base[k] + 4, uint16_t(((address >> 17) & 0x3F) << 8));
  }
};

TEST_F(ActionReplay, ModelsByFileSizeAndSecondByte) {
  struct Case {
    uint32_t size;
    uint16_t first;
    uint8_t kind;
  } cases[] = {
      {0x8000, 0x0000, AREP_MODEL_PLAIN},
      {0x10000, 0x0042, AREP_MODEL_PRO},
      {0x20000, 0x0060, AREP_MODEL_PRO_60},
      {0x10000, 0x0061, 0},
      {0x9000, 0x0042, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size + c.first);
    attach(c.size, c.first);
    EXPECT_EQ(arep_state.kind, c.kind);
    if (!c.kind) {
      EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
      continue;
    }
    EXPECT_EQ(rd16(0x000000), c.first);
    EXPECT_EQ(rd16(0x007FFE), uint32_t(uint16_t(c.first + 0x3FFF)));
    // the whole file is read, past what slot 0 shows
    EXPECT_EQ(word(CART_ADDON_ROM + c.size - 2), uint16_t(c.first + c.size / 2 - 1));
  }
  attach(0x8000, 0);
  EXPECT_EQ(rd16(0x420000), rd16(PC));  // no RAM on the plain model: open bus
}

TEST_F(ActionReplay, ProRamTakesBytesInBothHalvesAndResetsToFF) {
  attach(0x10000, 0x0042);
  wr8(0x420003, 0x5A);
  EXPECT_EQ(rd16(0x420002), 0x5A5Au);
  wr16(0x420010, 0x1234);
  EXPECT_EQ(rd16(0x420010), 0x1234u);
  z80_bank_reg = 0x420000;
  z80md_mem_write(0x8021, 0x77);
  EXPECT_EQ(rd16(0x420020), 0x7777u);
  cart16_restart();
  for (uint32_t a : {0x420000u, 0x420002u, 0x42FFFEu}) EXPECT_EQ(rd16(a), 0xFFFFu);
}

TEST_F(ActionReplay, StartCommandAppliesCodesAndResetRemovesThem) {
  attach(0x8000, 0);
  const uint16_t w0 = word(0), w1 = word(0x001234), w2 = word(0x3ABCDE);
  wr16(0x01001A, 0xFFFF);  // register 13: none
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image + CART_ADDON_ROM);
  code(0, 0x001234, 0xBEEF);
  code(1, 0x3ABCDE, 0x1357);
  wr16(0x010006, 0xFFFF);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
  EXPECT_EQ(word(0x001234), 0xBEEF);
  EXPECT_EQ(word(0x3ABCDE), 0x1357);
  EXPECT_EQ(word(0), 0x0000);  // codes 2 and 3 are zero: all four go in

  // A second start takes the first codes out before the new ones go in.
  code(1, 0x002000, 0x2468);
  wr16(0x010006, 0xFFFF);
  EXPECT_EQ(word(0x3ABCDE), w2);
  EXPECT_EQ(word(0x002000), 0x2468);

  cart16_restart();
  EXPECT_EQ(word(0), w0);
  EXPECT_EQ(word(0x001234), w1);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image + CART_ADDON_ROM);
  // With the switch off the start command leaves the game as it is.
  arep_patch_mode(0);
  code(0, 0x001234, 0xBEEF);
  wr16(0x010006, 0xFFFF);
  EXPECT_EQ(word(0x001234), w1);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
}

// Turning the switch on when it already stands on changes nothing: the codes
// wait for the start command. From off, it applies them at once.
TEST_F(ActionReplay, SwitchTurnedOnAppliesOnlyFromOff) {
  attach(0x8000, 0);
  const uint16_t w0 = word(0), w1 = word(0x001234);
  code(0, 0x001234, 0xBEEF);
  arep_patch_mode(1);
  EXPECT_EQ(word(0x001234), w1);
  EXPECT_EQ(word(0), w0);
  arep_patch_mode(0);
  arep_patch_mode(1);
  EXPECT_EQ(word(0x001234), 0xBEEF);
  arep_patch_mode(2);  // the plain model takes 2 as off
  EXPECT_EQ(arep_state.switch_state, 0);
  EXPECT_EQ(word(0x001234), w1);
  EXPECT_EQ(word(0), w0);
}

TEST_F(ActionReplay, SecondProModelStartsOnlyOnItsTrigger) {
  attach(0x10000, 0x0060);
  ASSERT_EQ(arep_state.kind, AREP_MODEL_PRO_60);
  wr16(0x100178, 0xFFFE);
  wr16(0x100079, 0xFFFF);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image + CART_ADDON_ROM);
  wr16(0x100178, 0xFFFF);
  EXPECT_EQ(cpu68k_main.map[0].host_mem, cart16.rom_image);
  wr8(0x600001, 0x11);
  EXPECT_EQ(rd16(0x600000), 0x1111u);
}

TEST_F(ActionReplay, DetachPutsTheGameWordsBack) {
  attach(0x8000, 0);
  const uint16_t w = word(0x001234);
  code(0, 0x001234, 0xBEEF);
  for (int k = 1; k < 4; ++k) code(k, 0x001234, 0xBEEF);
  wr16(0x010006, 0xFFFF);
  EXPECT_EQ(word(0x001234), 0xBEEF);
  arep_detach();
  EXPECT_EQ(word(0x001234), w);
  EXPECT_EQ(arep_state.kind, 0);
}

}  // namespace
