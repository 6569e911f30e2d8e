// The SSP1601 interpreter: 16-bit instruction words decoded by their top
// seven bits (one table of jumps, threaded on GNU compilers, a switch
// elsewhere), the hot registers held in the interpreter's hands for the
// slice, the stack and programmable-memory registers through a table of
// handlers.
//
// Instruction fields: d = bits 4-7, s = bits 0-3. A pointer field names
// pointer i (bits 0-1) of bank j (bit 8: r0-r3 over RAM0, r4-r7 over RAM1)
// with modifier m (bits 2-3); pointer 3 of a bank is no pointer but RAM
// word m of that bank.
#include <cstring>

#include "cartridge/cart16.h"
#include "cartridge/svp/svp.h"
#include "console/bus68k.h"
#include "console/snapshot_bytes.h"

constinit ssp_record ssp_state{};
constinit svp_block* svp_attached = nullptr;

namespace {

ssp_record& s = ssp_state;

// The instruction that accesses a programmable-memory register, for its
// handlers; nothing of it outlives the access.
struct ssp_access {
  uint16_t op;       // the instruction word
  uint16_t op_addr;  // its address
};
constinit ssp_access run{};

// The slice in progress, kept in the interpreter's hands (registers) while it
// runs; the record holds A, X, Y and ST again when it ends. Z and N are kept
// as the value they come from, so an instruction that sets them only stores
// its result: Z is `zn`'s low 32 bits being 0, N its bit 63.
struct ssp_cursor {
  const uint8_t* prog;
  int32_t budget;
  uint32_t pos;  // 16 bits
  uint32_t op;
  uint32_t a;         // the hot registers, authoritative while the slice runs
  uint32_t x, y, st;  // 16 bits each; Z and N of st stand in zn
  uint64_t zn;
};

constexpr int32_t SLICE_BUDGET = 800;
// The game's idle loops, by the address of the instruction that polls.
constexpr uint16_t IDLE_PM0_A = 0x0400;
constexpr uint16_t IDLE_PM0_B = 0xC28F;
constexpr uint16_t IDLE_PM4_B = 0x042A;
constexpr uint16_t IDLE_PM4_A = 0x2789;

enum : unsigned { REG_PM0 = 8, REG_XST = 11, REG_PM4 = 12 };

inline uint16_t word_at(const uint8_t* base, uint32_t index) {
  uint16_t v;
  std::memcpy(&v, base + 2 * index, 2);
  return v;
}
inline void word_put(uint8_t* base, uint32_t index, uint16_t v) { std::memcpy(base + 2 * index, &v, 2); }

inline uint16_t program_word(const ssp_cursor& c, uint16_t index) { return word_at(c.prog, index); }
inline uint16_t fetch(ssp_cursor& c) {
  const uint16_t w = word_at(c.prog, c.pos);
  c.pos = (c.pos + 1) & 0xFFFF;
  return w;
}

// --- Stack ---------------------------------------------------------------------

void stack_push(uint32_t v) {
  if (s.stack_ptr > 5) s.stack_ptr = 0;
  s.stack[s.stack_ptr++] = uint16_t(v);
}

uint32_t stack_pop() {
  s.stack_ptr = s.stack_ptr == 0 ? 5 : s.stack_ptr - 1;
  return s.stack[s.stack_ptr];
}

// --- Programmable memory ---------------------------------------------------------

int32_t pm_step(uint32_t mode) {
  const uint32_t k = (mode >> 11) & 7;
  const int32_t step = k == 0 ? 0 : k == 7 ? 128 : 1 << (k - 1);
  return (mode & 0x8000) ? -step : step;
}

void dram_put(uint32_t address, uint16_t v, uint32_t mode) {
  uint8_t* dram = svp_attached->dram;
  if (mode & 0x400) {
    // overwrite mode: only the non-zero nibbles replace
    uint16_t keep = 0;
    for (int n = 0; n < 16; n += 4)
      if (((v >> n) & 0xF) == 0) keep = uint16_t(keep | (0xF << n));
    v = uint16_t((word_at(dram, address) & keep) | v);
  }
  word_put(dram, address, v);
}

// A programming access: the PMC value armed by two PMC writes goes into the
// slot when the instruction moves between register 0 and the PM register.
inline bool pm_programming(unsigned slot, uint32_t* slots) {
  if (!(s.status & SSP_PMC_COMPLETE)) return false;
  if ((run.op & 0xFF0F) == 0 || (run.op & 0xFFF0) == 0) slots[slot] = s.pmc;
  s.status &= ~SSP_PMC_COMPLETE;
  return true;
}

inline bool pm_acts(unsigned slot) { return slot == 4 || (s.st & SSP_ST_PM_ENABLE); }

// Read of PM slot 0-4; false when the register answers as a plain register.
bool pm_read(unsigned slot, uint32_t& value) {
  value = 0;
  if (pm_programming(slot, s.pm_read)) return true;
  s.status &= ~SSP_PMC_HALF;
  if (!pm_acts(slot)) return false;
  uint32_t& sl = s.pm_read[slot];
  const uint32_t address = sl & 0xFFFF, mode = sl >> 16;
  if ((mode & 0xFFF0) == 0x0800) {
    value = word_at(cart16.rom_image, ((mode & 0xF) << 16) | address);
    sl += 1;
  } else if ((mode & 0x47FF) == 0x0018) {
    value = word_at(svp_attached->dram, address);
    sl += uint32_t(pm_step(mode));
  }
  s.pmc = sl;
  return true;
}

bool pm_write(unsigned slot, uint32_t value) {
  if (pm_programming(slot, s.pm_write)) return true;
  s.status &= ~SSP_PMC_HALF;
  if (!pm_acts(slot)) return false;
  uint32_t& sl = s.pm_write[slot];
  const uint32_t address = sl & 0xFFFF, mode = sl >> 16;
  if ((mode & 0x43FF) == 0x0018) {
    dram_put(address, uint16_t(value), mode);
    sl += uint32_t(pm_step(mode));
  } else if ((mode & 0xFBFF) == 0x4018) {
    dram_put(address, uint16_t(value), mode);
    sl += (address & 1) ? 31 : 1;
  } else if ((mode & 0x47FF) == 0x001C) {
    word_put(svp_attached->program, address & (SVP_IRAM_WORDS - 1), uint16_t(value));
    sl += uint32_t(pm_step(mode));
  }
  s.pmc = sl;
  return true;
}

// --- Register handlers ------------------------------------------------------------
// The interpreter takes registers 0-4, PC, P and AL itself; the stack, the
// programmable-memory registers, register 13 and PMC go through the table.
// The PM handlers see the instruction (`run.op`, `run.op_addr`) and ST of the
// moment.

uint32_t ssp_stack_pop() { return stack_pop(); }

uint32_t ssp_pm0_read() {
  uint32_t v;
  if (pm_read(0, v)) return v;
  v = s.pm[0];
  s.pm[0] = uint16_t(v & ~2u);
  if (!(v & 2) && (run.op_addr == IDLE_PM0_A || run.op_addr == IDLE_PM0_B)) s.status |= SSP_WAIT_PM0;
  return v;
}

template <unsigned SLOT> uint32_t ssp_pm_plain_read() {
  uint32_t v;
  if (pm_read(SLOT, v)) return v;
  return s.pm[SLOT];
}
uint32_t ssp_pm1_read() { return ssp_pm_plain_read<1>(); }
uint32_t ssp_pm2_read() { return ssp_pm_plain_read<2>(); }
uint32_t ssp_xst_read() { return ssp_pm_plain_read<3>(); }

uint32_t ssp_pm4_read() {
  uint32_t v;
  pm_read(4, v);
  if (v == 0) {
    if (run.op_addr == IDLE_PM4_B) s.status |= SSP_WAIT_PM4_B;
    else if (run.op_addr == IDLE_PM4_A) s.status |= SSP_WAIT_PM4_A;
  }
  return v;
}

uint32_t ssp_ext_read_zero() { return 0; }

uint32_t ssp_pmc_read() {
  const uint32_t address = s.pmc & 0xFFFF;
  if (!(s.status & SSP_PMC_HALF)) {
    s.status |= SSP_PMC_HALF;
    return address;
  }
  s.status = (s.status & ~SSP_PMC_HALF) | SSP_PMC_COMPLETE;
  return ((address << 4) & 0xFFF0) | ((address >> 4) & 0xF);
}

void ssp_stack_push(uint32_t v) { stack_push(v); }

template <unsigned SLOT> void ssp_pm_plain_write(uint32_t v) {
  if (!pm_write(SLOT, v)) s.pm[SLOT] = uint16_t(v);
}
void ssp_pm0_write(uint32_t v) { ssp_pm_plain_write<0>(v); }
void ssp_pm1_write(uint32_t v) { ssp_pm_plain_write<1>(v); }
void ssp_pm2_write(uint32_t v) { ssp_pm_plain_write<2>(v); }
void ssp_xst_write(uint32_t v) {
  if (pm_write(3, v)) return;
  s.pm[3] = uint16_t(v);
  s.pm[0] |= 1;
}
void ssp_pm4_write(uint32_t v) { pm_write(4, v); }

void ssp_pmc_write(uint32_t v) {
  v &= 0xFFFF;
  if (!(s.status & SSP_PMC_HALF)) {
    s.pmc = (s.pmc & 0xFFFF0000) | v;
    s.status |= SSP_PMC_HALF;
  } else {
    s.pmc = (s.pmc & 0xFFFF) | (v << 16);
    s.status = (s.status & ~SSP_PMC_HALF) | SSP_PMC_COMPLETE;
  }
}

struct ssp_reg_table {
  uint32_t (*read[16])();
  void (*write[16])(uint32_t);
};

constexpr ssp_reg_table ssp_reg_handlers = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, ssp_stack_pop, nullptr, nullptr, ssp_pm0_read, ssp_pm1_read,
     ssp_pm2_read, ssp_xst_read, ssp_pm4_read, ssp_ext_read_zero, ssp_pmc_read, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, ssp_stack_push, nullptr, nullptr, ssp_pm0_write, ssp_pm1_write,
     ssp_pm2_write, ssp_xst_write, ssp_pm4_write, nullptr, ssp_pmc_write, nullptr},
};

// Z and N from a result (Z: it is 0, else N: its bit 31), or as ST holds them.
inline uint64_t zn_of_result(uint32_t r) { return uint64_t(int64_t(int32_t(r))); }
inline uint64_t zn_of_st(uint32_t st) { return ((st & SSP_ST_Z) ? 0 : 1) | (uint64_t(st & SSP_ST_N) << 48); }
inline void set_zn(ssp_cursor& c, uint32_t r) { c.zn = zn_of_result(r); }
inline bool flag_z(const ssp_cursor& c) { return uint32_t(c.zn) == 0; }
inline bool flag_n(const ssp_cursor& c) { return (c.zn >> 63) != 0; }
inline uint32_t st_value(const ssp_cursor& c) {
  return (c.st & ~uint32_t(SSP_ST_Z | SSP_ST_N)) | (flag_z(c) ? SSP_ST_Z : 0) | (flag_n(c) ? SSP_ST_N : 0);
}

// A register is read only by instructions of one word, so the address of the
// instruction that reads is the word before the position.
inline void pm_hand_over(const ssp_cursor& c) {
  run.op = uint16_t(c.op);
  run.op_addr = uint16_t(c.pos - 1);
  s.st = uint16_t(st_value(c));
}

inline uint32_t product(const ssp_cursor& c) { return uint32_t(int32_t(int16_t(c.x)) * int32_t(int16_t(c.y))) << 1; }

inline bool condition(const ssp_cursor& c, uint32_t op) {
  const bool want = (op >> 8) & 1;
  switch ((op >> 4) & 0xF) {
    case 0: return true;
    case 5: return flag_z(c) == want;
    case 7: return flag_n(c) == want;
    default: return false;
  }
}

inline uint32_t reg_read(ssp_cursor& c, unsigned n) {
  switch (n) {
    case 0: return s.r0 >> 16;
    case 1: return c.x;
    case 2: return c.y;
    case 3: return c.a >> 16;
    case 4: return st_value(c);
    case 6: return c.pos;
    case 7: s.p = product(c); return s.p >> 16;
    case 15:
      if (c.op == 0x000F) s.status &= ~(SSP_PMC_HALF | SSP_PMC_COMPLETE);
      return c.a & 0xFFFF;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
      pm_hand_over(c);
      const uint32_t v = ssp_reg_handlers.read[n]() & 0xFFFF;
      // the game's idle loops end the slice after this instruction
      if (s.status & SSP_WAITS) c.budget = 1;
      return v;
    }
    default: return ssp_reg_handlers.read[n]() & 0xFFFF;
  }
}

inline void reg_write(ssp_cursor& c, unsigned n, uint32_t v) {
  switch (n) {
    case 0: return;
    case 1: c.x = v & 0xFFFF; return;
    case 2: c.y = v & 0xFFFF; return;
    case 3: c.a = (c.a & 0xFFFF) | (v << 16); return;
    case 4:
      c.st = v & 0xFFFF;
      c.zn = zn_of_st(v);
      return;
    case 6:
      c.pos = v & 0xFFFF;
      --c.budget;
      return;
    case 7:
    case 13: return;
    case 15: c.a = (c.a & 0xFFFF0000) | (v & 0xFFFF); return;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      pm_hand_over(c);
      ssp_reg_handlers.write[n](v & 0xFFFF);
      return;
    default: ssp_reg_handlers.write[n](v & 0xFFFF);
  }
}

// --- RAM through pointers ----------------------------------------------------------

// Loads step their pointer by the modifier: 0 none, 1 up, 2 down and 3 up
// modulo 2^k (k = ST bits 0-2; 0 is the plain 8-bit wrap). One table by
// modifier and k gives the bits that change (high byte) and the step.
struct load_steps {
  uint16_t v[32];
  constexpr load_steps() : v{} {
    constexpr int8_t step[4] = {0, 1, -1, 1};
    for (unsigned m = 0; m < 4; ++m)
      for (unsigned k = 0; k < 8; ++k) {
        const unsigned mask = (m >= 2 && k) ? (1u << k) - 1 : 0xFF;
        v[m * 8 + k] = uint16_t(mask << 8 | uint8_t(step[m]));
      }
  }
};
constexpr load_steps LOAD_STEP{};

inline uint8_t load_step(const ssp_cursor& c, uint8_t r, unsigned m) {
  const uint32_t t = LOAD_STEP.v[m * 8 + (c.st & SSP_ST_MODULO)], mask = t >> 8;
  return uint8_t((r & ~mask) | ((r + t) & mask));
}

inline uint16_t ram_load(const ssp_cursor& c, unsigned bank, unsigned i, unsigned m) {
  uint16_t* ram = s.ram + bank * 256;
  if (i == 3) return ram[m];
  uint8_t& r = s.ptr[bank * 4 + i];
  const uint16_t v = ram[r];
  r = load_step(c, r, m);
  return v;
}

inline void ram_store(unsigned bank, unsigned i, unsigned m, uint32_t v) {
  uint16_t* ram = s.ram + bank * 256;
  if (i == 3) {
    ram[m] = uint16_t(v);
    return;
  }
  uint8_t& r = s.ptr[bank * 4 + i];
  ram[r] = uint16_t(v);
  if (m == 2) --r;
  else if (m != 0) ++r;
}

// The RAM word holds a program address; it steps on after the read.
inline uint16_t ram_indirect(const ssp_cursor& c, unsigned bank, unsigned i, unsigned m) {
  uint16_t* ram = s.ram + bank * 256;
  uint16_t* cell;
  if (i == 3) cell = &ram[m];
  else if (m == 0) cell = &ram[s.ptr[bank * 4 + i]];
  else return 0;
  const uint16_t v = program_word(c, *cell);
  ++*cell;
  return v;
}

// Pointer field of the instruction.
inline unsigned f_bank(uint32_t op) { return (op >> 8) & 1; }
inline unsigned f_ptr(uint32_t op) { return op & 3; }
inline unsigned f_mod(uint32_t op) { return (op >> 2) & 3; }
// Pointer register r(bits 0-1 + 4 x bit 8).
inline unsigned f_preg(uint32_t op) { return (op & 3) | ((op >> 6) & 4); }

inline uint16_t ram_load(const ssp_cursor& c, uint32_t op) { return ram_load(c, f_bank(op), f_ptr(op), f_mod(op)); }

// Multiply forms: X from RAM0 by bits 0-3, Y from RAM1 by bits 4-7.
inline void multiply_loads(ssp_cursor& c, uint32_t op) {
  const uint16_t x = ram_load(c, 0, op & 3, (op >> 2) & 3);
  const uint16_t y = ram_load(c, 1, (op >> 4) & 3, (op >> 6) & 3);
  c.x = x;
  c.y = y;
}

// --- ALU ---------------------------------------------------------------------------
// Group g = instruction >> 9 with g >> 4 the operation (1 subtract, 3
// compare, 4 add, 5 and, 6 or, 7 exclusive or) and g & 0xF the operand form
// (0 register, 1 RAM through a pointer, 3 RAM word, 4 immediate, 5 double
// indirection, 9 pointer register, 0xC the low byte).

enum : unsigned { ALU_SUB = 1, ALU_CMP = 3, ALU_ADD = 4, ALU_AND = 5, ALU_OR = 6, ALU_EOR = 7 };

template <unsigned FORM> inline uint32_t alu_operand(ssp_cursor& c, uint32_t op) {
  if constexpr (FORM == 0x0) {
    const unsigned src = op & 0xF;
    if (src == 3) return c.a;
    if (src == 7) return s.p = product(c);
    return reg_read(c, src) << 16;
  } else if constexpr (FORM == 0x1) {
    return uint32_t(ram_load(c, op)) << 16;
  } else if constexpr (FORM == 0x3) {
    return uint32_t(s.ram[op & 0x1FF]) << 16;
  } else if constexpr (FORM == 0x4) {
    return uint32_t(fetch(c)) << 16;
  } else if constexpr (FORM == 0x5) {
    return uint32_t(ram_indirect(c, f_bank(op), f_ptr(op), f_mod(op))) << 16;
  } else if constexpr (FORM == 0x9) {
    return uint32_t(s.ptr[f_preg(op)]) << 16;
  } else {
    static_assert(FORM == 0xC);
    return (op & 0xFF) << 16;
  }
}

template <unsigned G> inline void alu(ssp_cursor& c, uint32_t op) {
  constexpr unsigned KIND = G >> 4;
  const uint32_t v = alu_operand<G & 0xF>(c, op);
  uint32_t r;
  if constexpr (KIND == ALU_SUB) r = c.a = c.a - v;
  else if constexpr (KIND == ALU_CMP) r = c.a - v;
  else if constexpr (KIND == ALU_ADD) r = c.a = c.a + v;
  else if constexpr (KIND == ALU_AND) r = c.a &= v;
  else if constexpr (KIND == ALU_OR) r = c.a |= v;
  else r = c.a ^= v;
  if constexpr (KIND <= ALU_ADD) c.st &= 0x0FFF;
  set_zn(c, r);
}

inline void modify_a(ssp_cursor& c, uint32_t op) {
  if (!condition(c, op)) return;
  switch (op & 7) {
    case 2: c.a = uint32_t(int32_t(c.a) >> 1); break;
    case 3: c.a <<= 1; break;
    case 6: c.a = 0u - c.a; break;
    case 7:
      if (int32_t(c.a) < 0) c.a = 0u - c.a;
      break;
    default: break;
  }
  set_zn(c, c.a);
}

constexpr bool is_alu_group(unsigned g) {
  const unsigned kind = g >> 4, form = g & 0xF;
  const bool kind_ok = kind == ALU_SUB || kind == ALU_CMP || (kind >= ALU_ADD && kind <= ALU_EOR);
  return kind_ok && (form <= 1 || (form >= 3 && form <= 5) || form == 9 || form == 0xC);
}

template <bool SUBTRACT> inline void multiply_accumulate(ssp_cursor& c, uint32_t op) {
  if constexpr (SUBTRACT) c.a -= product(c);
  else c.a += product(c);
  set_zn(c, c.a);
  multiply_loads(c, op);
}

// The operation of instruction group G (instruction >> 9); groups without
// one do nothing.
template <unsigned G> [[gnu::always_inline]] inline void group(ssp_cursor& c, uint32_t op) {
  const unsigned d = (op >> 4) & 0xF;
  if constexpr (G == 0x00) {
    if (op == 0) return;
    if (op == 0x0037) {
      c.a = s.p = product(c);
      return;
    }
    reg_write(c, d, reg_read(c, op & 0xF));
  } else if constexpr (G == 0x01) {
    reg_write(c, d, ram_load(c, op));
  } else if constexpr (G == 0x02) {
    ram_store(f_bank(op), f_ptr(op), f_mod(op), reg_read(c, d));
  } else if constexpr (G == 0x03) {
    c.a = (c.a & 0xFFFF) | (uint32_t(s.ram[op & 0x1FF]) << 16);
  } else if constexpr (G == 0x04) {
    reg_write(c, d, fetch(c));
  } else if constexpr (G == 0x05) {
    reg_write(c, d, ram_indirect(c, f_bank(op), f_ptr(op), f_mod(op)));
  } else if constexpr (G == 0x06) {
    ram_store(f_bank(op), f_ptr(op), f_mod(op), fetch(c));
  } else if constexpr (G == 0x07) {
    s.ram[op & 0x1FF] = uint16_t(c.a >> 16);
  } else if constexpr (G == 0x09) {
    reg_write(c, d, s.ptr[f_preg(op)]);
  } else if constexpr (G == 0x0A) {
    s.ptr[f_preg(op)] = uint8_t(reg_read(c, d));
  } else if constexpr (G >= 0x0C && G <= 0x0F) {
    s.ptr[(op >> 8) & 7] = uint8_t(op);
  } else if constexpr (G == 0x1B) {
    multiply_accumulate<true>(c, op);
  } else if constexpr (G == 0x4B) {
    multiply_accumulate<false>(c, op);
  } else if constexpr (G == 0x5B) {
    c.a = 0;
    c.st &= 0x0FFF;
    c.zn = zn_of_st(0);
    multiply_loads(c, op);
  } else if constexpr (G == 0x24) {
    const uint16_t target = fetch(c);
    if (!condition(c, op)) return;
    stack_push(c.pos);
    c.pos = target;
    --c.budget;
  } else if constexpr (G == 0x25) {
    reg_write(c, d, program_word(c, uint16_t(c.a >> 16)));
  } else if constexpr (G == 0x26) {
    const uint16_t target = fetch(c);
    if (!condition(c, op)) return;
    c.pos = target;
    --c.budget;
  } else if constexpr (G == 0x48) {
    modify_a(c, op);
  } else if constexpr (is_alu_group(G)) {
    alu<G>(c, op);
  }
}

// Every group number, for the two dispatchers below.
// clang-format off
#define SSP_GROUPS(X) \
  X(0x00) X(0x01) X(0x02) X(0x03) X(0x04) X(0x05) X(0x06) X(0x07) \
  X(0x08) X(0x09) X(0x0A) X(0x0B) X(0x0C) X(0x0D) X(0x0E) X(0x0F) \
  X(0x10) X(0x11) X(0x12) X(0x13) X(0x14) X(0x15) X(0x16) X(0x17) \
  X(0x18) X(0x19) X(0x1A) X(0x1B) X(0x1C) X(0x1D) X(0x1E) X(0x1F) \
  X(0x20) X(0x21) X(0x22) X(0x23) X(0x24) X(0x25) X(0x26) X(0x27) \
  X(0x28) X(0x29) X(0x2A) X(0x2B) X(0x2C) X(0x2D) X(0x2E) X(0x2F) \
  X(0x30) X(0x31) X(0x32) X(0x33) X(0x34) X(0x35) X(0x36) X(0x37) \
  X(0x38) X(0x39) X(0x3A) X(0x3B) X(0x3C) X(0x3D) X(0x3E) X(0x3F) \
  X(0x40) X(0x41) X(0x42) X(0x43) X(0x44) X(0x45) X(0x46) X(0x47) \
  X(0x48) X(0x49) X(0x4A) X(0x4B) X(0x4C) X(0x4D) X(0x4E) X(0x4F) \
  X(0x50) X(0x51) X(0x52) X(0x53) X(0x54) X(0x55) X(0x56) X(0x57) \
  X(0x58) X(0x59) X(0x5A) X(0x5B) X(0x5C) X(0x5D) X(0x5E) X(0x5F) \
  X(0x60) X(0x61) X(0x62) X(0x63) X(0x64) X(0x65) X(0x66) X(0x67) \
  X(0x68) X(0x69) X(0x6A) X(0x6B) X(0x6C) X(0x6D) X(0x6E) X(0x6F) \
  X(0x70) X(0x71) X(0x72) X(0x73) X(0x74) X(0x75) X(0x76) X(0x77) \
  X(0x78) X(0x79) X(0x7A) X(0x7B) X(0x7C) X(0x7D) X(0x7E) X(0x7F)
// clang-format on

ssp_cursor slice_begin() {
  // A slice that starts waiting runs a single instruction.
  return {svp_attached->program, (s.status & SSP_WAITS) ? 1 : SLICE_BUDGET, s.pc, 0, s.a, s.x, s.y, s.st,
          zn_of_st(s.st)};
}

void slice_end(const ssp_cursor& c) {
  s.a = c.a;
  s.x = uint16_t(c.x);
  s.y = uint16_t(c.y);
  s.st = uint16_t(st_value(c));
  s.p = product(c);
  s.pc = c.pos;
}

// The portable dispatch: one switch on the group.
void slice_switched() {
  ssp_cursor c = slice_begin();
  do {
    c.op = fetch(c);
    switch (c.op >> 9) {
#define SSP_GROUP_CASE(G) \
  case G: group<G>(c, c.op); break;
      SSP_GROUPS(SSP_GROUP_CASE)
#undef SSP_GROUP_CASE
      default: break;
    }
  } while (--c.budget > 0);
  slice_end(c);
}

#if defined(__GNUC__)
// Threaded dispatch: each group's code ends in its own jump to the next
// instruction's, so the branch predictor learns which group follows which.
void slice_threaded() {
#define SSP_GROUP_LABEL(G) &&group_##G,
  static void* const groups[128] = {SSP_GROUPS(SSP_GROUP_LABEL)};
#undef SSP_GROUP_LABEL
  ssp_cursor c = slice_begin();
  c.op = fetch(c);
  goto* groups[c.op >> 9];
#define SSP_GROUP_CODE(G)         \
  group_##G : group<G>(c, c.op);  \
  if (--c.budget <= 0) goto done; \
  c.op = fetch(c);                \
  goto* groups[c.op >> 9];
  SSP_GROUPS(SSP_GROUP_CODE)
#undef SSP_GROUP_CODE
done:
  slice_end(c);
}
#endif

#undef SSP_GROUPS

}  // namespace

void ssp_exec_slice() {
  if (!svp_attached) return;
#if defined(__GNUC__)
  slice_threaded();
#else
  slice_switched();
#endif
}

void ssp_exec_slice_switched() {
  if (svp_attached) slice_switched();
}

void ssp_restart() {
  if (!svp_attached) return;
  constexpr uint32_t rom_from = SVP_IRAM_WORDS * 2;
  std::memcpy(svp_attached->program + rom_from, cart16.rom_image + rom_from, sizeof svp_attached->program - rom_from);
  s.pc = 0x0400;
  s.st = 0;
  s.stack_ptr = 0;
  s.r0 = 0xFFFF0000;
  s.status = 0;
}

// --- 68000 views -------------------------------------------------------------------

void svp_dram_store16(uint32_t address, uint32_t data) {
  word_put(svp_attached->dram, (address & 0x1FFFE) >> 1, uint16_t(data));
  if (!(data & 0xFFFF)) return;
  if ((address & 0xFFFFFE) == 0x30FE06) s.status &= ~SSP_WAIT_PM4_A;
  else if ((address & 0xFFFFFE) == 0x30FE08) s.status &= ~SSP_WAIT_PM4_B;
}

// Both views rearrange the bits of the 68000 word address into a DRAM byte
// offset within the first 32 KB.
uint32_t svp_cell_view1_fetch16(uint32_t address) {
  const uint32_t w = address >> 1;
  const uint32_t offset = ((w >> 5) & 0x7E) | ((w & 0x3E) << 6) | (w & 0x7000);
  return word_at(svp_attached->dram, offset >> 1);
}

uint32_t svp_cell_view2_fetch16(uint32_t address) {
  const uint32_t w = address >> 1;
  const uint32_t offset = ((w >> 4) & 0x7E) | ((w & 0x1E) << 6) | (w & 0x7800);
  return word_at(svp_attached->dram, offset >> 1);
}

uint32_t svp_status_read16(uint32_t address) {
  if (svp_attached) {
    switch (address & 0xFF) {
      case 0x00:
      case 0x02: return s.pm[3];
      case 0x04: {
        const uint32_t v = s.pm[0];
        s.pm[0] = uint16_t(v & ~1u);
        return v;
      }
      default: break;
    }
  }
  return bus68k_openbus_read16(address);
}

void svp_status_write16(uint32_t address, uint32_t data) {
  if (!svp_attached) return;
  const uint32_t low = address & 0xFF;
  if (low != 0x00 && low != 0x02) return;
  s.pm[3] = uint16_t(data);
  s.pm[0] |= 2;
  s.status &= ~SSP_WAIT_PM0;
}

// --- Save state --------------------------------------------------------------------
// The DSP state in its fixed layout: RAM0 and RAM1, sixteen 32-bit register
// slots (a 16-bit register in the upper half; A, P and PMC whole), r0-r7,
// the stack, the PM read and write slots, ssp_status, 120 reserved bytes.

namespace {

constexpr size_t STATE_RESERVED = 120;
constexpr uint16_t STACK_DEPTH = 6;

uint32_t reg_slot(unsigned n) {
  switch (n) {
    case 0: return s.r0;
    case 1: return uint32_t(s.x) << 16;
    case 2: return uint32_t(s.y) << 16;
    case 3: return s.a;
    case 4: return uint32_t(s.st) << 16;
    case 5: return uint32_t(s.stack_ptr) << 16;
    case 6: return uint32_t(s.pc) << 16;
    case 7: return s.p;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return uint32_t(s.pm[n - 8]) << 16;
    case 14: return s.pmc;
    default: return 0;  // 13 reads 0, 15 (AL) lives in A
  }
}

void reg_slot_set(unsigned n, uint32_t v) {
  const uint16_t hi = uint16_t(v >> 16);
  switch (n) {
    case 0: s.r0 = v; break;
    case 1: s.x = hi; break;
    case 2: s.y = hi; break;
    case 3: s.a = v; break;
    case 4: s.st = hi; break;
    case 5: s.stack_ptr = hi > STACK_DEPTH ? 0 : hi; break;
    case 6: s.pc = hi; break;
    case 7: s.p = v; break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: s.pm[n - 8] = hi; break;
    case 14: s.pmc = v; break;
    default: break;
  }
}

}  // namespace

size_t svp_snapshot_write(uint8_t* dst) {
  snapshot_writer w{dst};
  for (uint32_t i = 0; i < SVP_IRAM_WORDS; ++i) w.put16(word_at(svp_attached->program, i));
  for (uint32_t i = 0; i < SVP_DRAM_WORDS; ++i) w.put16(word_at(svp_attached->dram, i));
  for (uint16_t v : s.ram) w.put16(v);
  for (unsigned n = 0; n < 16; ++n) w.put32(reg_slot(n));
  for (uint8_t r : s.ptr) w.put8(r);
  for (uint16_t v : s.stack) w.put16(v);
  for (uint32_t v : s.pm_read) w.put32(v);
  for (uint32_t v : s.pm_write) w.put32(v);
  w.put32(s.status);
  for (size_t i = 0; i < STATE_RESERVED; ++i) w.put8(0);
  return size_t(w.p - dst);
}

size_t svp_snapshot_read(const uint8_t* src) {
  snapshot_reader r{src};
  for (uint32_t i = 0; i < SVP_IRAM_WORDS; ++i) word_put(svp_attached->program, i, uint16_t(r.get16()));
  for (uint32_t i = 0; i < SVP_DRAM_WORDS; ++i) word_put(svp_attached->dram, i, uint16_t(r.get16()));
  for (uint16_t& v : s.ram) v = uint16_t(r.get16());
  for (unsigned n = 0; n < 16; ++n) reg_slot_set(n, r.get32());
  for (uint8_t& p : s.ptr) p = uint8_t(r.get8());
  for (uint16_t& v : s.stack) v = uint16_t(r.get16());
  for (uint32_t& v : s.pm_read) v = r.get32();
  for (uint32_t& v : s.pm_write) v = r.get32();
  s.status = r.get32();
  r.p += STATE_RESERVED;
  return size_t(r.p - src);
}
