// The SSP1601 on DSP programs of ours, assembled by the table-driven
// assembler, with results read from its registers and through the 68000's
// views of its DRAM.
#include "cartridge/svp/svp.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cartridge/ssp_asm.h"
#include "cartridge/svp_busy.h"
#include "console/md_bus_fixture.h"

using namespace md_bus;

namespace {

// An alias, not a copy: a test that sets a field here changes the state the next slice runs on,
// and assigning a blank record wipes the live DSP.
ssp_record& dsp = ssp_state;

// `before` may be null and is then skipped; `check` is called without a test, so each case must
// supply one.
struct dsp_case {
  const char* name;
  std::vector<std::string> source;
  std::function<void()> before;
  std::function<void()> check;
};

// Fixed seeds give the same sequence on each run, so a failing round can be repeated. The product
// wraps modulo 2^32, and bits 8-23 are returned because the lowest bits of such a generator repeat
// after few steps. Seed 12345 yields 0xDC16 first.
struct lcg {
  uint32_t seed;
  uint16_t next() {
    seed = seed * 1103515245u + 12345u;
    return uint16_t(seed >> 8);
  }
};

class Svp : public Fixture {
 protected:
  // A 2 MB cartridge with the SVP, program memory all zero words (each one
  // does nothing) but the program, reset as the console reset does.
  void boot(const std::vector<std::string>& source) {
    // Run again by hand because one test boots many programs: each starts from a fresh fixture,
    // not from what the last case left.
    SetUp();
    // The name has to be in the header before load(), which decides on it whether the cartridge
    // gets an SVP.
    std::strcpy(game_header.name_overseas, "Virtua Racing");
    load(0x200000);
    ASSERT_NE(svp_attached, nullptr);
    // Clears ROM bytes 0x800-0x1FFFF, which are program words 0x400-0xFFFF. This must come before
    // the program is put in.
    std::memset(cart16.rom_image + 0x800, 0, 0x1F800);
    const ssp_asm::program p = ssp_asm::assemble(source);
    ASSERT_EQ(p.error, "");
    // Origins count words and the ROM counts bytes, so a word at 0x400 lands at byte 0x800.
    for (size_t i = 0; i < p.words.size(); ++i) cart16_word_put(2 * (p.origin + uint32_t(i)), p.words[i]);
    // Comes last because the reset copies the words from ROM into program memory; words put later
    // stay unseen until another reset.
    cart16_restart();
  }
  // More words at their own origin; the next reset copies them in.
  static void place(const std::vector<std::string>& source) {
    const ssp_asm::program p = ssp_asm::assemble(source);
    ASSERT_EQ(p.error, "");
    for (size_t i = 0; i < p.words.size(); ++i) cart16_word_put(2 * (p.origin + uint32_t(i)), p.words[i]);
  }
  // Each case boots its program, runs one slice and checks.
  void run(const std::vector<dsp_case>& cases) {
    for (const dsp_case& c : cases) {
      SCOPED_TRACE(c.name);
      boot(c.source);
      // Runs after the reset, so the RAM, stack and DRAM values a case sets up are still there
      // when its program starts.
      if (c.before) c.before();
      ssp_exec_slice();
      c.check();
    }
  }
  // DRAM word numbers are doubled into the 68000's byte addresses: word 0x500 is 0x300A00.
  static void dram_put(uint32_t word, uint16_t v) { svp_dram_store16(0x300000 + 2 * word, v); }
  static uint32_t dram(uint32_t word) { return rd16(0x300000 + 2 * word); }
  // Random program words, programmable-memory slots and status.
  static void randomize(lcg& rng) {
    // Written straight into program memory, past the ROM, so no reset may follow or the random
    // words could be lost. The copy goes through memcpy because the memory is addressed in bytes.
    for (uint32_t w = 0; w < SVP_PROGRAM_WORDS; ++w) {
      const uint16_t v = rng.next();
      std::memcpy(svp_attached->program + 2 * w, &v, 2);
    }
    for (uint32_t& sl : dsp.pm_read) sl = uint32_t(rng.next()) << 16 | rng.next();
    for (uint32_t& sl : dsp.pm_write) sl = uint32_t(rng.next()) << 16 | rng.next();
    // A random status switches programmable memory and the pointer modulo on and off by chance, so
    // the random words meet both settings.
    dsp.st = rng.next();
  }
};

TEST_F(Svp, Instructions) {
  const std::vector<dsp_case> cases = {
      {"a return through PC costs two units",
       {"bra always, main", "sub: ld pc, stack", "main: call always, sub"},
       nullptr,
       [] {
         // bra 2 + call 2 + return 2, then 794 one-unit words from 0x405
         EXPECT_EQ(dsp.pc, 0x405 + 794);
         // The call's push and the return's pop cancel out.
         EXPECT_EQ(dsp.stack_ptr, 0);
       }},
      {"call conditions",
       {"sub a, a", "call z, set_x", "call nz, set_y", "call cond:3:0, set_y", "bra always, end",
        "set_x: ld x, #0x1111", "ld pc, stack", "set_y: ld y, #0x2222", "ld pc, stack", "end: bra always, end"},
       nullptr,
       [] {
         // X shows that the call on Z was taken and returned. Y still 0 shows that neither the
         // call on NZ nor the one on cond:3:0 was.
         EXPECT_EQ(dsp.x, 0x1111);
         EXPECT_EQ(dsp.y, 0);
         EXPECT_EQ(dsp.st & SSP_ST_Z, SSP_ST_Z);
       }},
      {"seven pushes overwrite the first entry",
       {"ld stack, #1", "ld stack, #2", "ld stack, #3", "ld stack, #4", "ld stack, #5", "ld stack, #6", "ld stack, #7",
        "end: bra always, end"},
       nullptr,
       [] {
         // The stack has six entries: pushes one to six fill entries 0-5, the seventh wraps to
         // entry 0 and leaves the pointer at 1.
         EXPECT_EQ(dsp.stack[0], 7);
         EXPECT_EQ(dsp.stack[1], 2);
         EXPECT_EQ(dsp.stack[5], 6);
         EXPECT_EQ(dsp.stack_ptr, 1);
       }},
      {"a pop from an empty stack reads entry 5",
       {"ld x, stack", "end: bra always, end"},
       [] { dsp.stack[5] = 0xABCD; },
       [] {
         // The pointer starts at 0, and the pop steps it down first, wrapping to 5, before it
         // reads.
         EXPECT_EQ(dsp.x, 0xABCD);
         EXPECT_EQ(dsp.stack_ptr, 5);
       }},
      {"pointer modifiers: loads modulo, stores plain",
       {"ld st, #2", "ld r1, #<0x13", "ld x, (r1+)", "ld r2, #<0x13", "ld (r2+), x", "ld r0, #<0x10", "ld y, (r0-)",
        "ld a, (r3+)", "ld r4, #<5", "ld (r4+!), #0x4242", "end: bra always, end"},
       [] {
         dsp.ram[0x13] = 0x5555;
         dsp.ram[0x10] = 0x6666;
         dsp.ram[3] = 0x7777;
       },
       [] {
         EXPECT_EQ(dsp.x, 0x5555);
         // ST = 2 makes loads step modulo 4: 0x13 + 1 stays in the block 0x10-0x13 and becomes
         // 0x10. The store through r2 ignores the modulo and goes on to 0x14.
         EXPECT_EQ(dsp.ptr[1], 0x10);
         EXPECT_EQ(dsp.ptr[2], 0x14);
         EXPECT_EQ(dsp.ram[0x13], 0x5555);
         EXPECT_EQ(dsp.y, 0x6666);
         // The same modulo downwards: 0x10 - 1 wraps to 0x13.
         EXPECT_EQ(dsp.ptr[0], 0x13);
         EXPECT_EQ(dsp.a >> 16, 0x7777u);  // r3 names RAM0 word 3
         EXPECT_EQ(dsp.ptr[3], 0);
         // Pointers 4-7 address the second RAM bank, which starts at word 256 of the array.
         EXPECT_EQ(dsp.ram[256 + 5], 0x4242);
         EXPECT_EQ(dsp.ptr[4], 6);
       }},
      {"PMC arms a DRAM read that a load programs",
       {"ld pmc, #0x1234", "ld pmc, #0x0818", "ld -, pm1", "ld st, #0x0020", "ld x, pm1", "ld y, pm1",
        "end: bra always, end"},
       [] {
         dram_put(0x1234, 0xAAAA);
         dram_put(0x1235, 0xBBBB);
       },
       [] {
         EXPECT_EQ(dsp.x, 0xAAAA);
         EXPECT_EQ(dsp.y, 0xBBBB);
         // The first PMC write gives the low half, the address, and the second the high half, the
         // mode. Two reads have moved the address from 0x1234 to 0x1236, and PMC follows the slot.
         EXPECT_EQ(dsp.pm_read[1], 0x08181236u);
         EXPECT_EQ(dsp.pmc, 0x08181236u);
       }},
      {"PMC reads alternate address and rotated address",
       {"ld pmc, #0x1234", "ld pmc, #0x0000", "ld -, al", "ld x, pmc", "ld y, pmc", "end: bra always, end"},
       nullptr,
       [] {
         EXPECT_EQ(dsp.x, 0x1234);
         // The second read is no plain rotation: 0x1234 shifted left by four gives 0x2340, and the
         // low digit is filled from bits 4-7 of the address, 3.
         EXPECT_EQ(dsp.y, 0x2343);
         EXPECT_EQ(dsp.status & 3, SSP_PMC_COMPLETE);
       }},
      {"AND against AH clears AL",
       {"ld a, #0x1234", "ld al, #0x5678", "ld x, #0xFF00", "and a, x", "end: bra always, end"},
       nullptr,
       [] { EXPECT_EQ(dsp.a, 0x12000000u); }},
      {"DRAM writes: overwrite, odd steps, a step back",
       {"ld pmc, #0x0100", "ld pmc, #0x0C18", "ld pm4, -", "ld pm4, #0x0A0B", "ld pm4, #0x5000", "ld pmc, #0x0200",
        "ld pmc, #0x4018", "ld pm4, -", "ld pm4, #1", "ld pm4, #2", "ld pm4, #3", "ld pmc, #0x0300", "ld pmc, #0x8818",
        "ld pm4, -", "ld pm4, #4", "ld pm4, #5", "end: bra always, end"},
       [] {
         // Old contents matter here: in the overwrite mode a zero digit of the written word leaves
         // the digit in DRAM as it was.
         dram_put(0x100, 0x1234);
         dram_put(0x101, 0x0FFF);
       },
       [] {
         // 0x0A0B over 0x1234 replaces the second and fourth digits only; below, 0x5000 over
         // 0x0FFF replaces just the first.
         EXPECT_EQ(dram(0x100), 0x1A3Bu);
         EXPECT_EQ(dram(0x101), 0x5FFFu);
         EXPECT_EQ(dram(0x200), 1u);
         EXPECT_EQ(dram(0x201), 2u);
         // Mode 0x4018 steps by 1 from an even address and by 31 from an odd one: 0x200, 0x201,
         // then 0x201 + 0x1F = 0x220.
         EXPECT_EQ(dram(0x220), 3u);
         EXPECT_EQ(dram(0x300), 4u);
         // Mode 0x8818 steps down by one, so the second word lands below the first.
         EXPECT_EQ(dram(0x2FF), 5u);
       }},
      {"internal RAM written through PM4, read back two ways",
       {"ld pmc, #0x0010", "ld pmc, #0x081C", "ld pm4, -", "ld pm4, #0xCAFE", "ld a, #0x0010", "ld x, (a)",
        "ld r0, #<0", "ld y, ((r0))", "end: bra always, end"},
       [] { dsp.ram[0] = 0x0010; },
       [] {
         uint16_t w;
         // Program word 0x10 is byte 0x20.
         std::memcpy(&w, svp_attached->program + 0x20, 2);
         EXPECT_EQ(w, 0xCAFE);
         EXPECT_EQ(dsp.x, 0xCAFE);
         EXPECT_EQ(dsp.y, 0xCAFE);
         // The double indirection took its program address from RAM word 0 and then stepped that
         // word, while r0 itself only pointed to it.
         EXPECT_EQ(dsp.ram[0], 0x0011);
       }},
      {"ROM reads by bank step by one",
       {"ld pmc, #0x0100", "ld pmc, #0x0801", "ld -, pm2", "ld st, #0x0040", "ld x, pm2", "ld y, pm2",
        "end: bra always, end"},
       nullptr,
       [] {
         // The mode's low bits pick the bank: bank 1, word 0x0100 is word 0x10100, hence byte
         // 0x20200.
         EXPECT_EQ(dsp.x, cart16_word(0x20200));
         EXPECT_EQ(dsp.y, cart16_word(0x20202));
       }},
      {"PM registers stay plain registers without the enable bits",
       {"ld pmc, #0x0100", "ld pmc, #0x0818", "ld -, pm1", "ld pm1, #0x3333", "ld x, pm1", "ld xst, #0x77",
        "end: bra always, end"},
       nullptr,
       [] {
         // Slot 1 was programmed, but ST has no enable bit set, so PM1 returns the value last
         // stored in it.
         EXPECT_EQ(dsp.x, 0x3333);
         EXPECT_EQ(bus68k_io_read16(0xA15004) & 1, 1u);  // the DSP's XST write marks PM0 bit 0
         // Reading the status clears the bit, so the order of these two reads matters.
         EXPECT_EQ(bus68k_io_read16(0xA15004) & 1, 0u);
         EXPECT_EQ(bus68k_io_read16(0xA15002), 0x77u);
       }},
      {"multiply forms",
       {"ld r0, #<0", "ld r4, #<0", "mld (r0+!), (r4+!)", "mpya (r0+!), (r4+!)", "mpys (r0), (r4)",
        "end: bra always, end"},
       [] {
         dsp.ram[0] = 3;
         dsp.ram[256] = 0xFFFE;
         dsp.ram[1] = 5;
         dsp.ram[257] = 7;
       },
       [] {
         // P is twice X times Y. MLD clears A and loads 3 and -2, so P = -12; MPYA adds that and
         // loads 5 and 7, so P = 70; MPYS subtracts 70, giving -82.
         EXPECT_EQ(dsp.a, uint32_t(-12 - 70));
         EXPECT_EQ(dsp.st & SSP_ST_N, SSP_ST_N);
         // MPYS also loaded its own operands, from RAM words that are still zero; without a
         // modifier the pointers stay at 2.
         EXPECT_EQ(dsp.x, 0);
         EXPECT_EQ(dsp.ptr[0], 2);
         EXPECT_EQ(dsp.ptr[4], 2);
       }},
      {"A from P whole, P and A as ALU operands",
       {"ld x, #0x4000", "ld y, #0x4000", "ld a, p", "ld [0], a", "ld x, #2", "ld y, #3", "ld a, #0", "ld al, #0",
        "add a, p", "add a, a", "cmp a, a", "end: bra always, end"},
       nullptr,
       [] {
         // 2 * 0x4000 * 0x4000 = 0x20000000, whose upper half is stored.
         EXPECT_EQ(dsp.ram[0], 0x2000);
         // P is 2 * 2 * 3 = 12, added as a full 32-bit value to a cleared A and then doubled. The
         // compare sets Z and leaves A alone.
         EXPECT_EQ(dsp.a, 24u);
         EXPECT_EQ(dsp.st & SSP_ST_Z, SSP_ST_Z);
       }},
      {"modify A",
       {"ld a, #0x8000", "ld al, #0", "mod always, shr", "mod n, neg", "mod n, abs", "ld [0], a", "mod always, shl",
        "ld [1], a", "mod nn, shl", "end: bra always, end"},
       nullptr,
       [] {
         // The right shift keeps the sign: 0x80000000 becomes 0xC0000000. The negation clears N,
         // so the ABS on N that follows is skipped.
         EXPECT_EQ(dsp.ram[0], 0x4000);  // 0xC0000000 negated
         EXPECT_EQ(dsp.ram[1], 0x8000);
         EXPECT_EQ(dsp.a, 0x80000000u);  // N set: the last shift not taken
       }},
  };
  run(cases);
}

// Forms the table above leaves out: pointer registers to and from registers,
// the ALU's other operand forms, which ST bits each operation keeps, the N
// conditions, registers 0 and 13.
TEST_F(Svp, PointerRegistersAluFormsAndStatusBits) {
  const std::vector<dsp_case> cases = {
      {"pointer registers take the low byte of a register and give it back",
       {"ld x, #0x1234", "ld r0, x", "ld y, #0x00AB", "ld r6, y", "ld a, r6", "ld [0], a", "ld x, r0",
        "end: bra always, end"},
       nullptr,
       [] {
         // Pointers hold eight bits: 0x1234 leaves 0x34, and reading it back fills the upper byte
         // with zeros.
         EXPECT_EQ(dsp.ptr[0], 0x34);
         EXPECT_EQ(dsp.ptr[6], 0xAB);
         EXPECT_EQ(dsp.ram[0], 0x00AB);
         EXPECT_EQ(dsp.x, 0x0034);
       }},
      {"ALU operands through a pointer, a RAM word, double indirection, a pointer register",
       {"ld r0, #<0x20", "ld r5, #<0x30", "ld a, #0x0100", "ld al, #0", "add a, (r0+!)", "sub a, [0x135]",
        "or a, ((r5))", "eor a, r5", "ld [0], a", "cmp a, #<0x7E", "end: bra always, end"},
       [] {
         dsp.ram[0x20] = 0x0023;
         // Direct addresses run over both banks: 0x135 is word 0x35 of the second.
         dsp.ram[0x135] = 0x0003;
         dsp.ram[256 + 0x30] = 0x0500;
         std::memcpy(svp_attached->program + 2 * 0x500, "\x4C\x00", 2);  // program word 0x500 = 0x004C
       },
       [] {
         // 0x0100 + 0x23 - 3 = 0x0120, | 0x004C = 0x016C, ^ 0x30 = 0x015C
         EXPECT_EQ(dsp.ram[0], 0x015C);
         EXPECT_EQ(dsp.a, 0x015C0000u);  // compare leaves A
         EXPECT_EQ(dsp.ptr[0], 0x21);
         EXPECT_EQ(dsp.ram[256 + 0x30], 0x0501);  // the RAM word steps on
         // 0x015C - 0x7E is neither zero nor negative, so the compare clears both flags.
         EXPECT_EQ(dsp.st & (SSP_ST_Z | SSP_ST_N), 0);
       }},
      {"logic keeps ST bits 12 and 14, arithmetic and multiply-clear clear them",
       {"ld st, #0x5003", "ld a, #0", "or a, #<0", "ld (r3), st", "and a, #0x8000", "ld (r3+!), st", "add a, #<0",
        "ld (r3-), st", "ld st, #0xF000", "mld (r0), (r4)", "ld (r3+), st", "end: bra always, end"},
       nullptr,
       [] {
         // With r3 the modifier picks a RAM word and steps nothing: none is word 0, +! word 1, -
         // word 2, + word 3. The four stores thus record ST after OR, AND, ADD and MLD.
         EXPECT_EQ(dsp.ram[0], 0x5003 | SSP_ST_Z);
         EXPECT_EQ(dsp.ram[1], 0x5003 | SSP_ST_Z);
         EXPECT_EQ(dsp.ram[2], 0x0003 | SSP_ST_Z);
         // MLD clears the upper four status bits, so nothing of 0xF000 is left.
         EXPECT_EQ(dsp.ram[3], 0x0000);
       }},
      {"N conditions and a status written whole",
       {"ld a, #0x8000", "add a, #<0", "bra nn, wrong", "call n, minus", "ld st, #0xA000", "bra nz, wrong",
        "bra nn, wrong", "ld y, #0x2222", "end: bra always, end", "minus: ld x, #0x1111", "ld pc, stack",
        "wrong: ld y, #0xDEAD", "bra always, end"},
       nullptr,
       [] {
         EXPECT_EQ(dsp.x, 0x1111);
         // 0xA000 sets Z and N together, which no single result can do; Y shows that neither
         // branch went to `wrong`.
         EXPECT_EQ(dsp.y, 0x2222);
         EXPECT_EQ(dsp.st, 0xA000);
       }},
      {"register 0 reads 0xFFFF, register 13 reads 0, writes to both are dropped",
       {"ld x, -", "ld y, ext", "ld -, #0x1234", "ld ext, #0x1234", "ld a, -", "end: bra always, end"},
       nullptr,
       [] {
         EXPECT_EQ(dsp.x, 0xFFFF);
         EXPECT_EQ(dsp.y, 0);
         EXPECT_EQ(dsp.a >> 16, 0xFFFFu);
       }},
  };
  run(cases);
}

// Which instructions program a slot from a complete PMC, and what resets the
// PMC's phase.
TEST_F(Svp, ProgrammableMemoryPhases) {
  const std::vector<dsp_case> cases = {
      {"only a move between register 0 and the PM register programs it",
       {"ld pmc, #0x1234", "ld pmc, #0x0818", "ld -, pm1", "ld pmc, #0x2000", "ld pmc, #0x0818", "ld st, #0x0020",
        "ld x, pm1", "ld y, pm1", "end: bra always, end"},
       [] {
         dram_put(0x1234, 0xAAAA);
         dram_put(0x2000, 0xBBBB);
       },
       [] {
         // The destination is X, not register 0, so PMC's new address 0x2000 is not taken over.
         // Slot 1 keeps 0x1234, which the next read delivers.
         EXPECT_EQ(dsp.x, 0);  // the access that finds PMC complete reads 0
         EXPECT_EQ(dsp.y, 0xAAAA);
         EXPECT_EQ(dsp.pm_read[1], 0x08181235u);
       }},
      {"a PM access ends the PMC's half-written phase",
       {"ld pmc, #0x1234", "ld x, pm2", "ld pmc, #0x5678", "end: bra always, end"},
       nullptr,
       [] {
         // Had the phase survived, 0x5678 would have become the mode half, giving 0x56781234.
         EXPECT_EQ(dsp.pmc, 0x00005678u);
         EXPECT_EQ(dsp.status & 3, SSP_PMC_HALF);
       }},
      {"the word 0x000F ends it too",
       {"ld pmc, #0x1234", "ld -, al", "ld pmc, #0x4321", "end: bra always, end"},
       nullptr,
       [] {
         EXPECT_EQ(dsp.pmc, 0x00004321u);
         EXPECT_EQ(dsp.status & 3, SSP_PMC_HALF);
       }},
  };
  run(cases);
}

// The game's other two idle addresses: the PM0 poll at 0xC28F and the PM4
// poll at 0x2789, released by a DRAM write at 0x30FE06.
TEST_F(Svp, OtherIdleAddresses) {
  boot({"bra always, 0xC28F"});
  place({"org 0xC28F", "ld -, pm0", "bra always, 0x2789"});
  place({"org 0x2789", "ld -, pm4", "bra always, 0x2789"});
  // boot() has already reset once, before the two polls were placed; this second reset brings them
  // into program memory.
  cart16_restart();
  ssp_exec_slice();
  // The wait begins after the poll has run, so PC stands one word past it.
  EXPECT_EQ(dsp.pc, 0xC290);
  EXPECT_EQ(dsp.status & SSP_WAITS, SSP_WAIT_PM0);
  bus68k_io_write16(0xA15000, 1);
  ssp_exec_slice();
  EXPECT_EQ(dsp.pc, 0x278A);
  EXPECT_EQ(dsp.status & SSP_WAITS, SSP_WAIT_PM4_A);
  // Each PM4 wait has its own release address, and this one belongs to the other poll.
  wr16(0x30FE08, 1);  // the other PM4 release
  EXPECT_EQ(dsp.status & SSP_WAITS, SSP_WAIT_PM4_A);
  wr16(0x30FE06, 1);
  EXPECT_EQ(dsp.status & SSP_WAITS, 0u);
}

TEST_F(Svp, Pm0IdleLoopWaitsForTheCommunicationRegister) {
  boot({"ld -, pm0", "ld a, [0]", "add a, #1", "ld [0], a", "bra always, 0x0400"});
  ssp_exec_slice();
  EXPECT_EQ(dsp.pc, 0x401);
  EXPECT_EQ(dsp.status & SSP_WAIT_PM0, SSP_WAIT_PM0);
  ssp_exec_slice();  // a waiting slice still runs one instruction
  EXPECT_EQ(dsp.pc, 0x402);
  // Only the load after the poll has run, not yet the add and the store.
  EXPECT_EQ(dsp.ram[0], 0);

  bus68k_io_write16(0xA15000, 0x0055);
  EXPECT_EQ(dsp.status & SSP_WAIT_PM0, 0u);
  ssp_exec_slice();
  // The slice first ends the broken-off round, storing 1. The next poll passes because of the
  // 68000's write, the second round stores 2, and the poll after that waits.
  EXPECT_EQ(dsp.ram[0], 0x0002);  // round once, then waits again at 0x0400
  EXPECT_EQ(dsp.pc, 0x401);
  EXPECT_EQ(bus68k_io_read16(0xA15000), 0x0055u);
  EXPECT_EQ(bus68k_io_read8(0xA15001), uint32_t(PC_WORD & 0xFF));  // bytes: open bus
}

TEST_F(Svp, Pm4IdleLoopEndsOnANonZeroDramWrite) {
  // Five words arm read slot 4 on DRAM word 0x500; the poll stands at 0x042A.
  std::vector<std::string> src = {"ld pmc, #0x0500", "ld pmc, #0x0018", "ld -, pm4"};
  // The lines above take 2 + 2 + 1 words from 0x400, so 37 zero words bring the next one to 0x400
  // + 0x2A.
  for (int i = 0; i < 0x2A - 5; ++i) src.push_back(".word 0");
  src.push_back("ld x, pm4");
  src.push_back("bra always, 0x042A");
  boot(src);
  ssp_exec_slice();
  EXPECT_EQ(dsp.pc, 0x42B);
  EXPECT_EQ(dsp.status & SSP_WAIT_PM4_B, SSP_WAIT_PM4_B);
  wr16(0x300A00, 0x1234);  // DRAM word 0x500: no release by itself
  // A zero written to the release address does not count; the wait ends only on a non-zero value.
  wr16(0x30FE08, 0x0000);
  EXPECT_EQ(dsp.status & SSP_WAIT_PM4_B, SSP_WAIT_PM4_B);
  wr16(0x30FE08, 0x0001);
  EXPECT_EQ(dsp.status & SSP_WAITS, 0u);
  ssp_exec_slice();
  EXPECT_EQ(dsp.x, 0x1234);
  // This poll read a non-zero word, so no new wait begins. Mode 0x0018 has no step, which keeps
  // each poll on DRAM word 0x500.
  EXPECT_EQ(dsp.status & SSP_WAITS, 0u);
}

TEST_F(Svp, CellViewsAndDramSlots) {
  boot({"end: bra always, end"});
  // Each word holds its own byte offset, XORed with a constant, so a value read through a view
  // tells which DRAM address it came from.
  for (uint32_t b = 0; b < 0x8000; b += 2) svp_dram_store16(0x300000 + b, uint16_t(b ^ 0x5A5A));
  // The views rearrange addresses: 0x390040 and 0x390042 both show DRAM byte 0x0800, and 0x3A0020
  // shows 0x0400.
  EXPECT_EQ(rd16(0x390040), 0x0800u ^ 0x5A5A);
  EXPECT_EQ(rd16(0x390042), 0x0800u ^ 0x5A5A);
  EXPECT_EQ(rd16(0x3A0020), 0x0400u ^ 0x5A5A);
  // The image keeps the two bytes of each word swapped, hence the XOR with 1.
  EXPECT_EQ(rd8(0x390041), uint32_t(cart16.rom_image[(0x390041 & 0x1FFFFF) ^ 1]));  // bytes: the image
  // Both DRAM slots are direct for reads; byte writes are dropped.
  wr16(0x31FFFE, 0xBEEF);
  EXPECT_EQ(rd16(0x31FFFE), 0xBEEFu);
  EXPECT_EQ(rd8(0x31FFFF), 0xEFu);
  wr8(0x31FFFF, 0x00);
  EXPECT_EQ(rd16(0x31FFFE), 0xBEEFu);
  // Sets the wait directly, without running a poll, to test the release on its own.
  dsp.status = SSP_WAIT_PM4_A;
  wr16(0x30FE06, 0x0001);
  EXPECT_EQ(dsp.status, 0u);
}

TEST_F(Svp, StatusBlockNeedsAnSvp) {
  SetUp();
  load(0x100000);
  EXPECT_EQ(svp_attached, nullptr);
  // Without an SVP the status block reads as open bus, and a write to it neither halts nor needs a
  // DSP to receive it.
  EXPECT_EQ(bus68k_io_read16(0xA15000), uint32_t(PC_WORD));
  bus68k_io_write16(0xA15000, 0x1234);
  EXPECT_FALSE(halted());
}

TEST_F(Svp, StateBlockRoundTripMasksTheStackPointer) {
  boot({"ld stack, #9", "ld pmc, #0x1234", "end: bra always, end"});
  ssp_exec_slice();
  std::vector<uint8_t> block(SVP_SNAPSHOT_SIZE);
  ASSERT_EQ(svp_snapshot_write(block.data()), SVP_SNAPSHOT_SIZE);
  // The DSP state follows the two memories in the block. Its registers start at 0x400, four bytes
  // each, with the value in the upper half: offset 2 is the low byte, offset 3 the high byte.
  const size_t state = 2048 + 131072;
  EXPECT_EQ(block[state + 0x400 + 4 * 5 + 2], 1);     // stack pointer, upper half
  EXPECT_EQ(block[state + 0x400 + 4 * 6 + 2], 0x04);  // PC 0x0404, upper half
  EXPECT_EQ(block[state + 0x400 + 4 * 0 + 2], 0xFF);  // register 0
  EXPECT_EQ(block[state + 0x448], 9);                 // the stack
  const ssp_record before = dsp;
  // Wiped so that the comparison below can pass only if the read really restores the state.
  dsp = ssp_record{};
  ASSERT_EQ(svp_snapshot_read(block.data()), SVP_SNAPSHOT_SIZE);
  std::vector<uint8_t> again(SVP_SNAPSHOT_SIZE);
  svp_snapshot_write(again.data());
  EXPECT_EQ(again, block);
  EXPECT_EQ(dsp.pc, before.pc);
  EXPECT_EQ(dsp.pmc, before.pmc);

  // Forges a stack pointer of 0x7FFF. The read must bring it into range, or the next push or pop
  // would index outside the stack.
  block[state + 0x400 + 4 * 5 + 2] = 0xFF;
  block[state + 0x400 + 4 * 5 + 3] = 0x7F;
  svp_snapshot_read(block.data());
  EXPECT_LE(dsp.stack_ptr, 6);
  ssp_exec_slice();
}

// Whatever the words, the DSP stays inside its memories (the sanitized build
// reports any access outside them).
TEST_F(Svp, RandomProgramsStayInsideTheirMemories) {
  boot({});
  lcg rng{12345};
  for (int round = 0; round < 4; ++round) {
    randomize(rng);
    for (int i = 0; i < 200; ++i) {
      // A waiting slice runs a single instruction, so a random program that hits an idle address
      // would otherwise test almost nothing from then on.
      dsp.status &= ~SSP_WAITS;
      ssp_exec_slice();
      ASSERT_LE(dsp.stack_ptr, 6);
    }
  }
}

// The threaded dispatch against the switched one: the same programs from the
// same state, slice by slice, leave the same internal RAM, DRAM and DSP state.
TEST_F(Svp, ThreadedDispatchMatchesTheSwitchedOne) {
  std::vector<uint8_t> plain(SVP_SNAPSHOT_SIZE), fast(SVP_SNAPSHOT_SIZE);
  // There is one live DSP, so the two runs take turns: each loads its own block, runs a slice and
  // saves it again. Comparing after each slice names the first that differs.
  auto run_both = [&](int slices, bool release_waits) {
    ASSERT_EQ(svp_snapshot_write(plain.data()), SVP_SNAPSHOT_SIZE);
    fast = plain;
    for (int i = 0; i < slices; ++i) {
      svp_snapshot_read(plain.data());
      if (release_waits) dsp.status &= ~SSP_WAITS;
      ssp_exec_slice_switched();
      svp_snapshot_write(plain.data());
      svp_snapshot_read(fast.data());
      if (release_waits) dsp.status &= ~SSP_WAITS;
      ssp_exec_slice();
      svp_snapshot_write(fast.data());
      ASSERT_EQ(plain, fast) << "slice " << i;
    }
  };

  {
    SCOPED_TRACE("the benchmark's busy program");
    boot(svp_busy_program);
    // Fills both RAM banks with varied operands, so the multiplies and adds do not just work on
    // zeros.
    for (int i = 0; i < 512; ++i) dsp.ram[i] = uint16_t(i * 0x0101 + 7);
    run_both(300, false);
  }
  {
    SCOPED_TRACE("the idle loops and the 68000's releases");
    boot({"ld -, pm0", "ld pmc, #0x0500", "ld pmc, #0x0018", "ld -, pm4", "bra always, 0x0400"});
    for (int i = 0; i < 6; ++i) {
      run_both(2, false);
      // Acts on the state the last threaded slice left live; the next run_both() takes its
      // starting block from there, so both runs see the same release.
      bus68k_io_write16(0xA15000, uint16_t(i));
    }
  }
  // Random words reach every group with every field.
  boot({});
  lcg rng{777};
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    randomize(rng);
    // Any 16-bit value is a valid word address here, so each round also enters the random words at
    // another place.
    dsp.pc = rng.next();
    run_both(64, true);
  }
}

}  // namespace
