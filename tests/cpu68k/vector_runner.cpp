// Runs the recorded single-instruction 68000 cases on a bare cpu68k_main over
// a flat 16 MB memory without wait states, and reports per group the cases
// whose state and whose cycle totals match. A mismatch is excused only by a
// known-difference rule below; any other mismatch makes the run fail.
//
// Usage: cpu68k_vectors [--dir DIR] [-v] GROUP...   (GROUP = file name without
// ".json.bin"; DIR defaults to $QUENDEL_M68000_VECTORS, else
// ../shared/testdata/m68000 from the source tree's root).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"

namespace {

constexpr uint32_t kFileMagic = 0x1A3F5D71, kTestMagic = 0xABC12367, kNameMagic = 0x89ABCDEF, kStateMagic = 0x01234567,
                   kTransMagic = 0x456789AB;

// prefetch[0] is the opcode and prefetch[1] the word after it. Each ram pair is a word address and
// its value, with the high byte belonging to the even address, as before_byte reads it.
struct CpuImage {
  uint32_t r[19];  // d0-d7, a0-a6, usp, ssp, sr, pc
  uint32_t prefetch[2];
  std::vector<std::pair<uint32_t, uint16_t>> ram;
};
// For kind 0 only cycles is filled and the other fields stay 0. Kinds 4 and 5 are taken as address
// errors, 4 being the read, and kind 2 is what trapped() looks for as a vector read.
struct Transaction {
  uint8_t kind;
  uint32_t cycles, fc, addr, data;
};
struct Case {
  std::string name;
  CpuImage before, after;
  uint32_t cycles;
  std::vector<Transaction> trans;
};

// Reads little-endian values with a bounds check. A read past the end returns 0, leaves pos alone
// and clears ok for good, so a caller may read several fields and test ok once. It only refers to
// buf, which must outlive it.
struct Reader {
  const std::vector<uint8_t>& buf;
  size_t pos = 0;
  bool ok = true;
  uint32_t u32() {
    if (pos + 4 > buf.size()) {
      ok = false;
      return 0;
    }
    // The top byte is widened before the shift, because shifting an int into its sign bit is a
    // trap. Bytes 67 45 23 01 give 0x01234567.
    uint32_t v = buf[pos] | buf[pos + 1] << 8 | buf[pos + 2] << 16 | uint32_t(buf[pos + 3]) << 24;
    pos += 4;
    return v;
  }
  uint16_t u16() {
    if (pos + 2 > buf.size()) {
      ok = false;
      return 0;
    }
    uint16_t v = uint16_t(buf[pos] | buf[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint8_t u8() {
    if (pos + 1 > buf.size()) {
      ok = false;
      return 0;
    }
    return buf[pos++];
  }
};

// Returns false on a wrong tag, an oversized word count or a short buffer; s may then be half
// filled and must not be used.
bool read_state(Reader& rd, CpuImage& s) {
  rd.u32();
  if (rd.u32() != kStateMagic) return false;
  for (uint32_t& v : s.r) v = rd.u32();
  s.prefetch[0] = rd.u32();
  s.prefetch[1] = rd.u32();
  uint32_t n = rd.u32();
  // Refuses an absurd count before the loop, so a damaged file can't grow ram without end; 1048576
  // entries still pass.
  if (n > 1u << 20) return false;
  for (uint32_t i = 0; i < n && rd.ok; ++i) {
    // The address is read in a statement of its own because C++ leaves the evaluation order of
    // call arguments open, and the address has to come off the buffer before the word.
    uint32_t a = rd.u32();
    s.ram.emplace_back(a, rd.u16());
  }
  return rd.ok;
}

bool read_case(Reader& rd, Case& c) {
  rd.u32();
  if (rd.u32() != kTestMagic) return false;
  rd.u32();
  if (rd.u32() != kNameMagic) return false;
  uint32_t len = rd.u32();
  // The name is copied straight from the buffer and not through Reader's checked reads, so its
  // length must be tested here first.
  if (rd.pos + len > rd.buf.size()) return false;
  c.name.assign(reinterpret_cast<const char*>(rd.buf.data() + rd.pos), len);
  rd.pos += len;
  if (!read_state(rd, c.before) || !read_state(rd, c.after)) return false;
  rd.u32();
  if (rd.u32() != kTransMagic) return false;
  c.cycles = rd.u32();
  uint32_t n = rd.u32();
  for (uint32_t i = 0; i < n && rd.ok; ++i) {
    Transaction t{};
    t.kind = rd.u8();
    t.cycles = rd.u32();
    // An entry of kind 0 ends after its cycle count. The others carry five more words, and the
    // last two must be consumed though unused, or the next entry would be read from the wrong
    // place.
    if (t.kind) {
      t.fc = rd.u32();
      t.addr = rd.u32();
      t.data = rd.u32();
      rd.u32();
      rd.u32();
    }
    c.trans.push_back(t);
  }
  return rd.ok;
}

// Flat 16 MB in the map's host layout.
uint8_t* memory;

// The address wraps at 24 bits and loses bit 0. The low byte is stored first: 0x1234 at 0x1000
// puts 0x34 in memory[0x1000] and 0x12 in memory[0x1001], the reverse of the 68000's own byte
// order.
void poke_word(uint32_t a, uint16_t w) {
  a &= 0xFFFFFE;
  memory[a] = uint8_t(w);
  memory[a + 1] = uint8_t(w >> 8);
}
uint16_t peek_word(uint32_t a) {
  a &= 0xFFFFFE;
  return uint16_t(memory[a] | memory[a + 1] << 8);
}

// Spreads the recorded registers over the core's split fields and clears whatever the previous
// case could have left in the interrupt, wait, fault and clock fields. save_cpu is the way back.
void load_cpu(const CpuImage& s) {
  cpu68k_state& c = cpu68k_main;
  for (int i = 0; i < 8; ++i) c.d[i] = s.r[i];
  for (int i = 0; i < 7; ++i) c.a[i] = s.r[8 + i];
  const uint32_t sr = s.r[17];
  // S is bit 13, so this gives 4 in supervisor mode and 0 in user mode, the same numbers that
  // index stack_save below.
  c.sr_s = (sr >> 11) & 4;
  c.a[7] = c.sr_s ? s.r[16] : s.r[15];
  c.stack_save[0] = s.r[15];
  c.stack_save[4] = s.r[16];
  c.sr_t = sr & 0x8000;
  c.sr_mask = sr & 0x700;
  c.ccr_x = (sr & 0x10) << 4;
  c.ccr_n = (sr & 8) << 4;
  // The zero flag is held inverted: ccr_nz is 0 when Z is set. With sr 0x2704, Z is set, so ccr_nz
  // is 0 while X, N, V and C are all 0.
  c.ccr_nz = (sr & 4) ? 0 : 1;
  c.ccr_v = (sr & 2) << 6;
  c.ccr_c = (sr & 1) << 8;
  // The recorded pc is already two prefetched words past the opcode, while the core's pc is taken
  // to point at it: 0x1004 becomes 0x1000. save_cpu adds the 4 again.
  c.pc = s.r[18] - 4;
  c.ir = s.prefetch[0];
  c.irq_level = 0;
  c.wait_state = 0;
  c.fault_in_bit = 0;
  c.fault_active = 0;
  c.fault_enabled = 1;
  // Starting from 0 lets run_case read the clock afterwards as the cost of the instruction.
  c.clock = 0;
  for (auto& [a, w] : s.ram) poke_word(a, w);
}

// What our CPU shows after the case, in the recorded layout.
void save_cpu(CpuImage& s) {
  const cpu68k_state& c = cpu68k_main;
  for (int i = 0; i < 8; ++i) s.r[i] = c.d[i];
  for (int i = 0; i < 7; ++i) s.r[8 + i] = c.a[i];
  // The stack pointer in use lives in a[7] and the idle one in stack_save, so which source serves
  // usp and ssp depends on the S bit after the instruction, not before it.
  s.r[15] = c.sr_s ? c.stack_save[0] : c.a[7];
  s.r[16] = c.sr_s ? c.a[7] : c.stack_save[4];
  s.r[17] = cpu68k_peek_reg(17);
  s.r[18] = c.pc + 4;
}

struct Outcome {
  // mem_ok speaks only for the words listed in the case's after state. The ram and prefetch of got
  // stay empty, since memory is compared in place.
  bool regs_ok, mem_ok, cycles_ok;
  uint32_t cycles;
  bool we_faulted;
  uint32_t fault_addr, fault_rw;  // of our address error
  uint32_t reg_diff;              // bit i: register i of the recorded layout differs
  uint32_t mem_diff;              // OR of the bits in which memory words differ
  CpuImage got;
};

bool has_kind(const Case& c, uint8_t k) {
  for (const Transaction& t : c.trans)
    if (t.kind == k) return true;
  return false;
}
bool ends_in_address_error(const Case& c) { return has_kind(c, 4) || has_kind(c, 5); }
// Function code of the recorded address error (2 and 6 are program space).
uint32_t fault_fc(const Case& c) {
  for (const Transaction& t : c.trans)
    if (t.kind == 4 || t.kind == 5) return t.fc;
  return 0;
}
uint32_t sr_diff(const Case& c, const Outcome& o);
// Our address error against the recorded one (whose bus address shows no bit 0).
const Transaction* recorded_fault(const Case& c) {
  for (const Transaction& t : c.trans)
    if (t.kind == 4 || t.kind == 5) return &t;
  return nullptr;
}
bool same_fault_address(const Case& c, const Outcome& o) {
  const Transaction* t = recorded_fault(c);
  // The mask drops bit 0 and everything above 24 bits, so a recorded 0x001000 matches our
  // 0xFF001001.
  return t && o.we_faulted && ((t->addr ^ o.fault_addr) & 0xFFFFFE) == 0;
}
bool same_fault(const Case& c, const Outcome& o) {
  // Also asks for the same direction: kind 4 must go with our fault_rw of 0x10, and kind 5 with
  // any other value.
  return same_fault_address(c, o) && (recorded_fault(c)->kind == 4) == (o.fault_rw == 0x10);
}
uint32_t opcode(const Case& c) { return c.before.prefetch[0] & 0xFFFF; }
bool supervisor(const Case& c) { return c.before.r[17] & 0x2000; }
// The recorded run read the vector of the trap the opcode raises.
bool trapped(const Case& c) {
  const uint32_t op = opcode(c);
  // TRAP #5 (0x4E45) gives vector 37, whose address is 148. The last branch, vector 6, is right
  // only for CHK, so callers must test trap_op first. Masking the low two address bits lets either
  // word of the vector count.
  const uint32_t vector = (op & 0xFFF0) == 0x4E40 ? 32 + (op & 15) : op == 0x4E76 ? 7 : 6;
  for (const Transaction& t : c.trans)
    if (t.kind == 2 && (t.addr & ~3u) == vector * 4) return true;
  return false;
}
// Bits of Outcome::reg_diff. The rules write the data registers as 0xFF, bits 0 to 7.
constexpr uint32_t kSr = 1u << 17, kPc = 1u << 18;

// Instructions whose stack traffic goes straight to memory here.
bool straight_stack_op(uint32_t op) {
  // In order: RTS, RTR, RTE, UNLK, LINK, PEA, JSR, BSR, TRAP, TRAPV and CHK. The PEA pattern also
  // covers SWAP, which touches no memory and so never meets the rule's demand for an address
  // error.
  return op == 0x4E75 || op == 0x4E77 || op == 0x4E73 || (op & 0xFFF8) == 0x4E58 || (op & 0xFFF8) == 0x4E50 ||
         (op & 0xFFC0) == 0x4840 || (op & 0xFFC0) == 0x4E80 || (op & 0xFF00) == 0x6100 || (op & 0xFFF0) == 0x4E40 ||
         op == 0x4E76 || (op & 0xF1C0) == 0x4180;
}
bool trap_op(uint32_t op) { return (op & 0xFFF0) == 0x4E40 || op == 0x4E76 || (op & 0xF1C0) == 0x4180; }

// Byte of the recorded initial memory (0 where the case names none).
uint32_t before_byte(const Case& c, uint32_t addr) {
  addr &= 0xFFFFFF;
  // A linear search in which the first matching entry wins. For the pair 0x1000, 0x1234, address
  // 0x1000 gives 0x12 and 0x1001 gives 0x34.
  for (auto& [a, w] : c.before.ram)
    if (a == (addr & ~1u)) return addr & 1 ? w & 0xFF : w >> 8;
  return 0;
}
uint32_t before_word(const Case& c, uint32_t addr) { return before_byte(c, addr) << 8 | before_byte(c, addr + 1); }
// Address register n of the initial state, A7 by the S bit.
uint32_t before_a(const Case& c, uint32_t n) { return n < 7 ? c.before.r[8 + n] : c.before.r[supervisor(c) ? 16 : 15]; }
// Takes the four-bit register number of an index word: 0 to 7 are data registers, 8 to 15 address
// registers. The full 32 bits come back, and the caller cuts them to a word if needed.
uint32_t before_reg16(const Case& c, uint32_t n) { return n < 8 ? c.before.r[n] : before_a(c, n - 8); }

// The byte operand of a data-alterable effective address (mode/reg in bits 5-0).
bool byte_operand(const Case& c, uint32_t& value) {
  // Recomputes the address from the initial state alone, since the registers may have changed by
  // the time a rule asks. It returns false, leaving value unset, for address registers,
  // PC-relative and immediate modes.
  const uint32_t op = opcode(c), mode = (op >> 3) & 7, r = op & 7, ext = c.before.prefetch[1] & 0xFFFF;
  // A byte step on A7 moves it by 2, which keeps the stack pointer even.
  const uint32_t step = r == 7 ? 2 : 1;
  uint32_t a;
  switch (mode) {
    case 0: value = c.before.r[r] & 0xFF; return true;
    case 2:
    case 3: a = before_a(c, r); break;
    case 4: a = before_a(c, r) - step; break;
    case 5: a = before_a(c, r) + uint32_t(int32_t(int16_t(ext))); break;
    case 6: {
      // The top four bits name the index register, bit 11 picks its full long and the low byte is
      // a signed displacement. 0x80FE means A0 as a sign-extended word, minus 2.
      uint32_t x = before_reg16(c, ext >> 12);
      if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
      a = before_a(c, r) + x + uint32_t(int32_t(int8_t(ext)));
      break;
    }
    case 7:
      if (r == 0) a = uint32_t(int32_t(int16_t(ext)));
      else if (r == 1) a = ext << 16 | before_word(c, c.before.r[18]);
      else return false;
      break;
    default: return false;
  }
  value = before_byte(c, a);
  return true;
}

// The first mask ignores bit 14, so it takes SBCD (0x8100) and ABCD (0xC100) together; the second
// pattern is NBCD.
bool bcd_op(uint32_t op) { return (op & 0xB1F0) == 0x8100 || (op & 0xFFC0) == 0x4800; }
// Checks each nibble in place: 0x99 passes, 0x9A fails on the low digit and 0xA0 on the high one.
bool bad_digit(uint32_t v) { return (v & 0x0F) > 9 || (v & 0xF0) > 0x90; }
// ABCD, SBCD or NBCD with a digit above 9 among its operands.
bool bcd_bad_operands(const Case& c) {
  const uint32_t op = opcode(c);
  uint32_t v;
  if ((op & 0xFFC0) == 0x4800) return byte_operand(c, v) && bad_digit(v);
  const uint32_t x = (op >> 9) & 7, y = op & 7;
  // Bit 3 clear is the register form; set, both operands are in memory through -(An).
  if (!(op & 8)) return bad_digit(c.before.r[x] & 0xFF) || bad_digit(c.before.r[y] & 0xFF);
  const uint32_t ay = before_a(c, y) - (y == 7 ? 2 : 1);
  // With the same register on both sides the second step starts from the first one's result: A0 at
  // 0x1002 reads its source at 0x1001 and its destination at 0x1000.
  const uint32_t ax = (x == y ? ay : before_a(c, x)) - (x == 7 ? 2 : 1);
  return bad_digit(before_byte(c, ay)) || bad_digit(before_byte(c, ax));
}
uint32_t sr_diff(const Case& c, const Outcome& o) { return o.got.r[17] ^ c.after.r[17]; }
bool bit_op_on_dn(uint32_t op) {
  // The bit number comes from a register in the first form and from an extension word in the
  // second. Type bits of 0 mean BTST, which the return line leaves out.
  const bool dynamic = (op & 0xF138) == 0x0100, fixed = (op & 0xFF38) == 0x0800;
  return (dynamic || fixed) && (op & 0xC0) != 0;
}

// Known differences: where our CPU deliberately behaves unlike the recorded
// 68000. A rule excuses a case's state and/or cycle mismatch.
struct Rule {
  const char* name;
  const char* reason;
  bool state, cycles;  // which mismatches it may excuse
  // Asked only about cases with some mismatch. run_group does not look at what differs, so a rule
  // that excuses state must itself limit which registers or bits may be wrong.
  bool (*applies)(const Case&, const Outcome&);
};

// Order decides who gets the credit: the first applicable rule that can excuse a still open
// mismatch counts the hit. One rule may excuse the state and a later one the cycles.
const Rule kRules[] = {
    {"address-error", "frame and timing of an address error depend on prefetch, which we do not model", true, true,
     [](const Case& c, const Outcome& o) {
       // Data registers, pc and sr must still agree. Address registers, stack pointers and memory
       // may differ, since the pushed frame does.
       return ends_in_address_error(c) && o.we_faulted && same_fault(c, o) && (o.reg_diff & (0xFFu | kPc | kSr)) == 0;
     }},
    {"move-l-fault-flags", "a MOVE.L whose write faults has stored the flags of the whole long", true, true,
     [](const Case& c, const Outcome& o) {
       // Only N, Z, V and C may differ in sr, and the fault must be a write in both runs.
       return (opcode(c) & 0xF000) == 0x2000 && same_fault(c, o) && o.fault_rw == 0 &&
              (o.reg_diff & (0xFFu | kPc)) == 0 && (sr_diff(c, o) & ~0xFu) == 0;
     }},
    {"no-read-first", "MOVE from SR and CLR write memory without reading it first, so a fault is a write", true, true,
     [](const Case& c, const Outcome& o) {
       const uint32_t op = opcode(c);
       // Compares the address alone, because same_fault would refuse a recorded read against our
       // write.
       return ((op & 0xFFC0) == 0x40C0 || (op & 0xFF00) == 0x4200) && same_fault_address(c, o) && o.fault_rw == 0;
     }},
    {"long-predec-fault", "ADDX.L and SUBX.L -(An) step and read the operand as one long, so a fault is 2 lower", true,
     true,
     [](const Case& c, const Outcome& o) {
       const Transaction* t = recorded_fault(c);
       // Take A0 at 0x1005: we step by 4 and fault at 0x1001, while the recorded run faults on the
       // low word at 0x1003. With bit 0 dropped on both sides the difference is 2.
       return (opcode(c) & 0xB1F8) == 0x9188 && t && o.we_faulted &&
              (((t->addr & ~1u) - (o.fault_addr & ~1u)) & 0xFFFFFF) == 2;
     }},
    {"fetch-no-fault", "fetches, branch targets and PC-relative operands are read straight from memory, never fault",
     true, true, [](const Case& c, const Outcome&) { return ends_in_address_error(c) && (fault_fc(c) & 3) == 2; }},
    {"stack-no-fault", "subroutine, frame and exception stack traffic goes straight to memory, never faults", true,
     true,
     [](const Case& c, const Outcome& o) {
       return ends_in_address_error(c) && !o.we_faulted && straight_stack_op(opcode(c));
     }},
    {"trap-cost", "TRAP, TRAPV and CHK charge the instruction and then the vector's whole exception time", false, true,
     [](const Case& c, const Outcome&) { return trap_op(opcode(c)) && trapped(c); }},
    {"line-af-cost", "line A and line F words cost 4 cycles in all", false, true,
     [](const Case& c, const Outcome&) { return (opcode(c) >> 12) == 0xA || (opcode(c) >> 12) == 0xF; }},
    {"tas", "TAS never writes its operand back and costs 14 cycles plus the byte operand's time", true, true,
     [](const Case& c, const Outcome& o) {
       // TAS sets bit 7 of a byte, which is bit 15 or bit 7 of the word holding it, so no other
       // memory bit may differ. Registers and flags must match in full.
       return (opcode(c) & 0xFFC0) == 0x4AC0 && o.reg_diff == 0 && (o.mem_diff & ~0x8080u) == 0;
     }},
    {"stop", "STOP ends the run slice: no further fetch, and its cost is the slice's remainder", true, true,
     [](const Case& c, const Outcome& o) { return opcode(c) == 0x4E72 && supervisor(c) && (o.reg_diff & ~kPc) == 0; }},
    {"link-a7", "LINK A7 stores A7 as decremented", true, false,
     [](const Case& c, const Outcome& o) { return opcode(c) == 0x4E57 && o.reg_diff == 0; }},
    {"chk-n", "CHK without a trap leaves N as it was", true, false,
     [](const Case& c, const Outcome& o) {
       return (opcode(c) & 0xF1C0) == 0x4180 && o.reg_diff == kSr && ((o.got.r[17] ^ c.after.r[17]) & ~8u) == 0;
     }},
    {"bcd-nv", "N and V of ABCD, SBCD and NBCD come from our decimal arithmetic", true, false,
     [](const Case& c, const Outcome& o) {
       // 0xA is N and V together; X, Z and C still have to match, as does the result.
       return bcd_op(opcode(c)) && o.reg_diff == kSr && o.mem_ok && (sr_diff(c, o) & ~0xAu) == 0;
     }},
    {"bcd-bad-digit", "results of decimal operations on digits above 9 come from our decimal arithmetic", true, false,
     [](const Case& c, const Outcome& o) {
       return bcd_op(opcode(c)) && bcd_bad_operands(c) && (o.reg_diff & ~(kSr | 0xFFu)) == 0;
     }},
    {"div-overflow-z", "a DIVU or DIVS overflow leaves Z as it was", true, false,
     [](const Case& c, const Outcome& o) {
       // Only Z may differ, and the recorded V must be set, which shows that the division did
       // overflow.
       return (opcode(c) & 0xF0C0) == 0x80C0 && o.reg_diff == kSr && sr_diff(c, o) == 4 && (c.after.r[17] & 2);
     }},
    {"bit-dn-time", "BCHG, BCLR and BSET on Dn cost the same for every bit number", false, true,
     [](const Case& c, const Outcome& o) { return bit_op_on_dn(opcode(c)) && o.cycles == c.cycles + 2; }},
    {"btst-imm-time", "BTST Dn,#<data> costs 8 cycles", false, true,
     [](const Case& c, const Outcome& o) { return (opcode(c) & 0xF1FF) == 0x013C && o.cycles == 8; }},
    {"andi-l-dn-time", "ANDI.L #,Dn costs 14 cycles", false, true,
     [](const Case& c, const Outcome& o) { return (opcode(c) & 0xFFF8) == 0x0280 && o.cycles == 14; }},
};

struct GroupTally {
  uint32_t cases = 0, state_pass = 0, state_fail = 0, cycles_pass = 0, cycles_fail = 0, unexplained = 0;
  // One counter per entry of kRules, under the same index.
  std::vector<uint32_t> rule_hits = std::vector<uint32_t>(std::size(kRules), 0);
};

Outcome run_case(const Case& c) {
  load_cpu(c.before);
  // The clock starts at 0 and the target is 1, so the cost of the first instruction already
  // reaches it and just one is run.
  cpu68k_advance_to(1);
  Outcome o{};
  // The core's clock counts 7 units to a 68000 cycle: 28 units are 4 cycles.
  o.cycles = cpu68k_main.clock / 7;
  o.we_faulted = cpu68k_main.fault_active != 0;
  o.fault_addr = cpu68k_main.fault_addr;
  o.fault_rw = cpu68k_main.fault_rw;
  save_cpu(o.got);
  o.reg_diff = 0;
  for (int i = 0; i < 19; ++i)
    if (o.got.r[i] != c.after.r[i]) o.reg_diff |= 1u << i;
  o.regs_ok = o.reg_diff == 0;
  o.mem_diff = 0;
  for (auto& [a, w] : c.after.ram) o.mem_diff |= peek_word(a) ^ w;
  o.mem_ok = o.mem_diff == 0;
  o.cycles_ok = o.cycles == c.cycles;
  return o;
}

// Zeroes only the words a case can be expected to touch, which is far cheaper than wiping 16 MB
// each time. It must come after print_mismatch, which still reads the results from memory.
void clear_case_memory(const Case& c) {
  for (auto& [a, w] : c.before.ram) poke_word(a, 0);
  for (auto& [a, w] : c.after.ram) poke_word(a, 0);
  // Our own stack traffic may land beside the recorded addresses.
  for (uint32_t i = 8; i < 17; ++i)
    for (uint32_t base : {c.before.r[i], c.after.r[i], cpu68k_main.a[7]})
      for (uint32_t off = 0; off < 64; off += 2) poke_word(base - 32 + off, 0);
}

void print_mismatch(const Case& c, const Outcome& o) {
  static const char* names[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                  "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};
  std::printf("  %s:", c.name.c_str());
  for (int i = 0; i < 19; ++i)
    if (o.got.r[i] != c.after.r[i]) std::printf(" %s=%08x want %08x", names[i], o.got.r[i], c.after.r[i]);
  for (auto& [a, w] : c.after.ram)
    if (peek_word(a) != w) std::printf(" [%06x]=%04x want %04x", a, peek_word(a), w);
  if (!o.cycles_ok) std::printf(" cycles %u want %u", o.cycles, c.cycles);
  std::printf("\n");
}

// Returns false for a missing, foreign or truncated file as well as for unexplained cases, so a
// group that could not be read never counts as passed.
bool run_group(const std::string& dir, const std::string& group, bool verbose) {
  std::string path = dir + "/" + group + ".json.bin";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::printf("%-16s missing file %s\n", group.c_str(), path.c_str());
    return false;
  }
  std::vector<uint8_t> buf;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) buf.insert(buf.end(), chunk, chunk + n);
  std::fclose(f);
  Reader rd{buf};
  if (rd.u32() != kFileMagic) {
    std::printf("%-16s bad file\n", group.c_str());
    return false;
  }
  const uint32_t count = rd.u32();
  GroupTally t;
  for (uint32_t i = 0; i < count; ++i) {
    Case c;
    if (!read_case(rd, c)) {
      std::printf("%-16s truncated at case %u\n", group.c_str(), i);
      return false;
    }
    Outcome o = run_case(c);
    const bool state_ok = o.regs_ok && o.mem_ok;
    ++t.cases;
    ++(state_ok ? t.state_pass : t.state_fail);
    ++(o.cycles_ok ? t.cycles_pass : t.cycles_fail);
    if (!state_ok || !o.cycles_ok) {
      // What already matches starts out as excused, so a rule earns a hit only for a mismatch it
      // was needed for.
      bool state_excused = state_ok, cycles_excused = o.cycles_ok;
      for (size_t r = 0; r < std::size(kRules); ++r) {
        if (!kRules[r].applies(c, o)) continue;
        bool used = false;
        if (!state_excused && kRules[r].state) state_excused = used = true;
        if (!cycles_excused && kRules[r].cycles) cycles_excused = used = true;
        // Counts once per case even when the rule excuses both state and cycles.
        if (used) ++t.rule_hits[r];
      }
      if (!state_excused || !cycles_excused) {
        ++t.unexplained;
        // Without -v only the first five unexplained cases of a group are printed; the tally still
        // counts them all.
        if (verbose || t.unexplained <= 5) print_mismatch(c, o);
      }
    }
    // Runs for passing cases too, because the next case expects zero wherever it lists no word.
    clear_case_memory(c);
  }
  std::printf("%-16s %4u cases  state %4u pass %4u fail  cycles %4u pass %4u fail  unexplained %u", group.c_str(),
              t.cases, t.state_pass, t.state_fail, t.cycles_pass, t.cycles_fail, t.unexplained);
  for (size_t r = 0; r < std::size(kRules); ++r)
    if (t.rule_hits[r]) std::printf("  [%s %u]", kRules[r].name, t.rule_hits[r]);
  std::printf("\n");
  return t.unexplained == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (const char* env = std::getenv("QUENDEL_M68000_VECTORS")) dir = env;
  // An unset and an empty environment variable both end here. --dir is read later and so overrides
  // either.
  if (dir.empty()) dir = std::string(QUENDEL_SOURCE_DIR) + "/../shared/testdata/m68000";
  bool verbose = false;
  std::vector<std::string> groups;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
    else if (!std::strcmp(argv[i], "-v")) verbose = true;
    else groups.emplace_back(argv[i]);
  }
  // The LICENSE file stands for the whole data set: if it can't be opened, the run ends with 77,
  // the exit code test harnesses commonly take as "skipped" rather than failed.
  FILE* probe = std::fopen((dir + "/LICENSE").c_str(), "rb");
  if (!probe) {
    std::printf("no 68000 vectors at %s: skipped\n", dir.c_str());
    return 77;
  }
  std::fclose(probe);

  memory = static_cast<uint8_t*>(std::calloc(1u << 24, 1));
  // Each of the 256 slots covers 64 KB, so slot 0xFF starts at memory + 0xFF0000 and together they
  // span the 24-bit address space.
  for (uint32_t s = 0; s < 256; ++s)
    cpu68k_main.map[s] = cpu68k_map_slot{memory + (s << 16), nullptr, nullptr, nullptr, nullptr};

  bool all_ok = true;
  // &= does not short-circuit, so the remaining groups still run and report after one has failed.
  for (const std::string& g : groups) all_ok &= run_group(dir, g, verbose);
  std::printf("known differences:\n");
  for (const Rule& r : kRules) std::printf("  %-16s %s\n", r.name, r.reason);
  std::free(memory);
  return all_ok ? 0 : 1;
}
