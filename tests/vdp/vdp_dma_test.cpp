// The five kinds of DMA: their lengths, source wrap, line timing, the hold
// of the 68000 and the end-of-DMA register update.
#include "console/z80_bus.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

// 128 KB of cartridge behind 68000 slots 0 and 1 (host-order words).
alignas(2) uint8_t cart_mem[0x20000];
uint16_t cart_word(uint32_t a) { return uint16_t((a >> 1) ^ 0xA5A5); }
uint16_t ram_word(uint32_t o) { return uint16_t(o * 3 + 1); }

class VdpDma : public Vdp {
 protected:
  void SetUp() override {
    Vdp::SetUp();
    for (uint32_t a = 0; a < sizeof cart_mem; a += 2) {
      const uint16_t w = cart_word(a);
      std::memcpy(cart_mem + a, &w, 2);
    }
    for (uint32_t o = 0; o < 0x10000; o += 2) {
      const uint16_t w = ram_word(o);
      std::memcpy(system_ram + o, &w, 2);
    }
    cpu68k_main.map[0].host_mem = cart_mem;
    cpu68k_main.map[1].host_mem = cart_mem + 0x10000;
  }
  void TearDown() override {
    z80_bus_state = 0;
    machine_model = MODEL_MD;
    Vdp::TearDown();
  }
  // Length in units and the 68000 source byte address (or VRAM source of a copy).
  static void dma_regs(uint32_t len, uint32_t src, uint32_t type) {
    reg(19, len);
    reg(20, len >> 8);
    reg(21, src >> 1);
    reg(22, src >> 9);
    reg(23, ((src >> 17) & 0x7F) | type);
  }
  static uint32_t dma_src_regs() { return (uint32_t(vdp_regs[22]) << 8) | vdp_regs[21]; }
};

// 68000-bus DMA to each memory, with the portion the first step moves and how
// long it holds the 68000.
TEST_F(VdpDma, BusDmaMovesItsPortionAndHoldsThe68000) {
  enum Mem { VRAM, CRAM, VSRAM };
  struct {
    const char* name;
    bool h40;
    bool in_vblank;
    uint32_t src;
    uint32_t len;
    Mem mem;
    uint16_t first[2];
    uint32_t moved;
    uint32_t hold;  // mclk the 68000 is held from the command
  } cases[] = {
      // Rates per line: H32 16 active, 167 blank; H40 18 and 205; halved for VRAM.
      {"work RAM to VRAM in blanking",
       false,
       true,
       0xFF1000,
       4,
       VRAM,
       {ram_word(0x1000), ram_word(0x1002)},
       4,
       4 * 3420 / 83},
      {"cartridge to CRAM through the bus map",
       false,
       true,
       0x000100,
       3,
       CRAM,
       {uint16_t(cart_word(0x100) & 0xEEE), uint16_t(cart_word(0x102) & 0xEEE)},
       3,
       3 * 3420 / 167},
      {"work RAM mirror at 0xE00000 to VSRAM",
       true,
       true,
       0xE01000,
       2,
       VSRAM,
       {ram_word(0x1000), ram_word(0x1002)},
       2,
       2 * 3420 / 205},
      {"active H40 line: 9 VRAM words to the line end",
       true,
       false,
       0xFF0000,
       0x1000,
       VRAM,
       {ram_word(0), ram_word(2)},
       9,
       3420},
      {"active H32 line: 16 CRAM words to the line end",
       false,
       false,
       0xFF0000,
       0x100,
       CRAM,
       {uint16_t(ram_word(0) & 0xEEE), uint16_t(ram_word(2) & 0xEEE)},
       16,
       3420},
      {"blanking: 102 VRAM words per line up to the frame end",
       true,
       true,
       0xFF0000,
       0x1000,
       VRAM,
       {ram_word(0), ram_word(2)},
       37 * 102,
       37 * 3420},
      {"length 0 is 0x10000 words", true, true, 0xFF0000, 0, VRAM, {ram_word(0), ram_word(2)}, 37 * 102, 37 * 3420},
      {"source wraps within its 128 KB",
       false,
       true,
       0x01FFFE,
       2,
       VRAM,
       {cart_word(0x1FFFE), cart_word(0)},
       2,
       2 * 3420 / 83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5(c.h40);
    dma_regs(c.len, c.src, 0x00);
    if (c.in_vblank) vblank();
    else at(20);
    const uint32_t t = cpu68k_main.clock;
    cmd(c.mem == VRAM ? 0x21 : c.mem == CRAM ? 0x23 : 0x25, 0);
    const uint32_t total = c.len ? c.len : 0x10000;
    EXPECT_EQ(vdp_dma_remaining, total - c.moved);
    EXPECT_EQ(vdp_dma_kind, c.mem == VRAM ? 1 : 0);
    EXPECT_EQ(cpu68k_main.clock, t + c.hold);
    for (int i = 0; i < 2; i++) {
      const uint32_t got = c.mem == VRAM ? vram16(2 * i) : c.mem == CRAM ? cram_word(i) : vdp_vsram[i];
      EXPECT_EQ(got, c.first[i]) << "word " << i;
    }
    EXPECT_EQ(vdp_addr, uint16_t(2 * c.moved));
    if (vdp_dma_remaining == 0) {
      // Registers 19-20 read 0 and 21-22 point past the source; 23 stays.
      EXPECT_EQ(vdp_regs[19] | vdp_regs[20], 0);
      EXPECT_EQ(dma_src_regs(), ((c.src >> 1) + c.len) & 0xFFFF);
      EXPECT_EQ(vdp_regs[23], (c.src >> 17) & 0x7F);
    }
  }
}

TEST_F(VdpDma, DisplayOffUsesTheBlankRateUpToTheLineEnd) {
  mode5(true);
  reg(1, 0x14);  // display off, Mode 5, DMA
  dma_regs(0x1000, 0xFF0000, 0x00);
  at(20);
  cmd(0x21, 0);
  EXPECT_EQ(vdp_dma_remaining, 0x1000u - 102);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 3420);
}

TEST_F(VdpDma, SourcesOfTheZ80AndIoAreas) {
  static uint8_t port_levels;
  const io_port_pair saved = io_port[0];
  io_port[0].read = [] { return port_levels; };
  struct {
    const char* name;
    uint32_t src;
    uint8_t bus_state;
    uint16_t expect;
  } cases[] = {
      {"Z80 area while the 68000 holds the Z80 bus", 0xA00000, 3, 0xFFFF},
      {"Z80 area otherwise reads work RAM", 0xA00010, 0, ram_word(0x10)},
      {"I/O control register", 0xA10008, 0, 0x4040},
      {"I/O data register mixes output latch and port levels", 0xA10002, 0, 0xD9D9},
      {"past the I/O chip reads work RAM", 0xA10020, 0, ram_word(0x20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5();
    z80_bus_state = c.bus_state;
    io_chip_regs[1] = 0xF0;  // output latch of port A
    io_chip_regs[4] = 0x40;  // port A: TH is an output
    port_levels = 0x3F & 0x19;
    dma_regs(1, c.src, 0x00);
    vblank();
    cmd(0x25, 0);
    EXPECT_EQ(vdp_vsram[0], c.expect);
  }
  io_chip_regs[1] = io_chip_regs[4] = 0;
  io_port[0] = saved;
}

TEST_F(VdpDma, WordRamSourceSkipsItsFirstWord) {
  boot(MODEL_MCD);
  mcd_unit.mcd_boot_slot = MCD_BOOT_CART;  // word RAM at 0x600000
  mode5();
  reg(15, 2);
  dma_regs(3, 0x600000, 0x00);
  vblank();
  cmd(0x21, 0x0000);
  // The first word is dropped: two words land, from the third VRAM word on.
  EXPECT_EQ(vdp_dma_remaining, 0u);
  EXPECT_EQ(vdp_addr, 6);
  mcd_unit.mcd_boot_slot = 0;
}

TEST_F(VdpDma, VramFillUsesTheHighByteOfTheWordJustWritten) {
  mode5();
  reg(15, 1);
  dma_regs(4, 0, 0x80);
  vblank();
  cmd(0x21, 0x8000);
  EXPECT_TRUE(vdp_fill_armed);
  EXPECT_TRUE(vdp_status & VDP_STATUS_DMA_BUSY);
  EXPECT_EQ(vdp_dma_remaining, 0u) << "the fill waits for its data";
  const uint32_t t = cpu68k_main.clock;
  wr(0xAB12);
  // The word is stored first; the fill bytes follow at the incremented address.
  EXPECT_EQ(vdp_vram[0x8000], 0x12);
  for (uint32_t o = 0x8001; o <= 0x8004; o++) EXPECT_EQ(vdp_vram[o], 0xAB) << o;
  EXPECT_EQ(vdp_vram[0x8005], 0x00);
  EXPECT_FALSE(vdp_fill_armed);
  EXPECT_EQ(cpu68k_main.clock, t) << "a fill does not hold the 68000";
  // Busy until the reading time reaches the end of the portion.
  const uint32_t end = t + 4 * 3420 / 167;
  EXPECT_TRUE(vdp_status_read_main(end - 1) & VDP_STATUS_DMA_BUSY);
  EXPECT_FALSE(vdp_status_read_main(end) & VDP_STATUS_DMA_BUSY);
}

TEST_F(VdpDma, CramAndVsramFillsUseTheOldestFifoEntry) {
  for (uint32_t code : {0x23u, 0x25u}) {
    SCOPED_TRACE(code);
    boot(MODEL_MD);
    mode5();
    vblank();
    cmd(1, 0x1000);
    wr(0x0ACE);  // FIFO entry 0: the oldest once four more are written
    wr(0x0222);
    wr(0x0444);
    dma_regs(2, 0, 0x80);
    cmd(code, 0x0002);
    wr(0x0EEE);
    const bool cram = code == 0x23;
    auto entry = [&](uint32_t i) { return cram ? cram_word(i) : uint32_t(vdp_vsram[i]); };
    EXPECT_EQ(entry(1), 0x0EEEu);
    EXPECT_EQ(entry(2), 0x0ACEu);
    EXPECT_EQ(entry(3), 0x0ACEu);
    EXPECT_EQ(entry(4), 0u);
  }
}

TEST_F(VdpDma, VramCopyAndCopyWithoutItsCodeBit) {
  for (bool copy_bit : {true, false}) {
    SCOPED_TRACE(copy_bit);
    boot(MODEL_MD);
    mode5();
    reg(15, 1);
    for (uint32_t i = 0; i < 4; i++) vdp_vram[0x1000 + i] = uint8_t(i + 1);
    dma_regs(4, 0x1000 << 1, 0xC0);  // a copy's source is the VRAM byte address itself
    ASSERT_EQ(dma_src_regs(), 0x1000u);
    vblank();
    cmd(copy_bit ? 0x30 : 0x21, 0x2000);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(vdp_vram[0x2000 + i], copy_bit ? i + 1 : 0) << i;
    // Either way the length is consumed and the registers move on.
    EXPECT_EQ(vdp_dma_remaining, 0u);
    EXPECT_EQ(dma_src_regs(), 0x1004u);
    EXPECT_EQ(vdp_regs[19] | vdp_regs[20], 0);
    EXPECT_TRUE(vdp_status & VDP_STATUS_DMA_BUSY);
  }
}

TEST_F(VdpDma, ControlWordDuringBusDmaIsQueuedAndReplayedAtTheEnd) {
  mode5(true);
  dma_regs(20, 0xFF0000, 0x00);
  at(20);
  cmd(0x21, 0);
  ASSERT_EQ(vdp_dma_remaining, 11u);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 3420);
  vdp_cmdport_write_main(0x8F04);  // the low word of a MOVE.L
  EXPECT_EQ(vdp_regs[15], 2);
  EXPECT_EQ(vdp_queued_ctrl, 0x8F04);
  at(21);
  vdp_dma_step(line_start_clock);
  EXPECT_EQ(vdp_dma_remaining, 2u);
  EXPECT_EQ(vdp_regs[15], 2);
  at(22);
  vdp_dma_step(line_start_clock);
  EXPECT_EQ(vdp_dma_remaining, 0u);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 2 * 3420 / 9);
  EXPECT_EQ(vdp_regs[15], 4);
  EXPECT_EQ(vdp_queued_ctrl, -1);
}

TEST_F(VdpDma, StepPastTheLineEndMovesNothingAndNeverRewindsThe68000) {
  mode5(true);
  dma_regs(20, 0xFF0000, 0x00);
  at(20);
  cpu68k_main.clock = line_start_clock + 3500;  // the 68000 overshot the line
  cmd(0x21, 0);
  EXPECT_EQ(vdp_dma_remaining, 20u);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 3500);
  // The frame loop's step at the next line start lies behind the 68000 too.
  at(21);
  cpu68k_main.clock = line_start_clock + 3000;
  vdp_dma_step(line_start_clock);
  EXPECT_EQ(vdp_dma_remaining, 11u);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 3420);
  // The last portion ends before where the 68000 already is.
  at(22);
  cpu68k_main.clock = line_start_clock + 3000;
  vdp_dma_step(line_start_clock);
  EXPECT_EQ(vdp_dma_remaining, 2u);
  at(23);
  cpu68k_main.clock = line_start_clock + 3000;
  vdp_dma_step(line_start_clock);
  EXPECT_EQ(vdp_dma_remaining, 0u);
  EXPECT_EQ(cpu68k_main.clock, line_start_clock + 3000);
}

}  // namespace
}  // namespace vdp_test
