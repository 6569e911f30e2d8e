// The sub CPU: where its run entry, interrupt acceptance and reset differ from
// the main CPU's, and the recorded single-instruction cases run on both
// builds, which must agree but for the clock unit and TAS's write-back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "megacd/gate_array.h"
#include "megacd/mcd_fixture.h"

namespace mcd_test {
namespace {

constexpr uint16_t BRA_SELF = 0x60FE;

class SubCpu : public MegaCd {
 protected:
  void SetUp() override {
    MegaCd::SetUp();
    sub_program(0x3000, {BRA_SELF});  // every interrupt lands here
    for (uint32_t n = 25; n <= 30; ++n) sub_vector(n, 0x3000);
  }
};

TEST_F(SubCpu, LevelRaisedInsideARunIsTakenAtTheNextRunEntry) {
  // move.b #$10,$FF8033; move.b #4,$FF8037 (host clock: level 4 at once); 1: addq.w #1,d0; bra.s 1b
  sub_program(0x1000, {0x13FC, 0x0010, 0x00FF, 0x8033, 0x13FC, 0x0004, 0x00FF, 0x8037, 0x5240, 0x60FC}, 0x2000);
  cpu68k_sub.clock = 0;
  sub68k_advance_to(3184);
  EXPECT_EQ(cpu68k_sub.irq_level, 0x400u);
  EXPECT_GE(cpu68k_sub.pc, 0x1010u);  // still in its loop
  EXPECT_LE(cpu68k_sub.pc, 0x1012u);
  sub68k_advance_to(6368);
  EXPECT_EQ(cpu68k_sub.pc, 0x3000u);
  EXPECT_EQ(cpu68k_sub.sr_mask, 0x400u);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0);
  EXPECT_EQ(cpu68k_sub.irq_level, 0u);
}

TEST_F(SubCpu, HeldCpuKeepsItsInterruptPending) {
  sub_program(0x1000, {BRA_SELF}, 0x2000);
  cpu68k_sub.wait_state = 2;
  sub_write8(0xFF8033, 0x04);
  main_write8(0xA12000, 0x01);  // level 2 from the main CPU
  const uint32_t clock = cpu68k_sub.clock;
  sub68k_advance_to(clock + 1000);
  EXPECT_EQ(cpu68k_sub.pc, 0x1000u);
  EXPECT_EQ(cpu68k_sub.clock, clock + 1000);
  EXPECT_EQ(mcd_unit.mcd_irq_pending_bits, 0x04);
  cpu68k_sub.wait_state = 0;
  sub68k_advance_to(clock + 1001);
  EXPECT_EQ(cpu68k_sub.pc, 0x3000u);
  EXPECT_EQ(main_read8(0xA12000) & 1, 0u);  // IFL2 cleared by the acceptance
}

TEST_F(SubCpu, StopEndsTheSliceAndAnInterruptResumesIt) {
  sub_program(0x1000, {0x4E72, 0x2000, BRA_SELF});  // stop #$2000
  cpu68k_sub.clock = 0;
  sub68k_advance_to(1000);
  EXPECT_EQ(cpu68k_sub.wait_state, 1u);
  EXPECT_EQ(cpu68k_sub.clock, 1000u);  // exactly the slice's end
  sub_write8(0xFF8033, 0x04);
  main_write8(0xA12000, 0x01);
  sub68k_advance_to(1001);
  EXPECT_EQ(cpu68k_sub.wait_state, 0u);
  EXPECT_EQ(cpu68k_sub.clock, 1000u + 176);
  EXPECT_EQ(cpu68k_direct_read32<S>(cpu68k_sub.a[7] + 2), 0x1004u);
}

TEST_F(SubCpu, ZeroVectorTakesTheUninitialisedInterruptVector) {
  sub_vector(26, 0);  // level 2
  sub_vector(15, 0x3100);
  sub_program(0x3100, {BRA_SELF});
  sub_program(0x1000, {BRA_SELF}, 0x2000);
  sub_write8(0xFF8033, 0x04);
  main_write8(0xA12000, 0x01);
  sub68k_advance_to(cpu68k_sub.clock + 1);
  EXPECT_EQ(cpu68k_sub.pc, 0x3100u);
}

TEST_F(SubCpu, TasWritesItsOperandBack) {
  mcd_bytes(mcd_unit.mcd_prg_ram)[0x2001 ^ 1] = 0x05;
  sub_program(0x1000, {0x4AD0, BRA_SELF});  // tas (a0)
  cpu68k_sub.a[0] = 0x2001;
  sub68k_advance_to(cpu68k_sub.clock + 1);
  EXPECT_EQ(mcd_bytes(mcd_unit.mcd_prg_ram)[0x2001 ^ 1], 0x85);
  EXPECT_EQ(cpu68k_sr_image<S>() & 0x0C, 0u);  // N and Z from the byte read: both clear
}

TEST_F(SubCpu, ResetAndRegisterPeek) {
  sub_vector(0, 0x7F000);
  sub_vector(1, 0x1000);
  cpu68k_sub.sr_s = 0;
  cpu68k_sub.a[7] = 0x5000;  // user stack
  const uint32_t clock = cpu68k_sub.clock;
  sub68k_restart();
  EXPECT_EQ(cpu68k_sub.clock, clock + 160);
  EXPECT_EQ(cpu68k_sub.pc, 0x1000u);
  EXPECT_EQ(sub68k_peek_reg(17) & 0x2700, 0x2700u);
  EXPECT_EQ(sub68k_peek_reg(20), 0x7F000u);
  EXPECT_EQ(sub68k_peek_reg(19), 0x5000u);  // the saved USP in supervisor mode
  sub68k_write_sr(0x0000);
  EXPECT_EQ(sub68k_peek_reg(19), 0x5000u);  // A7 itself in user mode
  EXPECT_EQ(cpu68k_sub.a[7], 0x5000u);
}

// --- The recorded cases on both builds -----------------------------------------

struct vector_case {
  uint32_t regs[19];  // d0-d7, a0-a6, usp, ssp, sr, pc (next prefetch)
  uint32_t opcode;
  std::vector<std::pair<uint32_t, uint16_t>> ram;
  std::vector<uint32_t> written;  // the addresses of the recorded final state
};

struct reader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  uint32_t u32() {
    if (at + 4 > b.size()) return at = b.size(), 0;
    const uint32_t v = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
    at += 4;
    return v;
  }
  uint16_t u16() {
    if (at + 2 > b.size()) return at = b.size(), 0;
    const uint16_t v = uint16_t(b[at] | b[at + 1] << 8);
    at += 2;
    return v;
  }
  bool ok() const { return at < b.size(); }
};

void read_state(reader& r, vector_case& c, bool keep) {
  r.u32();
  r.u32();
  uint32_t regs[19];
  for (uint32_t& v : regs) v = r.u32();
  const uint32_t ir = r.u32();
  r.u32();
  const uint32_t n = r.u32();
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    const uint32_t a = r.u32();
    const uint16_t w = r.u16();
    if (keep) c.ram.emplace_back(a & 0xFFFFFE, w);
    else c.written.push_back(a & 0xFFFFFE);
  }
  if (keep) {
    std::memcpy(c.regs, regs, sizeof regs);
    c.opcode = ir & 0xFFFF;
  }
}

std::vector<vector_case> read_cases(const std::vector<uint8_t>& bytes) {
  std::vector<vector_case> cases;
  reader r{bytes};
  if (r.u32() != 0x1A3F5D71) return cases;
  const uint32_t count = r.u32();
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    vector_case c{};
    const size_t start = r.at;
    const uint32_t size = r.u32();
    r.u32();
    r.u32();
    r.u32();
    r.at += r.u32();  // the name
    read_state(r, c, true);
    read_state(r, c, false);
    r.at = start + size;
    cases.push_back(std::move(c));
  }
  return cases;
}

// The 68000 bus as plain memory for both instances, in the map's host layout.
std::vector<uint8_t>& flat_memory() {
  static std::vector<uint8_t> mem(0x1000000);
  return mem;
}

// Data writes through the map, recorded: odd word accesses and TAS's
// write-back reach words the recorded case does not list.
std::vector<uint32_t> data_writes;
void recording_write8(uint32_t a, uint32_t v) {
  data_writes.push_back(a & 0xFFFFFE);
  flat_memory()[(a & 0xFFFFFF) ^ 1] = uint8_t(v);
}
void recording_write16(uint32_t a, uint32_t v) {
  data_writes.push_back(a & 0xFFFFFE);
  data_writes.push_back((a + 1) & 0xFFFFFE);
  cpu68k_host_write16(flat_memory().data() + (a & 0xFF0000), a & 0xFFFF, v);
}

template <class T> void load(const vector_case& c) {
  cpu68k_state& s = T::cpu;
  uint8_t* mem = flat_memory().data();
  for (uint32_t slot = 0; slot < 256; ++slot)
    s.map[slot] = cpu68k_map_slot{mem + (slot << 16), nullptr, nullptr, recording_write8, recording_write16};
  for (auto& [a, w] : c.ram) cpu68k_host_write16(mem + (a & 0xFF0000), a & 0xFFFF, w);
  for (int i = 0; i < 8; ++i) s.d[i] = c.regs[i];
  for (int i = 0; i < 7; ++i) s.a[i] = c.regs[8 + i];
  const uint32_t sr = c.regs[17];
  s.sr_s = (sr >> 11) & 4;
  s.a[7] = s.sr_s ? c.regs[16] : c.regs[15];
  s.stack_save[0] = c.regs[15];
  s.stack_save[4] = c.regs[16];
  s.sr_t = sr & 0x8000;
  s.sr_mask = sr & 0x700;
  cpu68k_set_ccr<T>(sr);
  s.pc = c.regs[18] - 4;
  s.irq_level = 0;
  s.wait_state = 0;
  s.clock = 0;
  s.fault_enabled = 0;
  s.fault_active = 0;
}

struct outcome {
  uint32_t regs[19];
  uint32_t clock;
  std::vector<uint16_t> words;
};

// The words of every address a case names and of the stacks around A7.
std::vector<uint32_t> watched_addresses(const vector_case& c) {
  std::vector<uint32_t> at;
  for (auto& [a, w] : c.ram) at.push_back(a);
  for (uint32_t a : c.written) at.push_back(a);
  for (uint32_t sp : {c.regs[15], c.regs[16]})
    for (uint32_t off = 0; off < 64; off += 2) at.push_back((sp - 32 + off) & 0xFFFFFE);
  return at;
}

// The instance's registers and the words at at, which are then cleared.
template <class T> outcome capture(const std::vector<uint32_t>& at) {
  outcome o{};
  const cpu68k_state& s = T::cpu;
  for (int i = 0; i < 8; ++i) o.regs[i] = s.d[i];
  for (int i = 0; i < 7; ++i) o.regs[8 + i] = s.a[i];
  o.regs[15] = s.sr_s ? s.stack_save[0] : s.a[7];
  o.regs[16] = s.sr_s ? s.a[7] : s.stack_save[4];
  o.regs[17] = cpu68k_sr_image<T>();
  o.regs[18] = s.pc;
  o.clock = s.clock;
  uint8_t* mem = flat_memory().data();
  for (uint32_t a : at) {
    o.words.push_back(uint16_t(cpu68k_host_read16(mem + (a & 0xFF0000), a & 0xFFFF)));
    cpu68k_host_write16(mem + (a & 0xFF0000), a & 0xFFFF, 0);
  }
  return o;
}

TEST(SubCpuVectors, RecordedCasesAgreeWithTheMainBuild) {
  const char* env = std::getenv("QUENDEL_M68000_VECTORS");
  const std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : std::filesystem::path(QUENDEL_TESTDATA_DIR) / "m68000";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no recorded cases at " << dir;
  size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const vector_case& c : read_cases(bytes)) {
      const std::string where = entry.path().filename().string() + " opcode " + std::to_string(c.opcode);
      std::vector<uint32_t> at = watched_addresses(c);
      data_writes.clear();
      load<M>(c);
      cpu68k_advance_to(1);
      at.insert(at.end(), data_writes.begin(), data_writes.end());
      const outcome m = capture<M>(at);
      data_writes.clear();
      load<S>(c);
      sub68k_advance_to(1);
      const outcome s = capture<S>(at);
      const bool tas_memory = (c.opcode & 0xFFC0) == 0x4AC0 && (c.opcode & 0x38) != 0;
      for (uint32_t a : data_writes) {  // words only the sub CPU wrote
        uint8_t* page = flat_memory().data() + (a & 0xFF0000);
        if (!tas_memory) {
          ASSERT_EQ(cpu68k_host_read16(page, a & 0xFFFF), 0u) << where << " memory " << std::hex << a;
        }
        cpu68k_host_write16(page, a & 0xFFFF, 0);
      }
      for (int i = 0; i < 19; ++i) ASSERT_EQ(s.regs[i], m.regs[i]) << where << " register " << i;
      const bool stop = c.opcode == 0x4E72 && (c.regs[17] & 0x2000);  // ends exactly at the slice's end
      if (!stop) {
        ASSERT_EQ(uint64_t(s.clock) * 7, uint64_t(m.clock) * 4) << where;
      }
      for (size_t i = 0; i < at.size(); ++i) {
        if (tas_memory && s.words[i] != m.words[i]) {
          ASSERT_EQ(s.words[i] & ~0x8080u, m.words[i] & ~0x8080u) << where;  // written back with bit 7 set
          continue;
        }
        ASSERT_EQ(s.words[i], m.words[i]) << where << " memory " << std::hex << at[i];
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000u);
}

}  // namespace
}  // namespace mcd_test
