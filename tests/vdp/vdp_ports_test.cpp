// Control port commands, data-port increments and wraps, and the 68000's
// write FIFO, driven through the ports with the CPU clocks set by hand.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

using VdpPorts = Vdp;

TEST_F(VdpPorts, MainControlPortLatchesAddressAndCode) {
  struct {
    const char* name;
    bool mode5;
    std::vector<uint16_t> words;
    uint16_t addr;
    uint8_t code;
    uint8_t pending;
  } cases[] = {
      {"register word sets code 2 and the address", true, {0x8F02}, 0x0F02, 0x02, 0},
      {"first word waits for the second", true, {0x4123}, 0x0123, 0x01, 4},
      {"VRAM write with address bits 15-14", true, {0x4123, 0x0003}, 0xC123, 0x01, 0},
      {"CRAM write", true, {0xC002, 0x0000}, 0x0002, 0x03, 0},
      {"VSRAM write", true, {0x4002, 0x0010}, 0x0002, 0x05, 0},
      {"VRAM read", true, {0x0004, 0x0000}, 0x0004, 0x00, 0},
      {"VSRAM read", true, {0x0004, 0x0010}, 0x0004, 0x04, 0},
      {"CRAM read", true, {0x0004, 0x0020}, 0x0004, 0x08, 0},
      {"VRAM byte read", true, {0x0004, 0x0030}, 0x0004, 0x0C, 0},
      {"DMA request with DMA disabled only sets address and code", true, {0x4000, 0x0081}, 0x4000, 0x21, 0},
      {"a later register word keeps address bits 15-14", true, {0x4000, 0x0002, 0x8F02}, 0x8F02, 0x02, 0},
      {"a register word keeps code bits 5-2", true, {0x4000, 0x0010, 0x8F02}, 0x0F02, 0x06, 0},
      {"Mode 4: one word is the whole command", false, {0x4123}, 0x0123, 0x01, 0},
      {"Mode 4: two words are two commands", false, {0x4123, 0xC005}, 0x0005, 0x03, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    if (c.mode5) {
      reg(1, 0x04);  // Mode 5, DMA off
      reg(15, 2);
    }
    for (uint16_t w : c.words) vdp_cmdport_write_main(w);
    EXPECT_EQ(vdp_addr, c.addr);
    EXPECT_EQ(vdp_code, c.code);
    EXPECT_EQ(vdp_ctrl_pending, c.pending);
    EXPECT_EQ(vdp_dma_remaining, 0u);
  }
}

TEST_F(VdpPorts, DataAccessOrStatusReadAbandonsHalfCommand) {
  mode5();
  for (int how = 0; how < 3; how++) {
    SCOPED_TRACE(how);
    cmd(1, 0x0000);
    vdp_cmdport_write_main(0x4100);  // first half only
    ASSERT_EQ(vdp_ctrl_pending, 4);
    if (how == 0) vdp_status_read_main(cpu68k_main.clock);
    if (how == 1) rd();
    if (how == 2) wr(0x1234);
    EXPECT_EQ(vdp_ctrl_pending, 0);
    // The next word is a first word again: a register write.
    vdp_cmdport_write_main(0x8F04);
    EXPECT_EQ(vdp_regs[15], 0x04);
    reg(15, 2);
  }
}

TEST_F(VdpPorts, EightBitControlPorts) {
  struct {
    const char* name;
    uint8_t model;
    bool mode5;
    std::vector<uint8_t> bytes;
    uint16_t addr;
    uint8_t code;
    uint8_t pending;
  } cases[] = {
      {"SMS: first byte sets the low address at once", MODEL_SMS, false, {0x34}, 0x0034, 0, 1},
      {"SMS: VRAM write", MODEL_SMS, false, {0x34, 0x52}, 0x1234, 1, 0},
      {"SMS: VRAM read reads ahead", MODEL_SMS, false, {0x34, 0x12}, 0x1235, 0, 0},
      {"SMS: CRAM write", MODEL_SMS, false, {0x1F, 0xC0}, 0x001F, 3, 0},
      {"TMS: first byte leaves the address", MODEL_SG1000, false, {0x34}, 0x0000, 0, 1},
      {"TMS: VRAM write", MODEL_SG1000, false, {0x34, 0x52}, 0x1234, 1, 0},
      {"0x81 Mode 4: two bytes", MODEL_MD_SMS, false, {0x34, 0x52}, 0x1234, 1, 0},
      {"0x81 Mode 5: two bytes wait for two more", MODEL_MD_SMS, true, {0x34, 0x52}, 0x1234, 1, 2},
      {"0x81 Mode 5: four bytes", MODEL_MD_SMS, true, {0x34, 0x52, 0x13, 0xFF}, 0xD234, 0x05, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(c.model);
    vdp_vram[0x1234] = 0x5A;
    if (c.mode5) {
      vdp_cmdport_write_8bit_mode5(0x04);
      vdp_cmdport_write_8bit_mode5(0x81);
      ASSERT_TRUE(vdp_regs[1] & 4);
    }
    for (uint8_t b : c.bytes) {
      if (c.model == MODEL_MD_SMS) vdp_cmdport_write_8bit_mode5(b);
      else if (c.model == MODEL_SG1000) vdp_cmdport_write_tms(b);
      else vdp_cmdport_write_sms(b);
    }
    EXPECT_EQ(vdp_addr, c.addr);
    EXPECT_EQ(vdp_code, c.code);
    EXPECT_EQ(vdp_ctrl_pending, c.pending);
    if (c.code == 0 && c.pending == 0) {
      EXPECT_EQ(vdp_fifo[0], 0x5A);
    }
  }
}

TEST_F(VdpPorts, EightBitRegisterWrites) {
  // SMS: register b & 15; TMS: b & 7; registers above 10 are ignored outside Mode 5.
  boot(MODEL_SMS);
  vdp_cmdport_write_sms(0x11);
  vdp_cmdport_write_sms(0x8F);
  EXPECT_EQ(vdp_regs[15], 0);
  vdp_cmdport_write_sms(0x11);
  vdp_cmdport_write_sms(0x87);
  EXPECT_EQ(vdp_regs[7], 0x11);
  boot(MODEL_SG1000);
  vdp_cmdport_write_tms(0x22);
  vdp_cmdport_write_tms(0x8F);
  EXPECT_EQ(vdp_regs[7], 0x22);
  // 8-bit VDPs have no Mode 5: register 1 bit 2 does not stick.
  vdp_cmdport_write_tms(0x44);
  vdp_cmdport_write_tms(0x81);
  EXPECT_EQ(vdp_regs[1], 0x40);
  // 0x81: a status read cuts a four-byte Mode 5 command short.
  boot(MODEL_MD_SMS);
  vdp_cmdport_write_8bit_mode5(0x04);
  vdp_cmdport_write_8bit_mode5(0x81);
  vdp_cmdport_write_8bit_mode5(0x00);
  vdp_cmdport_write_8bit_mode5(0x40);
  ASSERT_EQ(vdp_ctrl_pending, 2);
  vdp_status_read_8bit(z80_unit.clock);
  EXPECT_EQ(vdp_ctrl_pending, 0);
}

// Writes two words from addr with the given code and increment and checks
// where they landed and where the address ends.
TEST_F(VdpPorts, Mode5WritesIncrementAndWrap) {
  enum Mem { VRAM, CRAM, VSRAM };
  struct {
    const char* name;
    Mem mem;
    uint16_t addr;
    uint8_t inc;
    uint16_t at[2];   // VRAM: 68000 word address; CRAM/VSRAM: entry
    uint16_t got[2];  // as read back in 68000 form
    uint16_t end;
  } cases[] = {
      {"VRAM", VRAM, 0x0000, 2, {0x0000, 0x0002}, {0x1234, 0x0ACE}, 0x0004},
      {"VRAM wraps at 64 KB", VRAM, 0xFFFE, 2, {0xFFFE, 0x0000}, {0x1234, 0x0ACE}, 0x0002},
      {"VRAM odd address swaps bytes", VRAM, 0x0001, 2, {0x0000, 0x0002}, {0x3412, 0xCE0A}, 0x0005},
      {"VRAM increment 0x80", VRAM, 0xFF80, 0x80, {0xFF80, 0x0000}, {0x1234, 0x0ACE}, 0x0080},
      {"VRAM increment 0 overwrites", VRAM, 0x0010, 0, {0x0010, 0x0010}, {0x0ACE, 0x0ACE}, 0x0010},
      {"CRAM wraps at 64 entries", CRAM, 0x007E, 2, {63, 0}, {0x0224, 0x0ACE}, 0x0082},
      {"CRAM ignores address bit 0", CRAM, 0x0003, 2, {1, 2}, {0x0224, 0x0ACE}, 0x0007},
      {"VSRAM wraps at 64 entries", VSRAM, 0x007E, 2, {63, 0}, {0x1234, 0x0ACE}, 0x0082},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5();
    reg(15, c.inc);
    vblank();
    cmd(c.mem == VRAM ? 1 : c.mem == CRAM ? 3 : 5, c.addr);
    wr(0x1234);
    wr(0x0ACE);
    for (int i = 0; i < 2; i++) {
      uint32_t v = c.mem == VRAM ? vram16(c.at[i]) : c.mem == CRAM ? cram_word(c.at[i]) : vdp_vsram[c.at[i]];
      EXPECT_EQ(v, c.got[i]) << "word " << i;
    }
    EXPECT_EQ(vdp_addr, c.end);
  }
}

TEST_F(VdpPorts, Mode5ReadsByCode) {
  struct {
    const char* name;
    uint8_t code;
    uint16_t addr;
    uint16_t expect;
  } cases[] = {
      {"VRAM word", 0x00, 0x1000, 0xBEEF},
      {"VRAM word at an odd address reads the even word", 0x00, 0x1001, 0xBEEF},
      {"VRAM word at FFFE, the address wrapping to 0", 0x00, 0xFFFE, 0xCAFE},
      {"VSRAM keeps 11 bits, the rest from the FIFO", 0x04, 0x0002, 0x07FF | (0xF0F0 & 0xF800)},
      {"VSRAM above entry 39 reads entry 0", 0x04, 0x0050, 0x0123 | (0xF0F0 & 0xF800)},
      {"CRAM with the FIFO's unused bits", 0x08, 0x0004, 0x0ACE | (0xF0F0 & 0xF111)},
      {"VRAM byte with the FIFO's high byte", 0x0C, 0x1000, 0xF0EF},
      {"a write code reads 0", 0x01, 0x1000, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5();
    vblank();
    vdp_vsram[0] = 0x0123;
    vdp_vsram[1] = 0xFFFF;
    cmd(3, 0x0004);
    wr(0x0ACE);  // CRAM entry 2
    cmd(1, 0xFFFE);
    wr(0xCAFE);
    cmd(1, 0x1000);
    wr(0xBEEF);
    // The oldest FIFO entry is the one after the last written.
    vdp_fifo[vdp_fifo_index] = 0xF0F0;
    cmd(c.code, c.addr);
    EXPECT_EQ(rd(), c.expect);
    EXPECT_EQ(vdp_addr, uint16_t(c.addr + 2));
  }
}

TEST_F(VdpPorts, Mode5WriteWithNoTargetCostsTwoMclk) {
  mode5();
  vblank(100);
  cmd(0x0D, 0x0000);
  const uint32_t before = cpu68k_main.clock;
  wr(0x1234);
  EXPECT_EQ(cpu68k_main.clock, before + 2);
}

TEST_F(VdpPorts, MegaDriveMode4WordAndByteAccess) {
  // Mode 4 on the Mega Drive VDP: the 68000 sees words at an interleaved
  // location, and the address advances by register 15 + 1.
  boot(MODEL_MD);
  vdp_cmdport_write_main(0x4000 | 0x0123);  // one-word command
  vdp_data_write16_hook(0xA55A);
  const uint32_t o = (0x0123 & 0x3C00) | ((0x0123 & 0x1FE) << 1) | ((0x0123 >> 8) & 2);
  // Odd address: stored byte-swapped.
  EXPECT_EQ(vdp_vram[o] | (vdp_vram[o + 1] << 8), 0x5AA5);
  EXPECT_EQ(vdp_addr, 0x0124);
  vdp_cmdport_write_main(0x0123);
  EXPECT_EQ(vdp_data_read16_hook(), 0x5AA5u);
  // CRAM: 6-bit colour and bits 9-11 into bits 6-8.
  vdp_cmdport_write_main(0xC005);
  vdp_data_write16_hook(0x0E3F);
  EXPECT_EQ(vdp_cram[5], 0x1FF);
}

TEST_F(VdpPorts, EightBitReadBufferIsOneByteLate) {
  boot(MODEL_SG1000);
  vdp_vram[0x0100] = 0x11;
  vdp_vram[0x0101] = 0x22;
  vdp_cmdport_write_tms(0x00);
  vdp_cmdport_write_tms(0x01);  // read 0x0100: buffer loaded with 0x11
  EXPECT_EQ(vdp_data_read8_hook(), 0x11);
  EXPECT_EQ(vdp_data_read8_hook(), 0x22);
  // A write does not touch the TMS read buffer.
  vdp_data_write8_hook(0x99);
  EXPECT_EQ(vdp_vram[0x0103], 0x99);
  EXPECT_EQ(vdp_data_read8_hook(), 0x00);
  // The SMS write path loads the buffer with the written byte.
  boot(MODEL_SMS);
  vdp_cmdport_write_sms(0x00);
  vdp_cmdport_write_sms(0x40);
  vdp_data_write8_hook(0x77);
  EXPECT_EQ(vdp_data_read8_hook(), 0x77);
  EXPECT_EQ(vdp_vram[0x0000], 0x77);
}

TEST_F(VdpPorts, GameGearCramTakesTwoBytes) {
  boot(MODEL_GG);
  vdp_cmdport_write_sms(0x01);
  vdp_cmdport_write_sms(0xC0);  // odd address before any even one: latch still at reset
  vdp_data_write8_hook(0x0F);
  EXPECT_EQ(vdp_cram[0], 0xFFFF);
  vdp_data_write8_hook(0x12);  // even: latched only
  EXPECT_EQ(vdp_cram[1], 0);
  vdp_data_write8_hook(0x0A);
  EXPECT_EQ(vdp_cram[1], 0x0A12);
}

TEST_F(VdpPorts, EightBitVramWriteDrawsTheLineTheZ80HasReached) {
  // The catch-up render advances vdp_beam_line; the shutter of a 3-D game stops it.
  for (bool shutter : {false, true}) {
    SCOPED_TRACE(shutter);
    boot(MODEL_SMS);
    cart16.features = shutter ? feature_3d_glasses : 0;
    system_ram[0x1FFB] = 1;
    at(10, 100);
    z80_unit.clock = line_start_clock + 3420 + 5;  // into line 11
    vdp_cmdport_write_sms(0x00);
    vdp_cmdport_write_sms(0x40);
    vdp_data_write8_hook(0x01);
    EXPECT_EQ(vdp_beam_line, shutter ? 10 : 11);
  }
  system_ram[0x1FFB] = 0;
  cart16.features = 0;
}

// Five VRAM words at one instant during active display: the fifth holds the
// 68000 until the next slot that frees an entry.
TEST_F(VdpPorts, FifoFullStallsThe68000UntilTheNextSlot) {
  struct {
    const char* name;
    bool h40;
    uint8_t code;
    uint32_t pos;
    uint32_t resume;  // mclk from the line start
  } cases[] = {
      {"H32 VRAM at the line start", false, 1, 0, 510},
      {"H32 VRAM at 1000", false, 1, 1000, 1450},
      {"H32 CRAM (one slot per entry) at 1000", false, 3, 1000, 1130},
      {"H32 VRAM after the last slot: next line's", false, 1, 3380, 3930},
      {"H40 VRAM at the line start", true, 1, 0, 820},
      {"H40 VSRAM at 900", true, 5, 900, 948},
      {"H40 VRAM after the last slot: next line's", true, 1, 3390, 4240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(MODEL_MD);
    mode5(c.h40);
    at(20, c.pos);
    cmd(c.code, 0);
    const uint32_t t = cpu68k_main.clock;
    for (int i = 0; i < 4; i++) wr(0x1111 * i);
    EXPECT_EQ(cpu68k_main.clock, t) << "four writes fit";
    EXPECT_EQ(vdp_status & (VDP_STATUS_FIFO_FULL | VDP_STATUS_FIFO_EMPTY), VDP_STATUS_FIFO_FULL);
    wr(0x4444);
    EXPECT_EQ(cpu68k_main.clock, line_start_clock + c.resume);
    EXPECT_EQ(vdp_fifo_count, 4);
  }
}

TEST_F(VdpPorts, FifoDrainsAndIsNotCountedInBlankingOrWithDisplayOff) {
  mode5();
  at(20, 0);
  cmd(1, 0);
  for (int i = 0; i < 4; i++) wr(0);
  // Two VRAM entries retire per pair of slots: by 1000 (four slots passed) two are gone.
  EXPECT_EQ(vdp_status_read_main(line_start_clock + 1000) & 0x300, 0u);
  EXPECT_EQ(vdp_fifo_count, 2);
  // By the next line all are gone and the FIFO reads empty.
  EXPECT_EQ(vdp_status_read_main(line_start_clock + 3420) & 0x300, VDP_STATUS_FIFO_EMPTY);
  EXPECT_EQ(vdp_fifo_count, 0);

  for (bool display_off : {false, true}) {
    SCOPED_TRACE(display_off);
    boot(MODEL_MD);
    mode5();
    if (display_off) {
      reg(1, 0x14);
      at(20, 0);
    } else {
      vblank();
    }
    cmd(1, 0);
    const uint32_t t = cpu68k_main.clock;
    for (int i = 0; i < 8; i++) wr(0);
    EXPECT_EQ(cpu68k_main.clock, t);
    EXPECT_EQ(vdp_status & 0x300, VDP_STATUS_FIFO_EMPTY);
    EXPECT_EQ(vdp_fifo_count, 0);
  }
}

TEST_F(VdpPorts, FifoStallNeverMovesThe68000Back) {
  // The 68000 has run past the end of the line the frame loop is in: the
  // slot found lies behind it, so it keeps its own time.
  mode5();
  at(20, 0);
  cpu68k_main.clock = line_start_clock + 3420 + 3000;
  cmd(1, 0);
  for (int i = 0; i < 4; i++) wr(0);
  const uint32_t t = cpu68k_main.clock;
  wr(0);
  EXPECT_EQ(cpu68k_main.clock, t);
}

}  // namespace
}  // namespace vdp_test

namespace vdp_test {
namespace {

// Model 0x81 in Mode 5: the Z80's byte port reaches VRAM bytes, CRAM entries
// in halves (blue at the odd address) and VSRAM bytes, and reads them back.
TEST_F(VdpPorts, EightBitMode5BytePort) {
  auto command = [](uint32_t code, uint32_t addr) {
    vdp_cmdport_write_8bit_mode5(addr & 0xFF);
    vdp_cmdport_write_8bit_mode5(((code & 3) << 6) | ((addr >> 8) & 0x3F));
    vdp_cmdport_write_8bit_mode5(((code & 0x3C) << 2) | ((addr >> 14) & 3));
    vdp_cmdport_write_8bit_mode5(0);
  };
  boot(MODEL_MD_SMS);
  for (uint32_t b : {0x04u, 0x81u, 0x01u, 0x8Fu}) vdp_cmdport_write_8bit_mode5(b);  // Mode 5, increment 1
  ASSERT_EQ(vdp_data_write8_hook, vdp_dataport_write8_mode5);

  command(1, 0xC001);
  vdp_data_write8_hook(0x5A);
  vdp_data_write8_hook(0xA5);
  EXPECT_EQ(vdp_vram[0xC001], 0x5A);  // host offset: the 68000 sees it at 0xC000
  EXPECT_EQ(vdp_vram[0xC002], 0xA5);
  command(3, 0x0002);
  vdp_data_write8_hook(0xEE);  // even: green and red
  EXPECT_EQ(vdp_cram[1], 0x03F);
  vdp_data_write8_hook(0x0E);  // odd: blue
  EXPECT_EQ(vdp_cram[1], 0x1FF);
  command(5, 0x007E);
  vdp_data_write8_hook(0x34);
  vdp_data_write8_hook(0x12);
  EXPECT_EQ(vdp_vsram[63], 0x1234);
  EXPECT_EQ(vdp_addr, 0x0080);

  struct {
    uint32_t code, addr;
    uint8_t first, second;
  } reads[] = {
      {0x00, 0xC001, 0x5A, 0xA5},
      {0x08, 0x0002, 0xEE, 0x0E},  // the 68000's word form, low byte at the even address
      {0x04, 0x007E, 0x34, 0x12},
      {0x01, 0xC001, 0x00, 0x00},  // a write code reads nothing
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.code);
    command(r.code, r.addr);
    EXPECT_EQ(vdp_data_read8_hook(), r.first);
    EXPECT_EQ(vdp_data_read8_hook(), r.second);
  }
}

}  // namespace
}  // namespace vdp_test
