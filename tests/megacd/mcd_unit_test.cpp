// The Mega CD unit: its memory maps, resets, the gate array from both sides,
// poll detection and wake-up, word RAM's views and the RAM cartridge.
#include <cstdio>
#include <vector>

#include "cartridge/cartram.h"
#include "console/host_options.h"
#include "console/support_files.h"
#include "console/z80_bus.h"
#include "megacd/gate_array.h"
#include "megacd/mcd_fixture.h"
#include "megacd/word_ram.h"

namespace cs = core_session;

namespace mcd_test {
namespace {

TEST_F(MegaCd, PowerOnAndHardResetState) {
  EXPECT_EQ(sub_read16(0xFF8000), 0x0001u);  // LED off, peripheral reset finished
  EXPECT_EQ(sub_read16(0xFF8002), 0x0001u);  // no write protect, RET set, 2M
  EXPECT_EQ(main_read16(0x70), 0x00FFu);     // level-4 vector until the H-INT word is stored
  EXPECT_EQ(main_read16(0x72), 0xFFFFu);
  EXPECT_EQ(cpu68k_sub.wait_state, 2u);  // held until the main CPU releases it
  EXPECT_EQ(cpu68k_sub.sr_mask, 0x700u);
  EXPECT_EQ(cartram_host_size(), 0u);  // a disc offers no cartridge save RAM
}

TEST_F(MegaCd, MainMapOnDiscBoot) {
  const uint32_t bios_word = main_read16(0x100);
  main_write16(0x100, 0x1234);  // BIOS: read only, also in its mirror at 040000
  EXPECT_EQ(main_read16(0x100), bios_word);
  EXPECT_EQ(main_read16(0x040100), bios_word);

  main_write16(0x020000, 0xAAAA);  // PRG-RAM window, bank 0
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0], 0xAAAA);
  main_write8(0xA12003, 0x40);  // bank 1
  main_write16(0x020000, 0xBBBB);
  main_write16(0x060002, 0xCCCC);  // a mirror keeps bank 0
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x10000], 0xBBBB);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[1], 0xCCCC);

  main_write16(0x200010, 0x5678);  // 2M word RAM, mirrored every 256 KB
  EXPECT_EQ(sub_read16(0x080010), 0x5678u);
  EXPECT_EQ(main_read16(0x3C0010), 0x5678u);
}

TEST_F(MegaCd, SubMapStrayFetchesStayInMemory) {
  // 0E0000-FCFFFF: data reads give the opcode stream, fetches read word RAM.
  mcd_unit.mcd_word_ram[0x20000 / 2] = 0x7005;  // moveq #5,d0 in quarter 2
  mcd_unit.mcd_word_ram[0x20002 / 2] = 0x60FE;  // bra.s *
  sub_program(0x1000, {0x4E71});
  cpu68k_sub.pc = 0x0E0000;
  EXPECT_EQ(sub_read16(0x0F1234), 0x7005u);
  sub68k_advance_to(cpu68k_sub.clock + 20);
  EXPECT_EQ(cpu68k_sub.d[0], 5u);

  // A word at a slot's last byte stays in that slot's memory (PRG-RAM's
  // last slot, before word RAM).
  uint8_t* last_slot = mcd_bytes(mcd_unit.mcd_prg_ram) + 0x70000;
  mcd_bytes(mcd_unit.mcd_word_ram)[0] = 0x99;
  sub_write16(0x07FFFF, 0xABCD);
  EXPECT_EQ(sub_read16(0x07FFFF), 0xABCDu);
  EXPECT_EQ(last_slot[0xFFFF], 0xCD);
  EXPECT_EQ(last_slot[0], 0xAB);
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram)[0], 0x99);
  EXPECT_EQ(sub_read16(0xFEFFFF), 0xFF00u | mcd_unit.mcd_backup_ram[0x1FFF]);

  // FD0000-FFFFFF have no memory: a fetch there reads 0xFFFF (line F) and
  // the exception's vector comes from PRG-RAM.
  sub_vector(11, 0x2000);
  sub_program(0x2000, {0x4E72, 0x2700});  // stop #$2700
  cpu68k_sub.pc = 0xFF0000;
  sub68k_advance_to(cpu68k_sub.clock + 500);
  EXPECT_EQ(cpu68k_sub.pc, 0x2004u);
  EXPECT_EQ(cpu68k_direct_read32<S>(cpu68k_sub.a[7] + 2), 0xFF0000u);
}

TEST_F(MegaCd, SoftResetKeepsMemoryModeAndClearsTheRest) {
  sub_write8(0xFF8003, 0x05);   // 1M, RET 1
  main_write8(0xA12003, 0xC0);  // bank 3 (and DMNA, which 1M sets on a write without it)
  sub_write8(0xFF8033, 0x08);
  const uint8_t mode = uint8_t(sub_read8(0xFF8003));
  mcd_unit.mcd_line_base = 3184 * 10;
  cpu68k_sub.clock = 3184 * 10 + 500;
  sub_write8(0xFF8001, 0x00);  // peripheral reset
  EXPECT_EQ(sub_read8(0xFF8003), mode);
  EXPECT_EQ(mode & 0xC7, 0xC7);
  EXPECT_EQ(cpu68k_sub.map[0x08].on_read8, wram_dot_rd8_b0);  // still 1M
  EXPECT_EQ(sub_read8(0xFF8033), 0u);
  EXPECT_EQ(sub_read16(0xFF8000), 0x0001u);
  EXPECT_EQ(mcd_unit.mcd_line_base, 0u);
  EXPECT_EQ(cpu68k_sub.clock, 3184u * 10 + 500);
}

TEST_F(MegaCd, ConsoleResetKeepsWordRam) {
  // In 2M the image stays: what an earlier split left in the banks does not
  // come back over it.
  main_write16(0x200010, 0x1111);
  sub_write8(0xFF8003, 0x05);  // 1M: the banks take the image
  sub_write8(0xFF8003, 0x01);  // 2M again
  main_write16(0x200010, 0x2222);
  retro_reset();
  EXPECT_EQ(main_read16(0x200010), 0x2222u);
  EXPECT_EQ(sub_read16(0x080010), 0x2222u);

  // In 1M the banks are merged back into the 2M image.
  sub_write8(0xFF8003, 0x05);      // RET 1: the main CPU has bank 1
  main_write16(0x200008, 0x3333);  // bank 1 word 4 = 2M word 9
  retro_reset();
  EXPECT_EQ(sub_read8(0xFF8003), 0x01u);
  EXPECT_EQ(main_read16(0x200012), 0x3333u);
  EXPECT_EQ(main_read16(0x200010), 0x2222u);
}

// Register accesses from both sides, in order; reads check their value.
struct reg_op {
  char side;  // 'm' main, 's' sub
  char kind;  // 'b' / 'w' write, 'B' / 'W' read and compare
  uint32_t address;
  uint32_t value;
};
struct reg_case {
  const char* name;
  std::vector<reg_op> ops;
};

void run_ops(const reg_case& c) {
  for (const reg_op& op : c.ops) {
    const bool main = op.side == 'm';
    switch (op.kind) {
      case 'b': main ? main_write8(op.address, op.value) : sub_write8(op.address, op.value); break;
      case 'w': main ? main_write16(op.address, op.value) : sub_write16(op.address, op.value); break;
      case 'B':
        EXPECT_EQ(main ? main_read8(op.address) : sub_read8(op.address), op.value)
            << c.name << ": " << op.side << " byte " << std::hex << op.address;
        break;
      default:
        EXPECT_EQ(main ? main_read16(op.address) : sub_read16(op.address), op.value)
            << c.name << ": " << op.side << " word " << std::hex << op.address;
        break;
    }
  }
}

TEST_F(MegaCd, GateArrayRegisters) {
  const std::vector<reg_case> cases = {
      {"sub flag byte from either address; the main flags stay the main CPU's",
       {{'s', 'b', 0xFF800E, 0x5A},
        {'s', 'B', 0xFF800F, 0x5A},
        {'m', 'B', 0xA1200E, 0x00},
        {'m', 'B', 0xA1200F, 0x5A},
        {'m', 'w', 0xA1200E, 0x1234},
        {'s', 'B', 0xFF800E, 0x34}}},
      {"a word write of FF8002 sets the mode, not the write protect",
       {{'s', 'b', 0xFF8002, 0x10},
        {'s', 'w', 0xFF8002, 0xAA04},
        {'s', 'B', 0xFF8002, 0x10},
        {'s', 'B', 0xFF8003, 0x04}}},
      {"mask bit 2 shows in the main side's register 0 bit 7",
       {{'s', 'b', 0xFF8033, 0x04},
        {'m', 'B', 0xA12000, 0x80},
        {'s', 'b', 0xFF8033, 0x00},
        {'m', 'B', 0xA12000, 0x00}}},
      {"2M: the main CPU gives word RAM, the sub CPU's RET 0 keeps it, RET 1 returns it",
       {{'m', 'b', 0xA12003, 0x02},
        {'s', 'B', 0xFF8003, 0x02},
        {'s', 'b', 0xFF8003, 0x00},
        {'s', 'B', 0xFF8003, 0x02},
        {'s', 'b', 0xFF8003, 0x01},
        {'s', 'B', 0xFF8003, 0x01}}},
      {"1M to 2M with RET 0 and no request pending: RET becomes 1",
       {{'s', 'b', 0xFF8003, 0x04},
        {'s', 'B', 0xFF8003, 0x04},
        {'s', 'b', 0xFF8003, 0x00},
        {'s', 'B', 0xFF8003, 0x01}}},
      {"1M to 2M with RET 0 while the main CPU asks: word RAM stays with the sub CPU",
       {{'s', 'b', 0xFF8003, 0x04},
        {'m', 'b', 0xA12003, 0x02},
        {'s', 'b', 0xFF8003, 0x00},
        {'s', 'B', 0xFF8003, 0x02}}},
      {"priority mode bits change without a swap", {{'s', 'b', 0xFF8003, 0x19}, {'s', 'B', 0xFF8003, 0x19}}},
      {"the LED byte lives in register 6; a word write there goes to the CDC",
       {{'s', 'b', 0xFF8006, 0x33},
        {'s', 'B', 0xFF8000, 0x33},
        {'s', 'w', 0xFF8006, 0x4444},
        {'s', 'B', 0xFF8000, 0x33},
        {'s', 'b', 0xFF8000, 0x55},
        {'s', 'W', 0xFF8000, 0x5501}}},
      {"a drive command word write clears the command nibbles",
       {{'s', 'w', 0xFF804A, 0x1234}, {'s', 'W', 0xFF804A, 0x0000}}},
      {"command words from the main side, status words from the sub side, mirrored",
       {{'m', 'w', 0xA12010, 0xC0DE},
        {'s', 'W', 0xFF8010, 0xC0DE},
        {'s', 'W', 0xFF8210, 0xC0DE},
        {'s', 'w', 0xFF8222, 0xF00D},
        {'m', 'W', 0xA12022, 0xF00D},
        {'m', 'w', 0xA12022, 0},
        {'m', 'W', 0xA12022, 0xF00D},
        {'m', 'B', 0xA12030, 0x4E}}},  // open bus: the word at the main pc
      {"font data: the bits of 4E select the colours of 4D",
       {{'s', 'b', 0xFF804D, 0x52},
        {'s', 'w', 0xFF804E, 0xA50F},
        {'s', 'W', 0xFF8050, 0x5252},
        {'s', 'W', 0xFF8052, 0x2525},
        {'s', 'W', 0xFF8054, 0x2222},
        {'s', 'W', 0xFF8051, 0x5252},  // a word has no address bit 0
        {'s', 'B', 0xFF8056, 0x55},
        {'s', 'B', 0xFF8057, 0x00}}},
      {"the H-INT vector word through A12006",
       {{'m', 'w', 0xA12006, 0xBEEF}, {'m', 'W', 0xA12006, 0xBEEF}, {'m', 'W', 0x000072, 0xBEEF}}},
  };
  for (const reg_case& c : cases) {
    SetUp();
    cpu68k_main.pc = 0x200;  // open bus reads the BIOS's word there
    const uint32_t pc_word = main_read16(0x200);
    for (reg_op op : c.ops) {
      if (op.address == 0xA12030) op.value = pc_word >> 8;
      run_ops({c.name, {op}});
    }
  }
}

TEST_F(MegaCd, PcmWindowBackupRamAndOpenBus) {
  sub_program(0x100, {0xABCD});
  EXPECT_EQ(sub_read8(0xFF0000), 0xABu);  // even PCM byte: the opcode stream
  sub_write8(0xFE0001, 0x12);             // backup RAM: odd bytes, repeating every 16 KB
  sub_write16(0xFD4002, 0x3456);
  EXPECT_EQ(mcd_unit.mcd_backup_ram[0], 0x12);
  EXPECT_EQ(mcd_unit.mcd_backup_ram[1], 0x56);
  EXPECT_EQ(sub_read8(0xFD0001), 0x12u);
  EXPECT_EQ(sub_read8(0xFD0000), 0xFFu);
  EXPECT_EQ(sub_read16(0xFD0002), 0xFF56u);
}

TEST_F(MegaCd, PrgRamWriteProtectAndDma) {
  sub_write8(0xFF8002, 0x10);  // protect below 0x2000
  sub_write16(0x001FFE, 0x1111);
  sub_write8(0x001FFF, 0x22);
  sub_write16(0x002000, 0x3333);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x1FFE / 2], 0);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x2000 / 2], 0x3333);
  main_write16(0x021000, 0x4444);  // the main CPU's window is not protected
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x1000 / 2], 0x4444);

  // DMA: the test is made once, on the start address.
  for (int i = 0; i < 64; ++i) lc8951.buffer_ram[i] = uint8_t(0x80 + i);
  lc8951.dac = 0;
  mcd_reg16(0x0A) = 0x1FF8 / 8;
  prgram_dma_words(8);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x2000 / 2], 0x3333);
  EXPECT_EQ(mcd_reg16(0x0A), 0x1FF8 / 8 + 2);
  EXPECT_EQ(lc8951.dac, 16);
  mcd_reg16(0x0A) = 0xFFFF;  // from 7FFF8, wrapping to 0 after four words
  prgram_dma_words(8);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0x7FFF8 / 2], 0x9091);  // buffer bytes 16-17 as a 68000 word
  EXPECT_EQ(mcd_unit.mcd_prg_ram[0], 0x9899);
}

TEST_F(MegaCd, SubCpuParksOnItsThirdReadAndTheMainWriteWakesIt) {
  // 1: tst.b $FF800E; beq.s 1b; move.b #1,$FF800F; bra.s *
  sub_program(0x1000, {0x4A39, 0x00FF, 0x800E, 0x67F8, 0x13FC, 0x0001, 0x00FF, 0x800F, 0x60FE});
  cpu68k_sub.clock = 0;
  sub68k_advance_to(3184);
  EXPECT_EQ(cpu68k_sub.wait_state, 0x4000u);
  EXPECT_EQ(cpu68k_sub.clock, 3184u + 16 * 4);  // the slice's end, then the reading TST.B's cost
  EXPECT_EQ(cpu68k_sub.pc, 0x1006u);            // after the reading instruction, which completed

  cpu68k_main.clock = 1000;
  main_write8(0xA1200E, 0x01);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.clock, 1000u * 3184 / 3420);
  sub68k_advance_to(3184);
  EXPECT_EQ(sub_read8(0xFF800F), 0x01u);

  // A DBcc loop clears the watch each turn and is never parked.
  // 1: tst.b $FF800E; dbne d1,1b; bra.s *
  sub_write8(0xFF800F, 0);
  main_write8(0xA1200E, 0x00);
  sub_program(0x1100, {0x4A39, 0x00FF, 0x800E, 0x56C9, 0xFFF8, 0x60FE});
  cpu68k_sub.d[1] = 0xFFFF;
  cpu68k_sub.clock = 0;
  sub68k_advance_to(3184);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_GE(cpu68k_sub.clock, 3184u);
}

TEST_F(MegaCd, MainCpuParksOnItsFlagReadAndTheSubWriteWakesIt) {
  // 1: tst.b $A1200F; beq.s 1b; bra.s *
  main_program(0x100, {0x4A39, 0x00A1, 0x200F, 0x67F8, 0x60FE});
  cpu68k_main.clock = 0;
  cpu68k_advance_to(3420);
  EXPECT_EQ(cpu68k_main.wait_state, 0x8000u);
  EXPECT_EQ(cpu68k_main.clock, 3420u + 16 * 7);

  cpu68k_sub.clock = 2000;
  sub_write8(0xFF800F, 0x01);
  EXPECT_EQ(cpu68k_main.wait_state, 0u);
  EXPECT_EQ(cpu68k_main.clock, 2000u * 3420 / 3184);
  cpu68k_advance_to(3420 * 2);
  EXPECT_EQ(cpu68k_main.pc, 0xFF0108u);  // out of the loop, at bra.s *
}

// The third read within the window parks; a loop whose reads come further
// apart than the window (392 sclk, 840 mclk) never does. Each loop counts its
// turns in d0 and spends 2 cycles per bit of d2 in a MULU.
TEST_F(MegaCd, PollDetectionParksOnTheThirdReadWithinTheWindow) {
  const struct {
    bool main;
    uint16_t d2;
    bool parks;
  } cases[] = {
      {false, 0x7FFF, true},   // 98 cycles a turn: 392 sclk apart
      {false, 0xFFFF, false},  // 100 cycles: 400 sclk
      {true, 0x007F, true},    // 120 cycles: 840 mclk
      {true, 0x00FF, false},   // 122 cycles: 854 mclk
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.main) {
      // 1: addq.w #1,d0; mulu.w d2,d3; mulu.w d4,d3; tst.b $A1200F; beq.s 1b; bra.s *
      main_program(0x100, {0x5240, 0xC6C2, 0xC6C4, 0x4A39, 0x00A1, 0x200F, 0x67F2, 0x60FE});
      cpu68k_main.d[0] = 0;
      cpu68k_main.d[2] = c.d2;
      cpu68k_main.d[4] = 0;
      cpu68k_main.clock = 0;
      cpu68k_advance_to(3420);
    } else {
      // 1: addq.w #1,d0; mulu.w d2,d3; tst.b $FF800E; beq.s 1b; bra.s *
      sub_program(0x1000, {0x5240, 0xC6C2, 0x4A39, 0x00FF, 0x800E, 0x67F4, 0x60FE});
      cpu68k_sub.d[0] = 0;
      cpu68k_sub.d[2] = c.d2;
      cpu68k_sub.clock = 0;
      sub68k_advance_to(3184);
    }
    const cpu68k_state& cpu = c.main ? cpu68k_main : cpu68k_sub;
    const uint32_t mask = c.main ? 0x8000 : 0x4000;
    if (c.parks) {
      EXPECT_EQ(cpu.wait_state, mask) << c.main << " " << c.d2;
      EXPECT_EQ(cpu.d[0], 3u) << c.main << " " << c.d2;
    } else {
      EXPECT_EQ(cpu.wait_state, 0u) << c.main << " " << c.d2;
      EXPECT_GT(cpu.d[0], 3u) << c.main << " " << c.d2;
    }
  }
}

// Each watched register parks its reader until the other side writes that
// register; a write of a neighbouring register leaves it parked.
TEST_F(MegaCd, WatchMasksPairEachRegisterWithItsWriter) {
  const struct {
    char reader;  // side that polls: 's' or 'm'
    char read_kind;
    uint32_t read_at;
    char write_kind;  // written by the other side
    uint32_t write_at;
    bool wakes;
  } cases[] = {
      {'s', 'B', 0xFF800E, 'b', 0xA1200E, true}, {'s', 'B', 0xFF800E, 'b', 0xA1200F, true},
      {'s', 'B', 0xFF8003, 'w', 0xA12002, true}, {'s', 'W', 0xFF8002, 'b', 0xA12003, true},
      {'s', 'B', 0xFF8011, 'b', 0xA12011, true}, {'s', 'B', 0xFF8011, 'b', 0xA12010, false},
      {'s', 'W', 0xFF8012, 'b', 0xA12013, true}, {'s', 'W', 0xFF8012, 'w', 0xA12014, false},
      {'m', 'B', 0xA1200F, 'b', 0xFF800E, true}, {'m', 'B', 0xA12003, 'b', 0xFF8003, true},
      {'m', 'B', 0xA12021, 'b', 0xFF8021, true}, {'m', 'B', 0xA12021, 'b', 0xFF8020, false},
      {'m', 'W', 0xA12022, 'w', 0xFF8022, true}, {'m', 'W', 0xA12022, 'b', 0xFF8025, false},
  };
  for (const auto& c : cases) {
    SetUp();
    const bool main = c.reader == 'm';
    cpu68k_state& reader = main ? cpu68k_main : cpu68k_sub;
    reader.wait_state = 0;
    reader.pc = main ? 0xFF0100 : 0x1000;
    reader.clock = 100;
    for (int i = 0; i < 3; ++i) {
      if (main) c.read_kind == 'B' ? main_read8(c.read_at) : main_read16(c.read_at);
      else c.read_kind == 'B' ? sub_read8(c.read_at) : sub_read16(c.read_at);
    }
    const uint32_t mask = reader.wait_state;
    ASSERT_NE(mask, 0u) << std::hex << c.read_at;
    const uint32_t value = c.write_at == 0xFF8003 || c.write_at == 0xA12003 ? 0x01 : 0x5A;
    if (main) c.write_kind == 'b' ? sub_write8(c.write_at, value) : sub_write16(c.write_at, value);
    else c.write_kind == 'b' ? main_write8(c.write_at, value) : main_write16(c.write_at, value);
    EXPECT_EQ(reader.wait_state, c.wakes ? 0u : mask) << std::hex << c.read_at << " " << c.write_at;
  }

  // A sub CPU that the main CPU holds while it is parked stays held when woken.
  SetUp();
  cpu68k_sub.wait_state = 0;
  for (int i = 0; i < 3; ++i) sub_read8(0xFF800E);
  main_write8(0xA12001, 0x00);  // reset held
  main_write8(0xA1200E, 0x01);
  EXPECT_EQ(cpu68k_sub.wait_state, 2u);
}

// Accesses to a register the other CPU writes or polls first run that CPU up
// to the accessing CPU's time (its program ran from clock 0; the access is at
// 2000 on the other side's clock). Reads that do not sync see the old value.
TEST_F(MegaCd, CrossCpuAccessesRunTheOtherCpuFirst) {
  const std::vector<uint16_t> main_writes_command = {0x33FC, 0x1234, 0x00A1, 0x2010, 0x60FE};  // move.w #$1234,$A12010
  const std::vector<uint16_t> sub_writes_flags = {0x13FC, 0x005A, 0x00FF, 0x800F, 0x60FE};     // move.b #$5A,$FF800F
  const std::vector<uint16_t> sub_writes_status = {0x33FC, 0xBEEF, 0x00FF, 0x8020, 0x60FE};    // move.w #$BEEF,$FF8020
  const std::vector<uint16_t> idle = {0x60FE};
  const struct {
    char runner;  // the CPU whose program runs
    const std::vector<uint16_t>& program;
    char kind;  // the other side's access: 'B' / 'W' read and compare, 'b' / 'w' write
    uint32_t address;
    uint32_t value;
  } cases[] = {
      {'m', main_writes_command, 'W', 0xFF8010, 0x1234},  // sub word read of a command word
      {'m', main_writes_command, 'B', 0xFF8010, 0x00},    // its byte read does not sync
      {'s', sub_writes_flags, 'B', 0xA1200F, 0x5A},       // main byte read of the sub flags
      {'s', sub_writes_flags, 'W', 0xA1200E, 0x0000},     // their word read does not
      {'s', sub_writes_status, 'W', 0xA12020, 0xBEEF},    // main word read of a status word
      {'s', sub_writes_status, 'B', 0xA12020, 0x00},      // its byte read does not
      {'m', idle, 'b', 0xFF8020, 0x01},                   // sub writes the main CPU may poll
      {'m', idle, 'b', 0xFF800F, 0x01},
      {'m', idle, 'b', 0xFF8003, 0x01},
      {'s', idle, 'b', 0xA12010, 0x01},  // main writes the sub CPU may poll
      {'s', idle, 'b', 0xA1200E, 0x01},
      {'s', idle, 'b', 0xA12003, 0x00},
  };
  for (const auto& c : cases) {
    SetUp();
    const bool sub_runs = c.runner == 's';
    if (sub_runs) {
      sub_program(0x1000, std::initializer_list<uint16_t>{});
      for (size_t i = 0; i < c.program.size(); ++i) mcd_unit.mcd_prg_ram[0x800 + i] = c.program[i];
      cpu68k_sub.clock = 0;
      cpu68k_main.clock = 2000;
    } else {
      main_program(0x100, {});
      for (size_t i = 0; i < c.program.size(); ++i) std::memcpy(system_ram + 0x100 + 2 * i, &c.program[i], 2);
      cpu68k_main.clock = 0;
      cpu68k_sub.clock = 2000;
    }
    const bool main_access = (c.address >> 16) == 0xA1;
    switch (c.kind) {
      case 'B':
        EXPECT_EQ(main_access ? main_read8(c.address) : sub_read8(c.address), c.value) << std::hex << c.address;
        break;
      case 'W':
        EXPECT_EQ(main_access ? main_read16(c.address) : sub_read16(c.address), c.value) << std::hex << c.address;
        break;
      default: {
        main_access ? main_write8(c.address, c.value) : sub_write8(c.address, c.value);
        const uint32_t t = sub_runs ? 2000u * 3184 / 3420 : 2000u * 3420 / 3184;
        const uint32_t clock = sub_runs ? cpu68k_sub.clock : cpu68k_main.clock;
        EXPECT_GE(clock, t) << std::hex << c.address;
        EXPECT_LT(clock, t + 100) << std::hex << c.address;
      }
    }
  }
}

TEST_F(MegaCd, MainResetAndInterruptRequests) {
  sub_vector(0, 0x7F000);
  sub_vector(1, 0x1234);
  const uint32_t clock = cpu68k_sub.clock;
  main_write8(0xA12001, 0x00);  // reset held
  EXPECT_EQ(cpu68k_sub.wait_state, 2u);
  main_write8(0xA12001, 0x03);  // reset released, bus still requested: restarted, held
  EXPECT_EQ(cpu68k_sub.pc, 0x1234u);
  EXPECT_EQ(cpu68k_sub.clock, clock + 160);
  EXPECT_EQ(cpu68k_sub.wait_state, 2u);
  main_write8(0xA12001, 0x01);  // bus released: runs, no second restart
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.clock, clock + 160);

  main_write8(0xA12000, 0x01);  // level 2 masked by the sub CPU: nothing
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0);
  sub_write8(0xFF8033, 0x04);
  cpu68k_sub.wait_state = 2;  // held, so the request runs nothing
  main_write16(0xA12000, 0x0103);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x04);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x200u);
  EXPECT_EQ(main_read8(0xA12000), 0x81u);  // IFL2 set, level 2 enabled
}

TEST_F(MegaCd, MainMemoryModeWrites) {
  // 2M: DMNA gives word RAM; the word form also writes the write-protect byte.
  main_write16(0xA12002, 0x2042);
  EXPECT_EQ(sub_read8(0xFF8002), 0x20u);
  EXPECT_EQ(sub_read8(0xFF8003), 0x42u);  // bank 1, RET 0, DMNA 1
  EXPECT_EQ(mcd_unit.mcd_dmna_pending, 1);
  EXPECT_EQ(cpu68k_main.map[2].host_mem, mcd_bytes(mcd_unit.mcd_prg_ram) + 0x20000);
  // 1M: DMNA only asks; a write without it sets DMNA.
  sub_write8(0xFF8003, 0x05);
  EXPECT_EQ(mcd_unit.mcd_dmna_pending, 0);
  main_write8(0xA12003, 0x02);
  EXPECT_EQ(mcd_unit.mcd_dmna_pending, 1);
  EXPECT_EQ(sub_read8(0xFF8003), 0x05u);
  main_write8(0xA12003, 0x00);
  EXPECT_EQ(sub_read8(0xFF8003), 0x07u);
}

TEST_F(MegaCd, WordRamViews) {
  sub_write8(0xFF8003, 0x05);  // 1M, RET 1: main bank 1, sub bank 0
  // Dot image, priority mode 0.
  sub_write8(0x080003, 0x07);
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[1 ^ 1], 0x07);
  mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[1 ^ 1] = 0x30;
  sub_write8(0x080003, 0x07);
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[1 ^ 1], 0x37);
  sub_write16(0x080004, 0x0A05);
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[2 ^ 1], 0xA5);
  EXPECT_EQ(sub_read16(0x080004), 0x0A05u);
  EXPECT_EQ(sub_read8(0x080005), 0x05u);
  EXPECT_EQ(sub_read16(0x0C0000), 0x0037u);  // the same bank linearly
  EXPECT_EQ(sub_read16(0x0C0002), 0xA500u);

  // Priority modes through the dot image: old byte 0x30.
  const struct {
    uint8_t mode, new_byte, stored;
  } prio[] = {{0, 0x45, 0x45}, {1, 0x45, 0x35}, {2, 0x05, 0x35}, {3, 0x45, 0x30}};
  for (const auto& p : prio) {
    sub_write8(0xFF8003, uint8_t(0x05 | p.mode << 3));
    mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[0x10 ^ 1] = 0x30;
    sub_write16(0x080020, uint32_t(p.new_byte >> 4) << 8 | (p.new_byte & 0xF));
    EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram_banks[0])[0x10 ^ 1], p.stored) << int(p.mode);
  }
  sub_write8(0xFF8003, 0x05);

  // Cell image: view offset -> bank offset.
  const struct {
    uint32_t view, bank;
  } cells[] = {{0, 0},
               {4, 256},
               {8, 512},
               {0x400, 4},
               {0x10000, 0x10000},
               {0x10200, 0x10004},
               {0x18000, 0x18000},
               {0x18100, 0x18004},
               {0x1C000, 0x1C000},
               {0x1C080, 0x1C004},
               {0x1E000, 0x1E000},
               {0x1E080, 0x1E004}};
  for (const auto& c : cells) {
    main_write16(0x220000 + c.view, 0x1000 + c.view / 4);
    EXPECT_EQ(mcd_unit.mcd_word_ram_banks[1][c.bank / 2], 0x1000 + c.view / 4) << std::hex << c.view;
    EXPECT_EQ(main_read16(0x200000 + c.bank), 0x1000 + c.view / 4);
  }
  main_write8(0x220403, 0x99);  // byte 3 of view group 0x100: bank offset 7
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_word_ram_banks[1])[7 ^ 1], 0x99);
  EXPECT_EQ(z80_window_map[0x22].on_write8, wram_cell_wr8_b1);

  // The swap exchanges the banks between the CPUs, views included.
  sub_write8(0xFF8003, 0x04);
  EXPECT_EQ(main_read16(0x200002), 0xA500u);
  EXPECT_EQ(sub_read16(0x0C0100), 0x1001u);
  EXPECT_EQ(cpu68k_sub.map[0x09].on_write16, wram_dot_wr16_b1);
}

TEST_F(MegaCd, WordRamDma) {
  for (int i = 0; i < 1024; ++i) lc8951.buffer_ram[i] = uint8_t(i * 7);
  auto buffer_word = [](uint32_t at) { return uint16_t(lc8951.buffer_ram[at] << 8 | lc8951.buffer_ram[at + 1]); };
  lc8951.dac = 0;
  mcd_reg16(0x0A) = 0x3FFF;  // bank offset 1FFF8: the fifth word wraps to 0
  wram_dma_bank0(256);
  EXPECT_EQ(mcd_unit.mcd_word_ram_banks[0][0x1FFF8 / 2], buffer_word(0));
  EXPECT_EQ(mcd_unit.mcd_word_ram_banks[0][0], buffer_word(8));
  EXPECT_EQ(mcd_reg16(0x0A), 0x3FFF + 64);
  EXPECT_EQ(lc8951.dac, 512);
  mcd_reg16(0x0A) = 0x0010;
  wram_dma_whole(4);
  EXPECT_EQ(mcd_unit.mcd_word_ram[0x80 / 2], buffer_word(512));
  wram_dma_bank1(2);
  EXPECT_EQ(mcd_unit.mcd_word_ram_banks[1][0x88 / 2], buffer_word(520));
}

TEST_F(MegaCd, RamCartridge) {
  EXPECT_EQ(main_read8(0x400001), 6u);
  EXPECT_EQ(main_read8(0x400000), 0xFFu);
  EXPECT_EQ(main_read16(0x400000), 0xFF06u);
  main_write8(0x600001, 0x11);
  main_write8(0x600003, 0x22);
  main_write8(0x600004, 0x33);  // even: ignored
  main_write16(0x600004, 0xAB44);
  EXPECT_EQ(cart16.rom_image[0], 0x11);
  EXPECT_EQ(cart16.rom_image[1], 0x22);
  EXPECT_EQ(cart16.rom_image[2], 0x44);
  EXPECT_EQ(main_read16(0x600002), 0xFF22u);

  main_write8(0x700001, 0x00);  // writes disabled, also through the Z80 window
  EXPECT_EQ(main_read16(0x700000), 0xFF00u);
  main_write8(0x600001, 0x55);
  z80_window_map[0x60].on_write8(0x600001, 0x66);
  EXPECT_EQ(cart16.rom_image[0], 0x11);
  main_write8(0x700001, 0x03);
  EXPECT_EQ(main_read8(0x700001), 3u);
  main_write8(0x600001, 0x77);
  EXPECT_EQ(main_read8(0x600001), 0x77u);
  EXPECT_EQ(z80_window_map[0x40].on_read8(0x400001), 6u);
}

// The Mega CD block of a disc-boot state is 871,564 bytes; read into a machine reset
// just before, it brings back the main CPU's H-INT vector word, a level-3 request not
// yet taken and a sub CPU held by the main CPU's bus request, which takes the request
// at its first run once released, on the stack it had.
TEST_F(MegaCd, SaveStateBlockKeepsTheVectorAPendingLevelAndTheHold) {
  main_write8(0xA12001, 0x03);  // out of reset, bus requested: held
  sub_program(0x1000, {0x60FE}, 0x2000);
  cpu68k_sub.wait_state = 2;
  sub_vector(27, 0x2000);  // level 3 autovector
  mcd_unit.mcd_prg_ram[0x1000] = 0x60FE;
  sub_write8(0xFF8033, 0x08);
  mcd_unit.mcd_irq_pending_bits |= 0x08;
  mcd_irq_update();
  main_write16(0xA12006, 0x1234);
  std::vector<uint8_t> block(MCD_SNAPSHOT_SIZE + 68);
  ASSERT_EQ(mcd_snapshot_write(block.data()), MCD_SNAPSHOT_SIZE);
  EXPECT_EQ(MCD_SNAPSHOT_SIZE, 871564u);

  machine_restart();
  cpu68k_main.wait_state = 2;
  EXPECT_NE(main_read16(0xA12006), 0x1234u);
  ASSERT_EQ(mcd_snapshot_read(block.data()), MCD_SNAPSHOT_SIZE);
  EXPECT_EQ(main_read16(0xA12006), 0x1234u);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x08);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x300u);
  EXPECT_EQ(cpu68k_sub.wait_state, 2u);
  mcd_unit.mcd_line_base = 0;
  cpu68k_sub.clock = 0;
  cpu68k_main.clock = 0;
  mcd_run_line(3420);
  EXPECT_EQ(cpu68k_sub.pc, 0x1000u) << "a held sub CPU ran";
  main_write8(0xA12001, 0x01);  // released
  mcd_run_line(2 * 3420);
  EXPECT_EQ(cpu68k_sub.pc, 0x2000u);
  EXPECT_EQ(cpu68k_sub.a[7], 0x7F000u - 6);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0);
}

class MegaCdCartridgeBoot : public core_session::HostOptions {};

// A cartridge that boots the Mega CD: the cartridge at 000000, the Mega CD's
// areas from 400000, the BIOS read from the game's directory.
TEST_F(MegaCdCartridgeBoot, AreasMoveTo400000) {
  std::vector<char> rom(0x20000, 0);
  const char* header =
      "SEGA MEGA DRIVE (C)QUEN 2026.DECWONDER LIBRARY                                 "
      "WONDER LIBRARY                                  GM 00000000-00";
  std::memcpy(&rom[0x100], header, std::strlen(header));
  std::memcpy(&rom[0x1F0], "U", 1);
  rom[0x1000] = 0x12;  // a cartridge word at 001000
  rom[0x1001] = 0x34;
  const std::string dir = cs::scratch_dir();
  cs::write_shared_file(dir + "/wonder.bin", rom);
  std::vector<char> bios;
  if (FILE* f = std::fopen(bios_program("mcd_bios").c_str(), "rb")) {
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) bios.insert(bios.end(), b, b + n);
    std::fclose(f);
  }
  cs::write_shared_file(dir + "/bios_CD_U.bin", bios);

  // No lock-on cartridge is fitted on the Mega CD: its image would land on the unit.
  cs::options["lock_on"] = "game genie";
  boot_rom_state = 0;  // read the BIOS file, whatever an earlier test left held
  const bool loaded = cs::load(dir + "/wonder.bin");
  cs::options.erase("lock_on");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(machine_model, MODEL_MCD);
  ASSERT_EQ(mcd_unit.mcd_boot_slot, MCD_BOOT_CART);
  EXPECT_EQ(main_read16(0x001000), 0x1234u);
  EXPECT_EQ(main_read16(0x400100), uint32_t(uint8_t(bios[0x100]) << 8 | uint8_t(bios[0x101])));
  EXPECT_EQ(boot_rom_state & BOOT_ROM_MCD, BOOT_ROM_MCD);
  EXPECT_EQ(main_read16(0x400070), 0x00FFu);
  main_write16(0x420010, 0x5555);
  EXPECT_EQ(mcd_unit.mcd_prg_ram[8], 0x5555);
  main_write16(0x600010, 0x6666);
  EXPECT_EQ(sub_read16(0x080010), 0x6666u);
  main_write16(0xA12006, 0x7777);  // the H-INT word lands in the BIOS at 400072
  EXPECT_EQ(main_read16(0x400072), 0x7777u);
  sub_write8(0xFF8003, 0x05);
  EXPECT_EQ(cpu68k_main.map[0x62].on_read16, wram_cell_rd16_b1);
}

}  // namespace
}  // namespace mcd_test
