/*
 * Turns a table of boards into cartridge images that test themselves. A caller takes a case from
 * the table, builds its image, loads and runs it, and compares the words the probe stored with the
 * case's expected ones, in order. The script travels inside the image as 8-byte records behind the
 * program, and the signature is applied last because it depends on every byte before it. Marks in
 * the image's pages and blocks let a single read tell which part of the ROM a bank register has
 * brought to an address.
 */
#pragma once
// The special boards' probe cases: each builds an image of our probe program
// carrying one board's signature (checksums, product code or name) and a
// script of register accesses, and names what the probe reads back. The
// board tests check those reads; the state tests save the mappings the
// scripts leave behind.
#include <cstring>
#include <utility>
#include <vector>

#include "cartridge/cart_image.h"

namespace board_probe {

namespace ci = cart_image;

// These values are stored in the image as they are and interpreted by the 68000 program, so
// changing one means changing the probe too. The letters give the access: write or read, byte or
// word.
enum op : uint16_t { END = 0, WB = 1, WW = 2, RB = 3, RW = 4 };
// In the image a step takes four words: kind, address high, address low, data. Reads carry 0 as
// data.
struct step {
  op kind;
  uint32_t address;
  uint16_t data;
};

// Fixed place of the script in the image, which the probe program has to share. It lies within the
// first 0x2000 bytes, so the boot block copy takes a script of up to 511 steps and its END along.
inline constexpr uint32_t SCRIPT_AT = 0x1000;

// The word expected from image page p, 64 KB each, wherever that page is mapped.
inline constexpr uint16_t PAGE(uint32_t p) { return ci::page_mark(p); }
// The same for 32 KB blocks, for boards that switch in halves of a page.
inline constexpr uint16_t BLOCK(uint32_t b) { return ci::block_mark(b); }
// The bus address at which a 64 KB slot shows its mark. Slot and page differ once a board has
// switched: in the default case, shifted by one page, reading AT_PAGE(0x0E) gives PAGE(0x0F).
inline constexpr uint32_t AT_PAGE(uint32_t slot) { return (slot << 16) + ci::PAGE_MARK_AT; }
// AT_BLOCK(2) lies in the slot at 0x10000; with bank 4 selected in the scramble case it reads
// BLOCK(6).
inline constexpr uint32_t AT_BLOCK(uint32_t block) { return block * 0x8000 + ci::BLOCK_MARK_AT; }

struct board_case {
  const char* name;
  uint32_t size;
  // The signature that the last build step puts into the image.
  ci::header header;
  std::vector<step> script;
  // One word for each RB or RW step, in script order; writes add none. A byte read gives its value
  // in the low byte.
  std::vector<uint16_t> expect;
  bool boot_block = false;                             // the program also sits in the boot block at 0x7E000
  std::vector<std::pair<uint32_t, uint16_t>> words{};  // image words besides the header's
};

// Builds in two passes: program and script first with an empty header, then the signature over the
// finished contents.
inline std::vector<uint8_t> image(const board_case& c) {
  std::vector<uint8_t> image = ci::build(ci::read_file(ci::cartridge_program("board_probe")), c.size, ci::header{});
  uint32_t at = SCRIPT_AT;
  for (const step& s : c.script) {
    ci::put_word(image, at, s.kind);
    ci::put_word(image, at + 2, uint16_t(s.address >> 16));
    ci::put_word(image, at + 4, uint16_t(s.address));
    ci::put_word(image, at + 6, s.data);
    at += 8;
  }
  // Ends the script right behind the last step; without it the probe would take the following
  // image bytes for further steps.
  ci::put_word(image, at, END);
  // Copied after the script is in place, so the copy runs the same steps. The image must reach
  // 0x80000.
  if (c.boot_block) std::memcpy(&image[0x7E000], &image[0], 0x2000);
  // Written after program and script, so these words win over what was there, and before the
  // signature, so they count in its sum.
  for (const auto& [address, word] : c.words) ci::put_word(image, address, word);
  // The board's signature last, so that the checksum covers everything.
  return ci::build(image, c.size, c.header);
}

// The two sums are independent, and a board is known by the pair: bank_all has 0x9490 in the
// header while the image adds up to 0x8180.
inline ci::header sums(uint16_t header, uint16_t computed) {
  ci::header h;
  h.header_checksum = header;
  h.computed_checksum = computed;
  return h;
}

inline ci::header product(const char* media, const char* code) {
  ci::header h;
  h.media_type = media;
  h.product_code = code;
  return h;
}

// Steps in a script build on one another, so their order matters. In sf001 the write of 0x20 locks
// the register and the later 0x80 changes nothing, hence PAGE(0) twice at the end.
inline std::vector<board_case> cases() {
  ci::header ssf2;
  ssf2.name_domestic = "SUPER STREET FIGHTER2";
  // This pair is not the whole signature; the case also sets the image words at 0x8 and 0xA.
  ci::header p6000 = sums(0, 0xF894);

  // Expected pages follow from the bank size. In ssf2, 512 KB bank 5 starts at page 5 x 8 = 0x28,
  // so slot 0x0F shows 0x2F; bank 0xFF gives page 0x7F8, which a 64-page image mirrors to 0x38. In
  // boot_block the window repeats every four pages from 18, so slot 5 shows 19 and slot 0x3F shows
  // 21.
  return {
      {"default",
       0x100000,
       {},
       {{RW, AT_PAGE(0x00), 0},
        {WB, 0xA13001, 0},  // every slot one page on
        {RW, AT_PAGE(0x00), 0},
        {RW, AT_PAGE(0x0E), 0},
        {WB, 0xA13000, 0},
        {WB, 0xA130F1, 0},  // ROM back over the backup RAM
        {RW, AT_PAGE(0x20), 0},
        {WB, 0xA130F1, 1},
        {WB, 0x200001, 0x5A},
        {RB, 0x200001, 0},
        {WB, 0xA130F1, 3},  // read-only
        {WB, 0x200001, 0x77},
        {RB, 0x200001, 0}},
       {PAGE(0), PAGE(1), PAGE(0x0F), PAGE(0), 0x5A, 0x5A}},
      {"bank_all",
       0x100000,
       sums(0x9490, 0x8180),
       {{WB, 0x600000, 5},
        {RW, AT_PAGE(0x00), 0},
        {RW, AT_PAGE(0x0A), 0},
        {RW, AT_PAGE(0x10), 0},
        {WB, 0x600000, 0},
        {RW, AT_PAGE(0x03), 0},
        {WB, 0x400005, 0x33},
        {RB, 0x400005, 0}},
       {PAGE(5), PAGE(5), PAGE(0), PAGE(3), 0x33}},
      {"scramble",
       0x100000,
       sums(0x4EB9, 0x5D8B),
       {{WB, 0x600001, 0x12},
        {WB, 0x600003, 3},
        {RB, 0x600005, 0},  // bits reversed
        {WB, 0x600003, 2},
        {RB, 0x600005, 0},  // nibbles swapped
        {WB, 0x600003, 1},
        {RB, 0x600005, 0},
        {WB, 0x600003, 0},
        {RB, 0x600005, 0},
        {WB, 0x700000, 4},  // 32 KB banks
        {RW, AT_BLOCK(0), 0},
        {RW, AT_BLOCK(1), 0},
        {RW, AT_BLOCK(2), 0},
        {WB, 0x700000, 0},
        {RW, AT_BLOCK(1), 0}},
       {0x48, 0x21, 0x09, 0x24, BLOCK(4), BLOCK(5), BLOCK(6), BLOCK(1)}},
      {"counter",
       0x100000,
       sums(0x0000, 0xC2F0),
       {{WW, 0x400000, 0},
        {RB, 0x400003, 0},  // the counter minus one
        {WB, 0x400006, 1},
        {WB, 0x400004, 1},
        {RW, 0x400002, 0}},
       {0xFF, 0x0002}},
      {"pair",
       0x100000,
       sums(0xFFFF, 0x1D9B),
       {{WW, 0x400002, 0x5C}, {RW, 0x400000, 0}, {RB, 0x400002, 0}, {WB, 0x400006, 0x17}, {RB, 0x400004, 0}},
       {0x5C, 0x5C, 0x17}},
      {"fixed_byte", 0x100000, sums(0x0000, 0x9C5E), {{RB, 0x400046, 0}}, {0xAB}},
      {"fixed_words",
       0x100000,
       sums(0xFB40, 0x4BED),
       {{RW, 0x400002, 0}, {RW, 0x400006, 0}, {RB, 0x400002, 0}},
       {0xAA00, 0xF000, 0x00}},
      {"masked_pages", 0x100000, sums(0x0000, 0xD0A0), {{RB, 0x480000, 0}, {RB, 0x4C1235, 0}}, {0xAA, 0xF0}},
      {"a130_and_page",
       0x100000,
       sums(0x0000, 0x9D0E),
       {{RW, 0xA13000, 0}, {RB, 0xA13000, 0}, {RB, 0x400004, 0}, {RB, 0x400006, 0}},
       {0x0C, 0x00, 0xC9, 0xF0}},
      {"a130_half",
       0x100000,
       sums(0x0000, 0x021E),
       {{WB, 0xA13000, 8}, {RW, 0xA13000, 0}, {RB, 0xA13000, 0}, {RW, 0xA13002, 0}, {RW, 0xA1303E, 0}},
       {4, 0, 0, 0x0F}},
      {"rom_write",
       0x100000,
       sums(0x0000, 0xF9D1),
       {{WB, 0xA130F1, 0},
        {WW, 0x010000, 0x1234},
        {RW, 0x010000, 0},
        {WB, 0xA130F1, 1},
        {WW, 0x010000, 0x5678},
        {RW, 0x010000, 0}},
       {0x1234, 0x1234}},
      {"boot_block",
       0x200000,
       sums(0x0000, 0x06AB),
       {{RW, AT_PAGE(0x00), 0},  // boot block copies everywhere: image 0x1FF0
        {WW, 0x402000, 2},       // four-page window
        {WW, 0x404000, 1},
        {WW, 0x400000, 2},  // base ((2 << 2) | 1) << 1 = 18
        {RW, AT_PAGE(0x00), 0},
        {RW, AT_PAGE(0x05), 0},
        {RW, AT_PAGE(0x3F), 0}},
       {PAGE(7), PAGE(18), PAGE(19), PAGE(21)},
       true},
      {"rotate_on_read",
       0x100000,
       sums(0x0000, 0x2326),
       {{RB, 0xA13002, 0}, {RW, AT_PAGE(0x00), 0}, {RW, AT_PAGE(0x3F), 0}},
       {0xFF, PAGE(1), PAGE(0)}},
      {"ssf2",
       0x400000,
       ssf2,
       {{WB, 0xA130F3, 5},  // window 1 shows 512 KB bank 5
        {RW, AT_PAGE(0x08), 0},
        {RW, AT_PAGE(0x0F), 0},
        {WB, 0xA130F1, 7},  // window 0 stays
        {RW, AT_PAGE(0x00), 0},
        {WB, 0xA130F3, 0xFF},  // past the storage: the image mirrored
        {RW, AT_PAGE(0x08), 0}},
       {PAGE(0x28), PAGE(0x2F), PAGE(0), PAGE(0x38)}},
      {"t5740",
       0x400000,
       product("GM", "T-5740"),
       {{WB, 0xA13005, 3}, {RW, AT_PAGE(0x30), 0}, {RB, 0x018105, 0}, {RB, 0x000105, 0}, {RB, 0xA13001, 0}},
       {PAGE(0x18), 'M', 'M', 1}},
      {"sf001",
       0x400000,
       product("SF", "001"),
       {{WB, 0x000E00, 0x80},
        {RW, AT_PAGE(0x00), 0},
        {RW, AT_PAGE(0x04), 0},
        {WB, 0x000E00, 0x20},  // linear, and locked
        {RW, AT_PAGE(0x00), 0},
        {WB, 0x000E00, 0x80},
        {RW, AT_PAGE(0x00), 0}},
       {PAGE(0x38), PAGE(0x04), PAGE(0), PAGE(0)}},
      {"sf002",
       0x400000,
       product("SF", "002"),
       {{WW, 0x000000, 0x80}, {RW, AT_PAGE(0x25), 0}, {WW, 0x001000, 0}, {RW, AT_PAGE(0x25), 0}},
       {PAGE(0x05), PAGE(0x25)}},
      {"sf004",
       0x200000,
       product("SF", "004"),
       {{RW, AT_PAGE(0x05), 0},
        {RW, 0xA13000, 0},
        {WB, 0x000F00, 0x20},
        {RW, AT_PAGE(0x00), 0},
        {RW, AT_PAGE(0x1D), 0},
        {RW, 0xA13000, 0},
        {WB, 0x000D00, 0x80},  // backup RAM on
        {WB, 0x200001, 0x42},
        {RB, 0x200001, 0},
        {WB, 0x000E00, 0x00},  // locks
        {WB, 0x000F00, 0x10},
        {RW, AT_PAGE(0x00), 0}},
       {PAGE(1), 0x00, PAGE(8), PAGE(9), 0x20, 0x42, PAGE(8)}},
      {"p6000",
       0x100000,
       p6000,
       {{RW, 0x660002, 0},  // R6 + 1 of a fresh buffer's 0xFF, not wrapped
        {WB, 0x600000, 7},
        {WB, 0x600002, 0x0C},
        {RW, AT_PAGE(0x61), 0},
        {WB, 0x600000, 1},
        {WB, 0x600002, 0x35},
        {RW, 0x660004, 0},
        {RW, 0x660006, 0},
        {RW, AT_PAGE(0x0A), 0}},
       {0x0100, PAGE(0x0B), 0x34, 0x35, PAGE(0x02)},
       false,
       {{0x8, 0x6000}, {0xA, 0x01F6}}},
  };
}

}  // namespace board_probe
