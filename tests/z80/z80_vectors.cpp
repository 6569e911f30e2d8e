// Runs the single-instruction Z80 vectors (gzipped JSON, one file per opcode)
// against a bare z80_unit over 64 KB of flat RAM.
//
//   z80_vectors [dir] [--shard i/n] [--verbose] [--expect-files n]
//
// The directory comes from the command line, else QUENDEL_Z80_VECTORS, else
// ../shared/testdata/z80 beside the source tree. Every case either passes, or
// falls in one of the named buckets below (a known, deliberate difference of
// our CPU from the chip), or fails; any failure makes the exit status 1.
// Each file gets a line of counts; --verbose lists every failing case, not
// just the first 20.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "z80/z80.h"

namespace {

// ---------------------------------------------------------------------------
// A small JSON reader: enough for the vector files (objects, arrays, numbers,
// strings, null).

struct json_node {
  enum kind_t : uint8_t { k_null, k_num, k_str, k_arr, k_obj } kind = k_null;
  double num = 0;
  std::string_view str;  // string value, or the key when inside an object
  std::string_view key;
  // These are indices into json_doc::nodes, not pointers, because the vector moves its elements as
  // it grows; -1 ends a chain. For [5,7] the array is node 0 with first = 1, and node 1 has next =
  // 2.
  int first = -1, next = -1;
};

// A recursive-descent reader that puts the tree in one flat vector. The caller clears nodes and
// bad, points p and end at the text and calls value() once for the root. The string views in the
// nodes point into that text, so it must stay alive and unchanged while the nodes are in use. Once
// bad is set the recursion unwinds and leaves a partial tree.
struct json_doc {
  std::vector<json_node> nodes;
  const char* p = nullptr;
  const char* end = nullptr;
  bool bad = false;

  void ws() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }
  // Expects p on the opening quote and returns the raw bytes up to the closing one, escapes
  // undecoded. A backslash makes the scan hop over the next character, so \" does not end the
  // string.
  std::string_view string() {
    ++p;  // opening quote; the vectors hold no escapes that matter to us
    const char* s = p;
    while (p < end && *p != '"') p += (*p == '\\') ? 2 : 1;
    // The two-byte hop over an escape can carry p past end, so the length is cut at end.
    std::string_view v(s, static_cast<size_t>(std::min(p, end) - s));
    if (p < end) ++p;
    else bad = true;
    return v;
  }
  // Reads one value at p and returns its node index, or -1 when the text has run out. A container
  // reads its children by calling this again.
  int value() {
    ws();
    if (p >= end) {
      bad = true;
      return -1;
    }
    const int id = static_cast<int>(nodes.size());
    nodes.emplace_back();
    const char c = *p;
    if (c == '{' || c == '[') {
      // The node is looked up by index at each use; a reference kept across the recursive call
      // would dangle when a child's emplace_back reallocates the vector.
      nodes[id].kind = c == '{' ? json_node::k_obj : json_node::k_arr;
      ++p;
      int last = -1;
      for (;;) {
        ws();
        if (p >= end) {
          bad = true;
          return id;
        }
        // A nested container consumes its own closing bracket inside the recursive call, so a
        // bracket seen here ends the container this call is reading.
        if (*p == '}' || *p == ']') {
          ++p;
          return id;
        }
        if (*p == ',') {
          ++p;
          continue;
        }
        std::string_view key;
        if (c == '{') {
          if (*p != '"') {
            bad = true;
            return id;
          }
          key = string();
          ws();
          if (p < end && *p == ':') ++p;
        }
        const int child = value();
        // This test comes before child is used as an index, since value() returns -1 at the end of
        // the text.
        if (bad) return id;
        nodes[child].key = key;
        if (last < 0) nodes[id].first = child;
        else nodes[last].next = child;
        last = child;
      }
    }
    if (c == '"') {
      nodes[id].kind = json_node::k_str;
      nodes[id].str = string();
      return id;
    }
    if (c == 'n') {
      p += 4;
      return id;
    }
    // strtod needs no end pointer because the text is a std::string, whose buffer ends in a null
    // character. A word it cannot read as a number, such as true, leaves e equal to p and marks
    // the document bad.
    char* e = nullptr;
    nodes[id].kind = json_node::k_num;
    nodes[id].num = std::strtod(p, &e);
    if (e == p) bad = true;
    p = e;
    return id;
  }
  const json_node& at(int i) const { return nodes[static_cast<size_t>(i)]; }
  // Walks the children in file order, so the first of two equal keys wins; -1 means the key is
  // absent.
  int get(int obj, std::string_view key) const {
    for (int c = at(obj).first; c >= 0; c = at(c).next)
      if (at(c).key == key) return c;
    return -1;
  }
  // A missing field reads as 0, so a vector that leaves out a register is treated as if it held
  // zero there.
  uint32_t u(int obj, std::string_view key) const {
    const int c = get(obj, key);
    return c < 0 ? 0 : static_cast<uint32_t>(at(c).num);
  }
  int count(int arr) const {
    int n = 0;
    for (int c = at(arr).first; c >= 0; c = at(c).next) ++n;
    return n;
  }
  int item(int arr, int k) const {
    int c = at(arr).first;
    while (c >= 0 && k-- > 0) c = at(c).next;
    return c;
  }
};

// gzread gives 0 at the end of the data and a negative number on an error, so the last n tells the
// two apart. On an error, out keeps what was decoded before it.
bool gunzip_file(const std::string& path, std::string& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  const bool ok = n == 0;
  gzclose(f);
  return ok;
}

// ---------------------------------------------------------------------------
// The machine under test: flat RAM, recorded writes, scripted ports.

uint8_t flat_ram[0x10000];
std::vector<uint32_t> touched;  // addresses to clear after a case

struct port_event {
  uint32_t port, value;
  bool write;
};
std::vector<port_event> port_script;  // expected, in order
// An index into port_script, one past the last read entry handed out, not a count of reads.
size_t port_reads_used = 0;
std::vector<port_event> port_log;  // what the CPU did

uint32_t flat_load(uint32_t a) { return flat_ram[a & 0xFFFF]; }
// A store is recorded even when it leaves the byte as it was, so run_file can object to a write at
// an address the vector does not list.
void flat_store(uint32_t a, uint32_t v) {
  flat_ram[a & 0xFFFF] = static_cast<uint8_t>(v);
  touched.push_back(a & 0xFFFF);
}
// Answers with the next unused read in the script, passing over writes on the way. The port number
// plays no part in the choice; run_file compares it later from the log. When the script has no
// reads left the CPU gets 0xFF, and the extra log entry makes the port check fail.
uint32_t script_in(uint32_t port) {
  port_log.push_back({port, 0, false});
  for (size_t k = port_reads_used; k < port_script.size(); ++k) {
    if (!port_script[k].write) {
      port_reads_used = k + 1;
      port_log.back().value = port_script[k].value;
      return port_script[k].value;
    }
  }
  return 0xFF;
}
void script_out(uint32_t port, uint32_t v) { port_log.push_back({port, v & 0xFF, true}); }

// ---------------------------------------------------------------------------
// Comparison.

struct z80_regs {
  uint32_t pc, sp, af, bc, de, hl, ix, iy, wz, af_, bc_, de_, hl_, r, i, im, iff1, iff2, ei;
  uint32_t tstates;
};

// Index k means the same register here, in reg_slot and as bit k of the mask from matches(). A new
// register goes at the same place in both lists and raises reg_count, and the RAM and port flags
// at bits 20 and 21 must then move up.
constexpr const char* reg_names[] = {"pc",  "sp",  "af",  "bc", "de", "hl", "ix",   "iy",   "wz", "af_",
                                     "bc_", "de_", "hl_", "r",  "i",  "im", "iff1", "iff2", "ei", "cycles"};
constexpr int reg_count = 20;

uint32_t* reg_slot(z80_regs& s, int k) {
  uint32_t* v[] = {&s.pc,  &s.sp,  &s.af,  &s.bc, &s.de, &s.hl, &s.ix,   &s.iy,   &s.wz, &s.af_,
                   &s.bc_, &s.de_, &s.hl_, &s.r,  &s.i,  &s.im, &s.iff1, &s.iff2, &s.ei, &s.tstates};
  return v[k];
}

// Joins the separate byte registers into pairs, so a = 0x12 and f = 0x34 give af = 0x1234. tstates
// stays 0 here, because the cycle count belongs to the whole case and run_file fills it in.
z80_regs regs_from_json(const json_doc& d, int o) {
  z80_regs s{};
  s.pc = d.u(o, "pc");
  s.sp = d.u(o, "sp");
  s.af = (d.u(o, "a") << 8) | d.u(o, "f");
  s.bc = (d.u(o, "b") << 8) | d.u(o, "c");
  s.de = (d.u(o, "d") << 8) | d.u(o, "e");
  s.hl = (d.u(o, "h") << 8) | d.u(o, "l");
  s.ix = d.u(o, "ix");
  s.iy = d.u(o, "iy");
  s.wz = d.u(o, "wz");
  s.af_ = d.u(o, "af_");
  s.bc_ = d.u(o, "bc_");
  s.de_ = d.u(o, "de_");
  s.hl_ = d.u(o, "hl_");
  s.r = d.u(o, "r");
  s.i = d.u(o, "i");
  s.im = d.u(o, "im");
  s.iff1 = d.u(o, "iff1");
  s.iff2 = d.u(o, "iff2");
  s.ei = d.u(o, "ei");
  return s;
}

z80_regs regs_from_cpu() {
  const z80_cpu& u = z80_unit;
  z80_regs s{};
  s.pc = u.pc;
  s.sp = u.sp;
  s.af = u.af;
  s.bc = u.bc;
  s.de = u.de;
  s.hl = u.hl;
  s.ix = u.ix;
  s.iy = u.iy;
  s.wz = u.addr_latch;
  s.af_ = u.af_alt;
  s.bc_ = u.bc_alt;
  s.de_ = u.de_alt;
  s.hl_ = u.hl_alt;
  // The CPU keeps bit 7 of R apart from the seven bits that count, so the two are joined again
  // here; run_file splits them when it loads a case.
  s.r = (u.r & 0x7Fu) | u.r_bit7;
  s.i = u.i;
  s.im = u.im;
  s.iff1 = u.iff1;
  s.iff2 = u.iff2;
  s.ei = u.ei_shadow;
  s.tstates = u.clock / Z80_MCLK_PER_TSTATE;
  return s;
}

struct vector_case {
  std::vector<uint8_t> op;  // opcode bytes from the file name (displacement as 0)
  z80_regs before, expect, got;
  std::vector<std::pair<uint32_t, uint32_t>> ram_expect;
  bool ram_ok, ports_ok;
  uint32_t hl_byte;    // the byte at HL before the instruction
  uint32_t port_byte;  // the first port read's value
};

// ---------------------------------------------------------------------------
// Known differences. Each rule adjusts the chip's expected result to what our
// CPU does by design; a case belongs to the bucket when the adjusted
// expectation then matches exactly.

bool is_index_prefix(uint8_t b) { return b == 0xDD || b == 0xFD; }

// Opcode after any index prefix, and whether there was one.
uint8_t main_op(const vector_case& c, bool* indexed) {
  *indexed = is_index_prefix(c.op[0]);
  // For a CB or ED opcode this is the prefix byte itself, so CB 76 is not mistaken for HALT, while
  // DD 76 is recognised as one.
  return *indexed ? c.op[1] : c.op[0];
}

bool is_ed(const vector_case& c, uint8_t op) { return c.op.size() == 2 && c.op[0] == 0xED && c.op[1] == op; }

// applies() is asked about the case as it ran, with the chip's own expectation; adjust() edits a
// working copy. A rule therefore cannot hide a case from a later rule by changing its expectation
// first.
struct bucket {
  const char* name;
  const char* reason;
  bool (*applies)(const vector_case&);
  void (*adjust)(vector_case&);
  int count;
};

bucket buckets[] = {
    {"halt_pc",
     "while halted our PC stays on the HALT opcode (acceptance steps past it); the chip's PC has "
     "already moved on",
     [](const vector_case& c) {
       bool ix;
       return main_op(c, &ix) == 0x76;
     },
     [](vector_case& c) { c.expect.pc = (c.expect.pc - 1) & 0xFFFF; }, 0},
    {"index_half_cost", "IXH/IXL/IYH/IYL register forms cost one T-state more than on the chip (9, 12 for LD n)",
     [](const vector_case& c) {
       bool ix;
       const uint8_t op = main_op(c, &ix);
       if (!ix) return false;
       // The list holds the opcodes that name H or L as a register. Those with an (HL) operand,
       // such as 0x66 or 0x7E, are left out because the prefix turns them into accesses at IX+d or
       // IY+d.
       switch (op) {
         case 0x24:
         case 0x25:
         case 0x26:
         case 0x2C:
         case 0x2D:
         case 0x2E:
         case 0x44:
         case 0x45:
         case 0x4C:
         case 0x4D:
         case 0x54:
         case 0x55:
         case 0x5C:
         case 0x5D:
         case 0x60:
         case 0x61:
         case 0x62:
         case 0x63:
         case 0x64:
         case 0x65:
         case 0x67:
         case 0x68:
         case 0x69:
         case 0x6A:
         case 0x6B:
         case 0x6C:
         case 0x6D:
         case 0x6F:
         case 0x7C:
         case 0x7D:
         case 0x84:
         case 0x85:
         case 0x8C:
         case 0x8D:
         case 0x94:
         case 0x95:
         case 0x9C:
         case 0x9D:
         case 0xA4:
         case 0xA5:
         case 0xAC:
         case 0xAD:
         case 0xB4:
         case 0xB5:
         case 0xBC:
         case 0xBD: return true;
         default: return false;
       }
     },
     [](vector_case& c) { c.expect.tstates += 1; }, 0},
    {"block_in_cost", "INI/IND/INIR/INDR charge 4 T-states more per pass than the chip",
     [](const vector_case& c) { return is_ed(c, 0xA2) || is_ed(c, 0xAA) || is_ed(c, 0xB2) || is_ed(c, 0xBA); },
     [](vector_case& c) { c.expect.tstates += 4; }, 0},
    {"in_r_c_latch", "IN r,(C) for r other than A leaves the address latch unchanged; the chip sets it to BC + 1",
     [](const vector_case& c) {
       if (c.op.size() != 2 || c.op[0] != 0xED) return false;
       const uint8_t op = c.op[1];
       // Takes 0x40, 0x48 and so on up to 0x70. Stopping there leaves out 0x78, which is IN A,(C)
       // and is expected to match the chip's latch.
       return op >= 0x40 && op <= 0x70 && (op & 7) == 0;
     },
     [](vector_case& c) { c.expect.wz = c.before.wz; }, 0},
    {"out_c_r_latch", "OUT (C),r for r other than A leaves the address latch unchanged; the chip sets it to BC + 1",
     [](const vector_case& c) {
       if (c.op.size() != 2 || c.op[0] != 0xED) return false;
       const uint8_t op = c.op[1];
       return op >= 0x41 && op <= 0x71 && (op & 7) == 1;
     },
     [](vector_case& c) { c.expect.wz = c.before.wz; }, 0},
    {"scf_ccf_q",
     "SCF/CCF take flag bits 5/3 from (F | A); the chip uses ((Q ^ F) | A), Q being the flags of "
     "the previous instruction when it set any",
     [](const vector_case& c) {
       bool ix;
       const uint8_t op = main_op(c, &ix);
       // In the adjustment 0x28 masks flag bits 5 and 3, and af >> 8 brings A down over F. With A
       // = 0x20 and F = 0x08 both bits come out set.
       return op == 0x37 || op == 0x3F;
     },
     [](vector_case& c) { c.expect.af = (c.expect.af & ~0x28u) | ((c.before.af | (c.before.af >> 8)) & 0x28); }, 0},
    {"repeat_flags_53",
     "a repeating LDIR/LDDR/CPIR/CPDR pass takes flag bits 5/3 as the single pass does; the chip "
     "takes them from bits 13/11 of PC",
     [](const vector_case& c) {
       if (!(is_ed(c, 0xB0) || is_ed(c, 0xB1) || is_ed(c, 0xB8) || is_ed(c, 0xB9))) return false;
       // An unchanged PC shows that the pass repeated. The second test makes sure the expected
       // flags really are PC bits 13 and 11, which the shift by 8 brings to bits 5 and 3.
       return c.got.pc == c.before.pc && (c.expect.af & 0x28) == ((c.before.pc >> 8) & 0x28);
     },
     [](vector_case& c) {
       // Flag bit 3 comes from bit 3 of n and flag bit 5 from bit 1, hence the shift by 4. For
       // CPIR with A = 0x20 and a memory byte of 0x01, b is 0x1F and bit 4 borrowed, so n is 0x1E
       // and both flags are set.
       const uint32_t a = c.before.af >> 8, v = c.hl_byte;
       uint32_t n = (a + v) & 0xFF;
       if (c.op[1] & 1) {  // compare: n = A - v, less one when it borrowed from bit 4
         const uint32_t b = (a - v) & 0xFF;
         n = ((a ^ b ^ v) & 0x10) ? b - 1 : b;
       }
       c.expect.af = (c.expect.af & ~0x28u) | (n & 0x08) | ((n & 0x02) << 4);
     },
     0},
    {"repeat_io",
     "a repeating INIR/INDR/OTIR/OTDR pass keeps the single pass's flags and address latch; the "
     "chip takes bits 5/3 from PC, changes H and P/V again and sets the latch to PC + 1",
     [](const vector_case& c) {
       if (!(is_ed(c, 0xB2) || is_ed(c, 0xBA) || is_ed(c, 0xB3) || is_ed(c, 0xBB))) return false;
       return c.got.pc == c.before.pc && (c.expect.af & 0x28) == ((c.before.pc >> 8) & 0x28) &&
              c.expect.wz == ((c.before.pc + 1) & 0xFFFF);
     },
     [](vector_case& c) {
       // Bit 3 of the opcode picks the decrementing forms and bit 0 the output forms. A step of
       // 0xFFFF is minus one once the sum is masked.
       const bool dec = c.op[1] & 8, out = c.op[1] & 1;
       const uint32_t bc = c.before.bc, step = dec ? 0xFFFF : 1;
       const uint32_t b = ((bc >> 8) - 1) & 0xFF;
       uint32_t k, wz;
       if (out) {
         k = c.hl_byte + ((c.before.hl + step) & 0xFF);
         wz = ((b << 8 | (bc & 0xFF)) + step) & 0xFFFF;
       } else {
         k = c.port_byte + (((bc & 0xFF) + step) & 0xFF);
         wz = (bc + step) & 0xFFFF;
       }
       // For INIR with BC = 0x0210 and a port byte of 0xF8, b is 1 and k = 0xF8 + 0x11 = 0x109,
       // which sets H. (k & 7) ^ b is then 0, an even parity, so P/V is set as well, and the latch
       // becomes 0x0211.
       const bool odd = __builtin_parity((k & 7) ^ b);
       const uint32_t f = (b & 0x28) | (k > 0xFF ? Z80_FLAG_H : 0) | (odd ? 0 : Z80_FLAG_PV);
       constexpr uint32_t m = 0x28 | Z80_FLAG_H | Z80_FLAG_PV;
       c.expect.af = (c.expect.af & ~m) | f;
       c.expect.wz = wz;
     },
     0},
};

constexpr size_t bucket_count = sizeof buckets / sizeof buckets[0];

// The case matches when no bit is set. Bits 0 to 19 are registers in reg_names order, 20 is RAM
// and 21 is ports; the register sets are copied because reg_slot takes a reference it could write
// through.
bool matches(const vector_case& c, uint32_t* diff_mask) {
  uint32_t mask = 0;
  z80_regs e = c.expect, g = c.got;
  for (int k = 0; k < reg_count; ++k)
    if (*reg_slot(e, k) != *reg_slot(g, k)) mask |= 1u << k;
  if (!c.ram_ok) mask |= 1u << 20;
  if (!c.ports_ok) mask |= 1u << 21;
  if (diff_mask) *diff_mask = mask;
  return mask == 0;
}

// ---------------------------------------------------------------------------

struct file_result {
  std::string name;
  int pass = 0, bucketed = 0, fail = 0;
};

std::vector<uint8_t> opcode_bytes(const std::string& stem) {
  std::vector<uint8_t> out;  // "dd_cb___06": DD CB 06 (the displacement is left out)
  for (size_t k = 0; k + 1 < stem.size(); ++k) {
    if (stem[k] == '_' || stem[k + 1] == '_') continue;
    out.push_back(static_cast<uint8_t>(std::strtoul(stem.substr(k, 2).c_str(), nullptr, 16)));
    ++k;
  }
  return out;
}

bool verbose = false;
// Counts over the whole run, not per file, so the limit of 20 lines is shared by all files.
int reported = 0;

void report_failure(const std::string& file, const std::string& name, const vector_case& c, uint32_t mask) {
  if (!verbose && reported >= 20) return;
  ++reported;
  std::printf("  FAIL %s [%s]:", file.c_str(), name.c_str());
  z80_regs e = c.expect, g = c.got;
  for (int k = 0; k < reg_count; ++k)
    if (mask & (1u << k)) std::printf(" %s=%04X want %04X", reg_names[k], *reg_slot(g, k), *reg_slot(e, k));
  if (mask & (1u << 20)) std::printf(" ram");
  if (mask & (1u << 21)) std::printf(" ports");
  std::printf("\n");
}

// text and doc belong to the caller so that their buffers are reused from file to file. A file
// that cannot be read or parsed counts as one failure and the run goes on with the next.
file_result run_file(const std::filesystem::path& path, std::string& text, json_doc& doc) {
  file_result res;
  std::string stem = path.filename().string();
  stem = stem.substr(0, stem.find('.'));
  res.name = stem;
  if (!gunzip_file(path.string(), text)) {
    std::printf("  cannot read %s\n", path.string().c_str());
    res.fail = 1;
    return res;
  }
  doc.nodes.clear();
  doc.bad = false;
  doc.p = text.data();
  doc.end = text.data() + text.size();
  const int root = doc.value();
  if (doc.bad || root < 0 || doc.at(root).kind != json_node::k_arr) {
    std::printf("  malformed %s\n", path.string().c_str());
    res.fail = 1;
    return res;
  }
  const std::vector<uint8_t> op = opcode_bytes(stem);
  for (int t = doc.at(root).first; t >= 0; t = doc.at(t).next) {
    const int ini = doc.get(t, "initial"), fin = doc.get(t, "final");
    const int name_node = doc.get(t, "name");
    if (ini < 0 || fin < 0) {
      ++res.fail;
      continue;
    }
    vector_case c;
    c.op = op;
    c.before = regs_from_json(doc, ini);
    c.expect = regs_from_json(doc, fin);
    const int cyc = doc.get(t, "cycles");
    // The cycles array has one entry per T-state, so its length is the expected cost.
    c.expect.tstates = cyc < 0 ? 0 : static_cast<uint32_t>(doc.count(cyc));

    // Machine state.
    touched.clear();
    const int ram_in = doc.get(ini, "ram");
    for (int e = ram_in < 0 ? -1 : doc.at(ram_in).first; e >= 0; e = doc.at(e).next) {
      const uint32_t a = static_cast<uint32_t>(doc.at(doc.item(e, 0)).num) & 0xFFFF;
      flat_ram[a] = static_cast<uint8_t>(doc.at(doc.item(e, 1)).num);
      touched.push_back(a);
    }
    // Entries of touched below this index came from setting up RAM; those from here on are the
    // CPU's own stores.
    const size_t initial_touched = touched.size();
    // Must be read before the instruction runs, because the instruction may overwrite it and the
    // repeat rules need the old byte.
    c.hl_byte = flat_ram[c.before.hl & 0xFFFF];
    port_script.clear();
    port_log.clear();
    port_reads_used = 0;
    const int ports = doc.get(t, "ports");
    for (int e = ports < 0 ? -1 : doc.at(ports).first; e >= 0; e = doc.at(e).next) {
      port_event pe;
      pe.port = static_cast<uint32_t>(doc.at(doc.item(e, 0)).num);
      pe.value = static_cast<uint32_t>(doc.at(doc.item(e, 1)).num);
      pe.write = doc.at(doc.item(e, 2)).str == "w";
      port_script.push_back(pe);
    }
    c.port_byte = 0xFF;
    for (const port_event& pe : port_script) {
      if (!pe.write) {
        c.port_byte = pe.value;
        break;
      }
    }

    z80_cpu& u = z80_unit;
    const z80_regs& b = c.before;
    u.pc = b.pc;
    u.sp = b.sp;
    u.af = b.af;
    u.bc = b.bc;
    u.de = b.de;
    u.hl = b.hl;
    u.ix = b.ix;
    u.iy = b.iy;
    u.addr_latch = b.wz;
    u.af_alt = b.af_;
    u.bc_alt = b.bc_;
    u.de_alt = b.de_;
    u.hl_alt = b.hl_;
    u.r = static_cast<uint8_t>(b.r);
    u.r_bit7 = static_cast<uint8_t>(b.r & 0x80);
    u.i = static_cast<uint8_t>(b.i);
    u.im = static_cast<uint8_t>(b.im);
    u.iff1 = static_cast<uint8_t>(b.iff1);
    u.iff2 = static_cast<uint8_t>(b.iff2);
    u.ei_shadow = static_cast<uint8_t>(b.ei);
    u.in_halt = 0;
    u.irq_level = 0;
    u.nmi_level = 0;
    u.clock = 0;

    // The clock was just set to 0, so a target of 1 is the smallest step forward. The comparison
    // below relies on exactly one instruction having run.
    z80_advance_to(1);
    c.got = regs_from_cpu();

    // Memory: every expected byte, and no write outside the expected list.
    c.ram_ok = true;
    const int ram_out = doc.get(fin, "ram");
    for (int e = ram_out < 0 ? -1 : doc.at(ram_out).first; e >= 0; e = doc.at(e).next) {
      const uint32_t a = static_cast<uint32_t>(doc.at(doc.item(e, 0)).num) & 0xFFFF;
      const uint32_t v = static_cast<uint32_t>(doc.at(doc.item(e, 1)).num);
      c.ram_expect.emplace_back(a, v);
      if (flat_ram[a] != v) c.ram_ok = false;
    }
    for (size_t k = initial_touched; k < touched.size(); ++k) {
      const uint32_t a = touched[k];
      bool listed = false;
      for (auto& [ea, ev] : c.ram_expect) listed |= ea == a;
      if (!listed) c.ram_ok = false;
    }
    // Ports: the same accesses in the same order.
    c.ports_ok = port_log.size() == port_script.size();
    for (size_t k = 0; c.ports_ok && k < port_log.size(); ++k) {
      const port_event &g = port_log[k], &e = port_script[k];
      // A read's value is not compared, since script_in supplied it from this same script; a
      // write's value is.
      c.ports_ok = g.write == e.write && g.port == e.port && (!g.write || g.value == e.value);
    }
    // Clears the setup bytes and the CPU's stores, so the next case starts from zeroed RAM. It has
    // to come after both memory checks.
    for (uint32_t a : touched) flat_ram[a] = 0;

    uint32_t mask;
    if (matches(c, &mask)) {
      ++res.pass;
      continue;
    }
    // Rules may combine (a cost and a latch difference in one case).
    vector_case adj = c;
    bool used[bucket_count] = {};
    bool fits = false;
    // Adjustments pile up on adj in table order and the loop stops at the first full match. A
    // repeating INIR, for example, needs block_in_cost and then repeat_io. A case that still
    // differs after the last rule is a failure.
    for (size_t k = 0; k < bucket_count && !fits; ++k) {
      if (!buckets[k].applies(c)) continue;
      buckets[k].adjust(adj);
      used[k] = true;
      fits = matches(adj, nullptr);
    }
    if (fits) {
      ++res.bucketed;
      // Each rule applied on the way is counted, so the bucket counts can add up to more than the
      // number of known differences.
      for (size_t k = 0; k < bucket_count; ++k) buckets[k].count += used[k];
    } else {
      ++res.fail;
      report_failure(stem, name_node < 0 ? "?" : std::string(doc.at(name_node).str), c, mask);
    }
  }
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  unsigned shard = 0, shards = 1;
  int expect_files = -1;
  // Anything that is not a recognised option with its value is taken as the directory, and the
  // last one given wins.
  for (int k = 1; k < argc; ++k) {
    std::string_view a = argv[k];
    if (a == "--verbose") verbose = true;
    else if (a == "--shard" && k + 1 < argc) std::sscanf(argv[++k], "%u/%u", &shard, &shards);
    else if (a == "--expect-files" && k + 1 < argc) expect_files = std::atoi(argv[++k]);
    else dir = std::string(a);
  }
  if (dir.empty()) {
    const char* env = std::getenv("QUENDEL_Z80_VECTORS");
    dir = env && *env ? env : QUENDEL_SOURCE_DIR "/../shared/testdata/z80";
  }
  if (shards == 0 || shard >= shards) {
    std::printf("bad --shard\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // A checkout without the shared vectors skips, as the 68000 runner does;
  // a directory that is there but short of files still fails.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::printf("no Z80 vectors at %s: skipped\n", dir.c_str());
    // A status of its own lets the caller tell a skipped run from a passed or failed one.
    return 77;
  }
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0) files.push_back(e.path());
  }
  if (ec || files.empty()) {
    std::printf("no vector files in %s\n", dir.c_str());
    return 1;
  }
  // Directory order is unspecified. Sorting gives separate shard processes the same list, so
  // together they cover each file once.
  std::sort(files.begin(), files.end());
  // Compares the full list before sharding, so the same number holds for each shard.
  if (expect_files >= 0 && static_cast<int>(files.size()) != expect_files) {
    std::printf("found %zu vector files, expected %d\n", files.size(), expect_files);
    return 1;
  }

  z80_setup();
  // 64 pages of 0x400 bytes cover the 64 KB exactly; the last one starts at 0xFC00.
  for (int k = 0; k < 64; ++k) {
    z80_fetch_pages[k] = flat_ram + k * 0x400;
    z80_store_pages[k] = flat_ram + k * 0x400;
  }
  z80_load_byte = flat_load;
  z80_store_byte = flat_store;
  z80_port_in = script_in;
  z80_port_out = script_out;

  std::string text;
  json_doc doc;
  int files_run = 0, pass = 0, bucketed = 0, fail = 0, files_clean = 0;
  // Shard 1 of 3 takes files 1, 4, 7 and so on, counted from 0. A shard number beyond the last
  // file runs nothing and still exits with 0.
  for (size_t k = shard; k < files.size(); k += shards) {
    const file_result r = run_file(files[k], text, doc);
    ++files_run;
    pass += r.pass;
    bucketed += r.bucketed;
    fail += r.fail;
    if (r.fail == 0) ++files_clean;
    std::printf("%-14s pass %3d  known %3d  fail %3d\n", r.name.c_str(), r.pass, r.bucketed, r.fail);
  }
  std::printf("\n%d files (%d without failures): %d cases passed, %d known differences, %d failed\n", files_run,
              files_clean, pass, bucketed, fail);
  for (auto& b : buckets)
    if (b.count) std::printf("  %-18s %5d  %s\n", b.name, b.count, b.reason);
  return fail == 0 ? 0 : 1;
}
