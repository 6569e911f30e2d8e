#include <cstring>

#include "console/frame_loop.h"
#include "console/md_bus_fixture.h"

using namespace md_bus;

namespace {

// ld hl,0x1000 (10 T); loop: inc (hl) (11 T); jr loop (12 T).
constexpr uint8_t COUNTER_LOOP[] = {0x21, 0x00, 0x10, 0x34, 0x18, 0xFD};
constexpr uint32_t T = Z80_MCLK_PER_TSTATE;

class Z80Bus : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    load(0x20000);
    std::memcpy(z80_ram, COUNTER_LOOP, sizeof COUNTER_LOOP);
  }
  // The 68000 writes the two lines as games do: word writes, bit 8.
  void write_line(uint32_t address, uint32_t time, bool one) {
    cpu68k_main.clock = time;
    wr16(address, one ? 0x100 : 0);
  }
  void busreq(uint32_t time, bool one) { write_line(0xA11100, time, one); }
  void reset_line(uint32_t time, bool one) { write_line(0xA11200, time, one); }
  uint32_t grant_bit() { return rd8(0xA11100) & 1; }
  uint8_t counter() const { return z80_ram[0x1000]; }
};

// The Z80 starts at the time of the write that lets it run and is stopped at
// the time of the write that stops it, its last instruction's overshoot kept.
TEST_F(Z80Bus, RunsExactlyBetweenReleaseAndRequest) {
  reset_line(1000, true);
  EXPECT_EQ(z80_bus_state, 1);
  EXPECT_EQ(z80_unit.clock, 1000u);
  EXPECT_EQ(counter(), 0);  // nothing runs until someone asks for time

  // 1000 + 10 T + 10 loops of 23 T = 4600; the next inc (hl) ends at 4765.
  busreq(4700, true);
  EXPECT_EQ(z80_bus_state, 3);
  EXPECT_EQ(z80_unit.clock, 4600u + 11 * T);
  EXPECT_EQ(counter(), 11);
  EXPECT_EQ(grant_bit(), 0u);
  EXPECT_EQ(rd8(0xA01000), 11u);  // the 68000 now sees Z80 RAM

  // While the bus is held the frame loop only moves the Z80's clock.
  frame_z80_to(7000);
  EXPECT_EQ(counter(), 11);

  // Releasing the bus restarts it at the release time, not where it stopped.
  busreq(8000, false);
  EXPECT_EQ(z80_bus_state, 1);
  EXPECT_EQ(z80_unit.clock, 8000u);
  EXPECT_EQ(rd8(0xA01000), PC_WORD >> 8);  // area closed: open bus
  frame_z80_to(8000 + 23 * T);             // jr, then one more inc (hl)
  EXPECT_EQ(counter(), 12);
  EXPECT_EQ(z80_unit.clock, 8000u + 23 * T);

  // Asserting reset runs it up to the write first, then holds it.
  reset_line(8000 + 23 * T + 12 * T + 1, false);
  EXPECT_EQ(counter(), 13);
  EXPECT_EQ(z80_bus_state, 0);
  frame_z80_to(20000);
  EXPECT_EQ(counter(), 13);
  EXPECT_EQ(z80_unit.clock, 20000u);
}

TEST_F(Z80Bus, RequestWhileInResetOpensTheAreaOnlyAtRelease) {
  busreq(1000, true);
  EXPECT_EQ(z80_bus_state, 2);
  EXPECT_EQ(grant_bit(), 1u);
  EXPECT_EQ(rd8(0xA01000), PC_WORD >> 8);
  wr8(0xA01000, 0x77);
  EXPECT_EQ(counter(), 0);

  reset_line(2000, true);
  EXPECT_EQ(z80_bus_state, 3);
  EXPECT_EQ(grant_bit(), 0u);
  EXPECT_EQ(z80_unit.clock, 500u);  // not run, and its clock left alone
  EXPECT_EQ(counter(), 0);
  wr8(0xA01000, 0x77);
  EXPECT_EQ(counter(), 0x77);

  // Reset asserted with the bus held: the area closes, the request stays.
  reset_line(3000, false);
  EXPECT_EQ(z80_bus_state, 2);
  EXPECT_EQ(rd8(0xA01000), PC_WORD >> 8);
  EXPECT_FALSE(halted());
}

TEST_F(Z80Bus, ReleaseResetsTheControlRegistersOnce) {
  z80_unit.pc = 0x1234;
  z80_unit.sp = 0x5678;
  z80_unit.hl = 0x9ABC;
  z80_unit.im = 2;
  z80_unit.i = 0x40;
  z80_unit.r = 0x33;
  z80_unit.r_bit7 = 0x80;
  z80_unit.iff1 = z80_unit.iff2 = 1;
  z80_unit.in_halt = 1;
  reset_line(1000, true);
  EXPECT_EQ(z80_unit.pc, 0u);
  EXPECT_EQ(z80_unit.im, 0);
  EXPECT_EQ(z80_unit.i, 0);
  EXPECT_EQ(z80_unit.r, 0);
  EXPECT_EQ(z80_unit.r_bit7, 0);
  EXPECT_EQ(z80_unit.iff1 | z80_unit.iff2 | z80_unit.in_halt, 0);
  EXPECT_EQ(z80_unit.sp, 0x5678u);
  EXPECT_EQ(z80_unit.hl, 0x9ABCu);
  z80_unit.pc = 0x0003;
  reset_line(1100, true);  // already running: nothing happens
  EXPECT_EQ(z80_unit.pc, 0x0003u);
  EXPECT_EQ(z80_unit.clock, 1000u);
}

// Byte writes take data bit 0 at even addresses only; the Z80 can drive the
// lines too, through its window, at its own time.
TEST_F(Z80Bus, ByteWritesAndTheZ80Side) {
  cpu68k_main.clock = 1000;
  wr8(0xA11201, 1);
  EXPECT_EQ(z80_bus_state, 0);
  wr8(0xA11200, 1);
  EXPECT_EQ(z80_bus_state, 1);
  wr8(0xA11101, 1);
  EXPECT_EQ(z80_bus_state, 1);

  z80_unit.clock = 1234;
  z80_bank_reg = 0xA10000;
  z80md_mem_write(0x9100, 1);  // A11100
  EXPECT_EQ(z80_bus_state, 3);
  EXPECT_EQ(z80_unit.clock, Z80_CLOCK_LOCKUP);  // its run ends with the write
  z80_unit.clock = 1234;
  z80md_mem_write(0x9100, 0);
  EXPECT_EQ(z80_bus_state, 1);
  EXPECT_EQ(z80_unit.clock, 1234u);
  EXPECT_EQ(z80md_mem_read(0x9100), 0xFFu);
}

// A Z80 that reaches an undecoded area locks up (held as in reset, its clock
// at the top of the unsigned range) unless "System lockups" is enabled.
TEST_F(Z80Bus, UndecodedAreasLockTheZ80Up) {
  struct Case {
    uint32_t bank;
    uint32_t address;
    bool write;
  } cases[] = {
      {0xA00000, 0x8000, false},                             // its own area through the window
      {0xA00000, 0x8123, true},  {0x800000, 0x8000, false},  // unmapped 68000 slots
      {0xA10000, 0x8100, false},                             // undecoded I/O blocks
      {0xA18000, 0xFF00, true},  {0xC00000, 0x8010, false},  // PSG read
      {0xC00000, 0x8008, true},                              // HV counter write
      {0xC00000, 0x8020, false},                             // past the port block
      {0x000000, 0x7F20, true},                              // the same through 7F00-7FFF
  };
  for (const bool never_lockup : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.bank << ":" << c.address
                                      << (never_lockup ? " never_lockup" : ""));
      user_settings.never_lockup = never_lockup;
      z80_bus_state = 1;
      z80_unit.clock = 2000;
      z80_bank_reg = c.bank;
      if (c.write) {
        z80md_mem_write(c.address, 0x55);
      } else {
        EXPECT_EQ(z80md_mem_read(c.address), 0xFFu);
      }
      EXPECT_EQ(z80_bus_state, never_lockup ? 1 : 0);
      EXPECT_EQ(z80_unit.clock, never_lockup ? 2000u : Z80_CLOCK_LOCKUP);
      EXPECT_FALSE(halted());
    }
  }
  // Decoded but empty: 0xFF, no lockup.
  user_settings.never_lockup = 0;
  z80_bus_state = 1;
  z80_unit.clock = 2000;
  z80_bank_reg = 0xC00000;
  EXPECT_EQ(z80md_mem_read(0x8018), 0xFFu);
  z80_bank_reg = 0xA10000;
  EXPECT_EQ(z80md_mem_read(0x9000), 0xFFu);
  EXPECT_EQ(z80md_mem_read(0xC400), 0xFFu);
  EXPECT_EQ(z80_bus_state, 1);
}

// A lockup in the middle of a run ends it; the frame loop then treats the Z80
// as held in reset, and the 68000's release restarts it from address 0 at the
// write's time, whatever the clock held.
TEST_F(Z80Bus, LockedUpZ80RestartsOnlyThroughTheResetLine) {
  // Nine bank writes put the window on A00000 (its own area), then it reads there.
  uint8_t prog[64];
  size_t n = 0;
  const uint8_t bits[9] = {0, 0, 0, 0, 0, 0, 1, 0, 1};  // address bits 15 to 23
  for (uint8_t b : bits) {
    prog[n++] = 0x3E;
    prog[n++] = b;
    prog[n++] = 0x32;  // ld (0x6000),a
    prog[n++] = 0x00;
    prog[n++] = 0x60;
  }
  prog[n++] = 0x3A;  // ld a,(0x8000)
  prog[n++] = 0x00;
  prog[n++] = 0x80;
  prog[n++] = 0x32;  // ld (0x1100),a: never reached
  prog[n++] = 0x00;
  prog[n++] = 0x11;
  prog[n++] = 0x18;  // jr $
  prog[n++] = 0xFE;
  std::memcpy(z80_ram, prog, n);
  z80_ram[0x1100] = 0x11;

  reset_line(1000, true);
  frame_z80_to(100000);
  EXPECT_EQ(z80_bank_reg, 0xA00000u);
  EXPECT_EQ(z80_bus_state, 0);
  EXPECT_EQ(z80_ram[0x1100], 0x11);
  EXPECT_EQ(grant_bit(), 1u);
  frame_z80_to(200000);  // held: the clock just follows
  EXPECT_EQ(z80_unit.clock, 200000u);
  EXPECT_EQ(z80_ram[0x1100], 0x11);

  std::memcpy(z80_ram, COUNTER_LOOP, sizeof COUNTER_LOOP);
  z80_unit.clock = Z80_CLOCK_LOCKUP - 3;  // near the lockup value, as frame ends leave it
  reset_line(300000, true);
  EXPECT_EQ(z80_unit.clock, 300000u);
  EXPECT_EQ(z80_unit.pc, 0u);
  frame_z80_to(300000 + 10 * T + 11 * T);
  EXPECT_EQ(counter(), 1);
}

// A Z80 that writes its own control lines through the window stops with that
// write, as it does when the 68000 writes them, and goes on only when the
// 68000 lets it.
TEST_F(Z80Bus, Z80StoppingItselfStopsAtItsWrite) {
  struct line_case {
    const char* what;
    uint8_t low, value;  // the line's address byte at A11x00, and what the Z80 writes
    uint8_t state;       // the bus state it leaves
  } cases[] = {{"bus request", 0x91, 1, 3}, {"reset", 0x92, 0, 0}};
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint8_t prog[64];
    size_t n = 0;
    const uint8_t bits[9] = {0, 1, 0, 0, 0, 0, 1, 0, 1};  // window on A10000
    for (uint8_t b : bits) {
      prog[n++] = 0x3E;  // ld a,b
      prog[n++] = b;
      prog[n++] = 0x32;  // ld (0x6000),a
      prog[n++] = 0x00;
      prog[n++] = 0x60;
    }
    const uint8_t tail[] = {0x3E, c.value, 0x32, 0x00, c.low,  // ld a,v; ld (0x9x00),a
                            0x21, 0x00,    0x11, 0x34,         // ld hl,0x1100; inc (hl)
                            0x18, 0xFE};                       // jr $
    std::memcpy(prog + n, tail, sizeof tail);
    std::memcpy(z80_ram, prog, n + sizeof tail);

    reset_line(1000, true);
    frame_z80_to(100000);
    EXPECT_EQ(z80_bus_state, c.state);
    EXPECT_EQ(z80_ram[0x1100], 0) << "no instruction after the write";
    frame_z80_to(200000);
    EXPECT_EQ(z80_ram[0x1100], 0);
    EXPECT_EQ(z80_unit.clock, 200000u);
    if (c.state == 3) {
      // given its bus back, it goes on from the release time
      busreq(300000, false);
      EXPECT_EQ(z80_unit.clock, 300000u);
      frame_z80_to(300000 + 21 * T);
      EXPECT_EQ(z80_ram[0x1100], 1);
    }
  }
}

TEST_F(Z80Bus, CodeIsAlwaysFetchedFromZ80Ram) {
  // At 0x8000 the window shows work RAM; the code comes from RAM offset 0.
  const uint8_t prog[] = {0x3A, 0x00, 0x80,  // ld a,(0x8000): data does go through the window
                          0x32, 0x00, 0x11,  // ld (0x1100),a
                          0x18, 0xFE};
  std::memcpy(z80_ram, prog, sizeof prog);
  z80_bank_reg = 0xFF0000;
  std::memset(system_ram, 0x00, 0x100);  // nop sled if it were fetched through the window
  z80_unit.pc = 0x8000;
  z80_bus_state = 1;
  z80_unit.clock = 0;
  z80_advance_to(200 * T);
  EXPECT_EQ(z80_ram[0x1100], 0xFF);  // work RAM reads 0xFF from the Z80
  // VDP status through 7F04: bits 2-7 of the high byte read set.
  EXPECT_EQ(z80md_mem_read(0x7F04) & 0xFC, 0xFCu);
}

}  // namespace
