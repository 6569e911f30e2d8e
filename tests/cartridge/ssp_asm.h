#pragma once
// A small table-driven assembler for SSP1601 programs of ours, one
// instruction or label per line:
//
//   registers   -  x  y  a  st  stack  pc  p  pm0 pm1 pm2 xst pm4 ext pmc al
//   pointers    r0-r7; RAM through one: (r0) (r0+!) (r0-) (r0+) for modifiers
//               0-3 (r3 and r7 name RAM word m of their bank); ((r0)) reads the
//               program word the RAM word addresses and steps it
//   others      [n] RAM word n (0-511), #n immediate word, #<n low byte, (a)
//               the program word at AH, label or number as a target
//   conditions  always z nz n nn, or cond:F:B (field F, bit 8 = B)
//   mod ops     shr shl neg abs
//
//   ld d, s | ld d, (ri) | ld (ri), s | ld a, [n] | ld d, #n | ld d, ((ri))
//   ld (ri), #n | ld [n], a | ld d, ri | ld ri, s | ld ri, #<n | ld d, (a)
//   call c, t | bra c, t | mod c, op | mpys/mpya/mld (rX), (rY)
//   sub/cmp/add/and/or/eor a, operand   (register, (ri), [n], #n, ((ri)), ri, #<n)
//   .word n
//
// Programs start at word 0x0400 unless an "org n" line says otherwise.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ssp_asm {

enum kind { REG, REG_A, PTR, DIND, DIRECT, IMM16, IMM8, PREG, ACC_IND, COND, NAME };
// Where an operand goes in the instruction word.
enum place {
  AT_D,
  AT_S,
  AT_PTR,
  AT_PTR_Y,
  AT_DIRECT,
  AT_WORD,
  AT_LOW,
  AT_PREG,
  AT_PREG_HI,
  AT_COND,
  AT_MODOP,
  NOWHERE
};

struct operand_rule {
  kind k;
  place at;
};
struct row {
  const char* mnemonic;
  int count;
  operand_rule ops[2];
  uint16_t base;
};

constexpr uint16_t g(uint16_t group) { return uint16_t(group << 9); }
constexpr uint16_t alu(uint16_t op, uint16_t form) { return uint16_t(op << 13 | form << 9); }

inline const std::vector<row>& table() {
  static const std::vector<row> rows = [] {
    std::vector<row> r = {
        {"ld", 2, {{REG, AT_D}, {REG, AT_S}}, g(0x00)},
        {"ld", 2, {{REG, AT_D}, {PTR, AT_PTR}}, g(0x01)},
        {"ld", 2, {{PTR, AT_PTR}, {REG, AT_D}}, g(0x02)},
        {"ld", 2, {{REG_A, NOWHERE}, {DIRECT, AT_DIRECT}}, g(0x03)},
        {"ld", 2, {{REG, AT_D}, {IMM16, AT_WORD}}, g(0x04)},
        {"ld", 2, {{REG, AT_D}, {DIND, AT_PTR}}, g(0x05)},
        {"ld", 2, {{PTR, AT_PTR}, {IMM16, AT_WORD}}, g(0x06)},
        {"ld", 2, {{DIRECT, AT_DIRECT}, {REG_A, NOWHERE}}, g(0x07)},
        {"ld", 2, {{REG, AT_D}, {PREG, AT_PREG}}, g(0x09)},
        {"ld", 2, {{PREG, AT_PREG}, {REG, AT_D}}, g(0x0A)},
        {"ld", 2, {{PREG, AT_PREG_HI}, {IMM8, AT_LOW}}, g(0x0C)},
        {"ld", 2, {{REG, AT_D}, {ACC_IND, NOWHERE}}, g(0x25)},
        {"call", 2, {{COND, AT_COND}, {NAME, AT_WORD}}, g(0x24)},
        {"bra", 2, {{COND, AT_COND}, {NAME, AT_WORD}}, g(0x26)},
        {"mod", 2, {{COND, AT_COND}, {NAME, AT_MODOP}}, g(0x48)},
        {"mpys", 2, {{PTR, AT_PTR}, {PTR, AT_PTR_Y}}, g(0x1B)},
        {"mpya", 2, {{PTR, AT_PTR}, {PTR, AT_PTR_Y}}, g(0x4B)},
        {"mld", 2, {{PTR, AT_PTR}, {PTR, AT_PTR_Y}}, g(0x5B)},
    };
    const std::pair<const char*, uint16_t> ops[] = {{"sub", 1}, {"cmp", 3}, {"add", 4},
                                                    {"and", 5}, {"or", 6},  {"eor", 7}};
    for (const auto& [name, op] : ops) {
      r.push_back({name, 2, {{REG_A, NOWHERE}, {REG, AT_S}}, alu(op, 0x0)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {PTR, AT_PTR}}, alu(op, 0x1)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {DIRECT, AT_DIRECT}}, alu(op, 0x3)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {IMM16, AT_WORD}}, alu(op, 0x4)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {DIND, AT_PTR}}, alu(op, 0x5)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {PREG, AT_PREG}}, alu(op, 0x9)});
      r.push_back({name, 2, {{REG_A, NOWHERE}, {IMM8, AT_LOW}}, alu(op, 0xC)});
    }
    return r;
  }();
  return rows;
}

inline const std::map<std::string, int>& registers() {
  static const std::map<std::string, int> regs = {
      {"-", 0},   {"x", 1},   {"y", 2},    {"a", 3},    {"st", 4},   {"stack", 5}, {"pc", 6},   {"p", 7},
      {"pm0", 8}, {"pm1", 9}, {"pm2", 10}, {"xst", 11}, {"pm4", 12}, {"ext", 13},  {"pmc", 14}, {"al", 15}};
  return regs;
}

struct parsed {
  kind k;
  uint32_t value;     // register, pointer field, number
  std::string label;  // a target still to resolve
};

inline uint32_t number(const std::string& t) { return uint32_t(std::strtoul(t.c_str(), nullptr, 0)); }

inline bool pointer_reg(const std::string& t, int& r) {
  if (t.size() != 2 || t[0] != 'r' || t[1] < '0' || t[1] > '7') return false;
  r = t[1] - '0';
  return true;
}

// "(r5+)" -> pointer field: bits 0-1 register, bits 2-3 modifier, bit 8 bank.
inline bool pointer_field(const std::string& t, uint32_t& field) {
  if (t.size() < 4 || t.front() != '(' || t.back() != ')') return false;
  const std::string in = t.substr(1, t.size() - 2);
  int r;
  if (!pointer_reg(in.substr(0, 2), r)) return false;
  const std::string m = in.substr(2);
  const int mod = m.empty() ? 0 : m == "+!" ? 1 : m == "-" ? 2 : m == "+" ? 3 : -1;
  if (mod < 0) return false;
  field = uint32_t(r & 3) | uint32_t(mod) << 2 | uint32_t(r >> 2) << 8;
  return true;
}

inline parsed classify(const std::string& t) {
  const auto& regs = registers();
  if (auto it = regs.find(t); it != regs.end()) return {it->second == 3 ? REG_A : REG, uint32_t(it->second), {}};
  int r;
  if (pointer_reg(t, r)) return {PREG, uint32_t(r), {}};
  uint32_t field;
  if (t.size() > 4 && t.rfind("((", 0) == 0 && pointer_field(t.substr(1, t.size() - 2), field))
    return {DIND, field, {}};
  if (pointer_field(t, field)) return {PTR, field, {}};
  if (t == "(a)") return {ACC_IND, 0, {}};
  if (t.front() == '[') return {DIRECT, number(t.substr(1, t.size() - 2)), {}};
  if (t.rfind("#<", 0) == 0) return {IMM8, number(t.substr(2)), {}};
  if (t.front() == '#') return {IMM16, number(t.substr(1)), {}};
  static const std::map<std::string, uint32_t> conds = {
      {"always", 0x000}, {"z", 0x150}, {"nz", 0x050}, {"n", 0x170}, {"nn", 0x070}};
  if (auto it = conds.find(t); it != conds.end()) return {COND, it->second, {}};
  if (t.rfind("cond:", 0) == 0) {
    const size_t colon = t.find(':', 5);
    return {COND, (number(t.substr(5, colon - 5)) & 0xF) << 4 | (number(t.substr(colon + 1)) & 1) << 8, {}};
  }
  static const std::map<std::string, uint32_t> modops = {{"shr", 2}, {"shl", 3}, {"neg", 6}, {"abs", 7}};
  if (auto it = modops.find(t); it != modops.end()) return {NAME, it->second, {}};
  if (t[0] >= '0' && t[0] <= '9') return {NAME, number(t), {}};
  return {NAME, 0, t};
}

inline bool fits(kind rule, kind got) { return rule == got || (rule == REG && got == REG_A); }

struct program {
  uint16_t origin = 0x0400;
  std::vector<uint16_t> words;
  std::map<std::string, uint16_t> labels;
  std::string error;  // empty when every line assembled
};

inline std::vector<std::string> split_operands(const std::string& rest) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : rest) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else if (c != ' ' && c != '\t') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Two passes: the first places the labels, the second emits the words.
inline program assemble(const std::vector<std::string>& lines) {
  program prog;
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t at = prog.origin;
    prog.words.clear();
    for (const std::string& raw : lines) {
      std::string line = raw.substr(0, raw.find(';'));
      std::istringstream in(line);
      std::string head;
      if (!(in >> head)) continue;
      if (head.back() == ':') {
        prog.labels[head.substr(0, head.size() - 1)] = uint16_t(at);
        if (!(in >> head)) continue;  // a label may stand before an instruction
      }
      std::string rest;
      std::getline(in, rest);
      const std::vector<std::string> args = split_operands(rest);
      if (head == "org") {
        if (pass == 0 && prog.words.empty()) prog.origin = uint16_t(number(args.at(0)));
        at = prog.origin;
        continue;
      }
      if (head == ".word") {
        prog.words.push_back(uint16_t(number(args.at(0))));
        ++at;
        continue;
      }
      std::vector<parsed> ops;
      for (const std::string& a : args) ops.push_back(classify(a));
      const row* match = nullptr;
      for (const row& r : table()) {
        if (head != r.mnemonic || int(ops.size()) != r.count) continue;
        bool ok = true;
        for (int i = 0; i < r.count; ++i) ok = ok && fits(r.ops[i].k, ops[i].k);
        if (ok) {
          match = &r;
          break;
        }
      }
      if (!match) {
        prog.error = "no form for: " + raw;
        return prog;
      }
      uint32_t word = match->base;
      bool extra = false;
      uint16_t extra_word = 0;
      for (int i = 0; i < match->count; ++i) {
        const parsed& o = ops[i];
        uint32_t v = o.value;
        if (!o.label.empty()) {
          auto it = prog.labels.find(o.label);
          if (pass == 1 && it == prog.labels.end()) {
            prog.error = "no label " + o.label;
            return prog;
          }
          v = it == prog.labels.end() ? 0 : it->second;
        }
        switch (match->ops[i].at) {
          case AT_D: word |= (v & 0xF) << 4; break;
          case AT_S: word |= v & 0xF; break;
          case AT_PTR: word |= v & 0x10F; break;
          // The Y pointer of the multiply forms: r4-r7 by bits 4-7.
          case AT_PTR_Y: word |= (v & 0xF) << 4; break;
          case AT_DIRECT: word |= v & 0x1FF; break;
          case AT_WORD:
            extra = true;
            extra_word = uint16_t(v);
            break;
          case AT_LOW: word |= v & 0xFF; break;
          case AT_PREG: word |= (v & 3) | (v & 4) << 6; break;
          case AT_PREG_HI: word |= (v & 7) << 8; break;
          case AT_COND: word |= v & 0x1F0; break;
          case AT_MODOP: word |= v & 7; break;
          case NOWHERE: break;
        }
      }
      prog.words.push_back(uint16_t(word));
      ++at;
      if (extra) {
        prog.words.push_back(extra_word);
        ++at;
      }
    }
  }
  return prog;
}

}  // namespace ssp_asm
