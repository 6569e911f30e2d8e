#include <vector>

#include "audio/sound.h"
#include "console/md_bus_fixture.h"
#include "vdp/vdp.h"

using namespace md_bus;

namespace {

class Bus68k : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    load(0x20000);
  }
  void run_clear() {
    cpu68k_main.wait_state = 0;
    cpu68k_main.clock = 1000;
  }
};

enum Access { R8, R16, W8, W16 };

uint32_t access(Access k, uint32_t a) {
  switch (k) {
    case R8: return rd8(a);
    case R16: return rd16(a);
    case W8: wr8(a, 0x5A); return 0;
    case W16: wr16(a, 0x5A5A); return 0;
  }
  return 0;
}

// Undecoded addresses halt the 68000 unless "System lockups" is enabled;
// with it they complete, reads giving the open-bus word.
TEST_F(Bus68k, UndecodedAddressesHaltUnlessLockupsAreOff) {
  struct Case {
    uint32_t address;
    Access kind;
  } cases[] = {
      {0x800000, R8},  {0x9FFFFE, R16}, {0xB00000, W8},  {0xDFFFFE, W16},  // unmapped slots
      {0xA10100, R8},  {0xA10F00, W16}, {0xA14200, R16}, {0xA15100, W8},   // undecoded I/O blocks
      {0xA1FF00, R8},  {0xC00008, W8},  {0xC0000E, W16},                   // HV counter writes
      {0xC00010, R8},  {0xC00016, R16},                                    // PSG reads
      {0xC00020, R8},  {0xC000FE, W16}, {0xD800E0, W8},                    // past the port block
      {0xA00000, R16}, {0xA00000, W8},                                     // Z80 area before the console reset opens it
  };
  for (const bool never_lockup : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.address << " kind " << c.kind
                                      << (never_lockup ? " never_lockup" : ""));
      SetUp();
      if (c.address >> 16 == 0xA0) {
        console_build_maps();  // slot 0xA0 as the set-up leaves it
        cpu68k_main.pc = PC;
      }
      user_settings.never_lockup = never_lockup;
      run_clear();
      const uint32_t v = access(c.kind, c.address);
      if (never_lockup) {
        EXPECT_EQ(cpu68k_main.wait_state, 0u);
        EXPECT_EQ(cpu68k_main.clock, 1000u);
      } else {
        EXPECT_EQ(cpu68k_main.wait_state, 2u);
        EXPECT_EQ(cpu68k_main.clock, cpu68k_main.slice_end);
      }
      if (c.kind == R8) {
        EXPECT_EQ(v, (c.address & 1) ? (PC_WORD & 0xFFu) : (PC_WORD >> 8));
      }
      if (c.kind == R16) {
        EXPECT_EQ(v, PC_WORD);
      }
    }
  }
}

TEST_F(Bus68k, DecodedButEmptyAddressesNeverHalt) {
  struct Case {
    uint32_t address;
    Access kind;
    uint32_t want;  // reads
  } cases[] = {
      {0xA10020, R8, PC_WORD >> 8},  // I/O chip block past its registers
      {0xA11000, R16, PC_WORD},      // memory mode
      {0xA11000, W16, 0},
      {0xA11200, R16, PC_WORD},  // Z80 reset reads open bus
      {0xA11301, R8, PC_WORD & 0xFF},
      {0xA12000, R16, PC_WORD},  // no Mega CD
      {0xA12001, W8, 0},
      {0xA14000, W16, 0},  // start-up lock, not configured
      {0xA14101, R8, PC_WORD & 0xFF},
      {0xA14400, W8, 0},
      {0xA15000, R16, PC_WORD},  // no SVP
      {0xA15002, W16, 0},
      {0xC0001C, R16, PC_WORD},
      {0xC0001F, R8, PC_WORD & 0xFF},
      {0xC00018, W8, 0},
      {0xC00010, W8, 0},  // even PSG byte: ignored
      {0xC00011, W8, 0},
      {0xC00010, W16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " kind " << c.kind);
    run_clear();
    const uint32_t v = access(c.kind, c.address);
    EXPECT_EQ(cpu68k_main.wait_state, 0u);
    EXPECT_EQ(cpu68k_main.clock, 1000u);
    if (c.kind == R8 || c.kind == R16) {
      EXPECT_EQ(v, c.want);
    }
  }
}

TEST_F(Bus68k, WorkRamIsOneBlockMirroredAndTheZ80ReadsFF) {
  wr16(0xFF1234, 0xBEEF);
  EXPECT_EQ(rd16(0xE01234), 0xBEEFu);
  EXPECT_EQ(rd8(0xF71235), 0xEFu);
  z80_bank_reg = 0xFF0000;
  EXPECT_EQ(z80md_mem_read(0x9234), 0xFFu);
  z80md_mem_write(0x9236, 0x42);
  EXPECT_EQ(rd8(0xFF1236), 0x42u);
  EXPECT_EQ(z80_unit.clock, 500u);
}

TEST_F(Bus68k, BusRequestRegisterReadsGrantInBitZero) {
  // Bits 1-7 (and 9-15) come from the word at pc.
  const uint32_t open_hi = PC_WORD >> 8;
  struct Case {
    uint8_t state;
    uint32_t byte_even;
    uint32_t word;
  } cases[] = {
      {0, (open_hi & 0xFE) | 1, PC_WORD | 0x100},
      {1, (open_hi & 0xFE) | 1, PC_WORD | 0x100},
      {2, (open_hi & 0xFE) | 1, PC_WORD | 0x100},
      {3, open_hi & 0xFE, PC_WORD & ~0x100u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    z80_bus_state = c.state;
    EXPECT_EQ(rd8(0xA11100), c.byte_even);
    EXPECT_EQ(rd16(0xA11100), c.word);
    EXPECT_EQ(rd8(0xA11101), PC_WORD & 0xFFu);
    EXPECT_EQ(rd8(0xA111F0), c.byte_even);  // bits 15-8 decide; the low byte is free
  }
}

std::vector<uint32_t> data_port_words;
void spy_data_write(uint32_t w) { data_port_words.push_back(w); }
uint32_t spy_data_read() { return 0x1234; }

std::vector<uint32_t> fm_writes;
void spy_fm_write(unsigned port, uint8_t v) { fm_writes.push_back(port << 8 | v); }

TEST_F(Bus68k, VdpPortsRepeatEvery256BytesThroughTheFourSlots) {
  vdp_data_write16_hook = spy_data_write;
  vdp_data_read16_hook = spy_data_read;
  data_port_words.clear();
  wr16(0xC00000, 0xABCD);
  wr8(0xC80103, 0x5E);  // byte writes reach the port doubled
  wr16(0xD8FF02, 0x0102);
  EXPECT_EQ(data_port_words, (std::vector<uint32_t>{0xABCD, 0x5E5E, 0x0102}));
  EXPECT_EQ(rd16(0xD00000), 0x1234u);
  EXPECT_EQ(rd8(0xC00002), 0x12u);
  EXPECT_EQ(rd8(0xC0FF01), 0x34u);
  // Z80 through the window: the same port, and at 7F00-7FFF.
  data_port_words.clear();
  z80md_mem_write(0x7F00, 0x77);
  z80_bank_reg = 0xC00000;
  z80md_mem_write(0x8001, 0x66);
  EXPECT_EQ(data_port_words, (std::vector<uint32_t>{0x7777, 0x6666}));
  EXPECT_EQ(z80md_mem_read(0x7F01), 0x34u);
  EXPECT_EQ(z80md_mem_read(0xFF00), 0x12u);
  EXPECT_EQ(cpu68k_main.wait_state, 0u);
}

TEST_F(Bus68k, Z80AreaWhileTheBusIsHeld) {
  z80_bus_state = 3;
  z80_area_open();
  fm_writes.clear();
  synth_fm_write_hook = spy_fm_write;

  run_clear();
  wr8(0xA01234, 0x5A);
  EXPECT_EQ(z80_ram[0x1234], 0x5A);
  EXPECT_EQ(cpu68k_main.clock, 1008u);  // each write into Z80 RAM costs 8 mclk
  wr16(0xA0A000, 0xC3D4);               // A08000-A0FFFF repeat the lower half
  EXPECT_EQ(z80_ram[0x0000], 0xC3);     // and 0x2000-0x3FFF repeat the RAM: only the high byte
  EXPECT_EQ(z80_ram[0x0001], 0x00);
  EXPECT_EQ(cpu68k_main.clock, 1016u);
  EXPECT_EQ(rd8(0xA03234), 0x5Au);
  EXPECT_EQ(rd16(0xA01234), 0x5A5Au);
  EXPECT_EQ(cpu68k_main.clock, 1016u);  // reads cost nothing extra

  wr8(0xA04001, 0x2B);
  wr16(0xA0C002, 0x2800);
  EXPECT_EQ(fm_writes, (std::vector<uint32_t>{0x12B, 0x228}));

  // Nine writes of bit 0 = 1 to A06000 fill bits 15-23 of the bank register.
  for (int i = 0; i < 9; ++i) wr8(0xA06000, 0x01);
  EXPECT_EQ(z80_bank_reg, 0xFF8000u);
  wr16(0xA0E0FE, 0x0000);  // word writes use the high byte; A0E0xx is A060xx
  EXPECT_EQ(z80_bank_reg, 0x7F8000u);
  wr8(0xA06100, 0x01);  // outside A060xx: ignored
  EXPECT_EQ(z80_bank_reg, 0x7F8000u);

  EXPECT_EQ(rd8(0xA0FF00), 0xFFu);
  EXPECT_EQ(rd16(0xA06000), 0xFFFFu);
  EXPECT_EQ(cpu68k_main.wait_state, 0u);
  // The VDP window of the Z80 side cannot be reached from here: it halts.
  EXPECT_EQ(rd8(0xA07F00), PC_WORD >> 8);
  EXPECT_EQ(cpu68k_main.wait_state, 2u);
  run_clear();
  wr8(0xA0FF11, 0);
  EXPECT_EQ(cpu68k_main.wait_state, 2u);
}

// The Z80 reaches the I/O area and the VDP ports through its window: the same
// decode as the 68000's, with 0xFF for open bus, its own lockup, and block
// 0x13, which only the 68000 decodes.
TEST_F(Bus68k, Z80WindowOverTheIoAreaAndVdpPorts) {
  struct Case {
    uint32_t address;
    bool write;
    bool locks_up;
    uint32_t want;  // reads that do not lock up
  } cases[] = {
      {0xA10100, false, true, 0xFF},  {0xA10100, true, true, 0},  // undecoded block
      {0xA11300, false, true, 0xFF},  {0xA11301, true, true, 0},  // block 0x13
      {0xA10020, false, false, 0xFF}, {0xA11000, false, false, 0xFF}, {0xA11000, true, false, 0},
      {0xA11100, false, false, 0xFF}, {0xA11201, false, false, 0xFF}, {0xA12000, false, false, 0xFF},
      {0xA12001, true, false, 0},     {0xA14000, false, false, 0xFF}, {0xA14000, true, false, 0},
      {0xA14101, false, false, 0xFF}, {0xA14400, false, false, 0xFF}, {0xA15001, true, false, 0},
      {0xC00010, false, true, 0xFF},  {0xC0000C, true, true, 0},  // PSG read, HV counter write
      {0xC00020, false, true, 0xFF},  {0xC000F1, true, true, 0},  // past the port block
      {0xC0001D, false, false, 0xFF}, {0xC00018, true, false, 0},     {0xC00010, true, false, 0},
  };
  for (const bool never_lockup : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.address << (c.write ? " write" : " read")
                                      << (never_lockup ? " never_lockup" : ""));
      user_settings.never_lockup = never_lockup;
      z80_bus_state = Z80_BUS_RESET_RELEASED;
      z80_unit.clock = 500;
      z80_bank_reg = c.address & 0xFF8000;
      const uint32_t z80_address = 0x8000 | (c.address & 0x7FFF);
      uint32_t v = 0;
      if (c.write) z80md_mem_write(z80_address, 0);
      else v = z80md_mem_read(z80_address);
      const bool locked = c.locks_up && !never_lockup;
      EXPECT_EQ(z80_unit.clock, locked ? Z80_CLOCK_LOCKUP : 500u);
      EXPECT_EQ(z80_bus_state, locked ? 0 : Z80_BUS_RESET_RELEASED);
      if (!c.write) {
        EXPECT_EQ(v, c.want);
      }
      EXPECT_EQ(cpu68k_main.wait_state, 0u);
    }
  }
  user_settings.never_lockup = 0;
}

TEST_F(Bus68k, OpenBusIsTheWordAtPcWherePcRuns) {
  // From work RAM, too.
  wr16(0xFF8000, 0x1357);
  cpu68k_main.pc = 0xFF8000;
  EXPECT_EQ(rd16(0x400000), 0x1357u);
  EXPECT_EQ(rd8(0x400000), 0x13u);
  EXPECT_EQ(rd8(0x400001), 0x57u);
}

TEST(Pico, IoBlockAndMap) {
  class P : public Fixture {
   public:
    void TestBody() override {}
    void go() {
      SetUp();
      machine_model = MODEL_PICO;
      controller_inputs.buttons[0] = 0x0081;
      controller_inputs.axes[0][0] = 0x01F3;
      controller_inputs.axes[0][1] = 0x0025;
      load(0x80000);
      pico_page = 3;
      EXPECT_EQ(rd8(0x800001), REGION_USA >> 1);
      EXPECT_EQ(rd8(0x800003), 0x7Eu);
      EXPECT_EQ(rd8(0x80FF05), 0x01u);  // bits 8-15 ignored
      EXPECT_EQ(rd8(0x800007), 0xF3u);
      EXPECT_EQ(rd16(0x80000A), (PC_WORD & 0xFF00u) | 0x25u);  // 0x0A is open bus
      EXPECT_EQ(rd8(0x80000D), 0x07u);
      EXPECT_EQ(rd16(0x800010), 0xFFFFu);
      EXPECT_EQ(rd8(0x800012), 0x80u);
      EXPECT_EQ(rd8(0x800013), PC_WORD & 0xFFu);
      wr16(0x800000, 0);
      wr8(0x800011, 0);
      // No I/O area: open bus, no halt; no Z80 window onto the I/O block.
      EXPECT_EQ(rd16(0xA10000), PC_WORD);
      EXPECT_EQ(rd8(0xA11100), PC_WORD >> 8);
      wr16(0xA11100, 0x100);
      EXPECT_EQ(z80_bus_state, 0);
      EXPECT_EQ(cpu68k_main.wait_state, 0u);
      EXPECT_EQ(z80_window_map[0xA1].on_read8, z80win_halting_read);
      EXPECT_EQ(pico_page, 3);
      console_build_maps();
      EXPECT_EQ(pico_page, 0);
      EXPECT_EQ(rd8(0x80000D), 0x00u);
    }
  } p;
  p.go();
}

}  // namespace
