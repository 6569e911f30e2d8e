#pragma once
// Seed inputs and stand-in support files of the fuzz targets, made when a target
// starts from programs of ours (assembled into the fuzz build as seed_<name>.bin,
// fuzz/CMakeLists.txt): images of every machine and of the hardware that a header,
// a game-table entry, a lock-on file or a disc brings in. The images are the
// cartridges themselves; each target wraps them in its own input format.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/boards.h"
#include "cartridge/cart8.h"
#include "cartridge/cart_image.h"
#include "cartridge/crc_forge.h"
#include "cartridge/ssp_asm.h"
#include "console/machine.h"
#include "megacd/disc_files.h"

namespace fuzz_seeds {

using bytes = std::vector<uint8_t>;

// A directory of the process's own under /tmp, removed with all it holds when the
// process ends.
inline std::string private_directory(const char* stem) {
  static std::vector<std::string> made;
  std::string path = std::string("/tmp/") + stem + "_XXXXXX";
  if (!mkdtemp(path.data())) std::abort();
  if (made.empty())
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
    });
  made.push_back(path);
  return path;
}

// The target's corpus directory, which scripts/fuzz.sh gives it and libFuzzer reads
// after LLVMFuzzerInitialize: where the seeds go.
inline std::string corpus_directory(const char* target) {
  const std::string dir = std::string(QUENDEL_BINARY_DIR) + "/corpus/" + target;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

inline bytes program(const char* name) {
  return cart_image::read_file(std::string(QUENDEL_BINARY_DIR) + "/fuzz/seed_" + name + ".bin");
}

inline void write(const std::string& path, const bytes& data) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

struct seed {
  std::string name;
  std::string extension;  // what the image is named with: it picks the machine
  bytes image;
};

// 8-bit images: the mapper-poking program repeated every 8 KB, given the CRC of one
// game-table row of each distinct set-up (mapper kind, model, FM unit, peripheral,
// features), so that each board and model the table names is reached.
inline std::vector<seed> game_table_images() {
  const bytes block = program("mapper_poke");
  std::vector<seed> out;
  std::vector<uint64_t> seen;
  for (int i = 0; i < CART8_GAME_ROWS; ++i) {
    const cart8_game_row& row = cart8_game_table[i];
    const uint64_t key = uint64_t(row.mapper_kind) << 32 | uint64_t(row.model) << 24 | row.fm_unit << 16 |
                         row.peripheral << 8 | row.features;
    bool dup = false;
    for (uint64_t k : seen) dup |= k == key;
    if (dup || block.empty()) continue;
    seen.push_back(key);
    bytes image;
    for (int k = 0; k < 4; ++k) image.insert(image.end(), block.begin(), block.end());
    crc_forge(image.data(), image.size(), row.image_crc);
    const char* ext = row.model < 0x20 && row.model != MODEL_MARK_III ? "sg"
                      : (row.model & 0xF0) == 0x40                    ? "gg"
                                                                      : "sms";
    char name[32];
    std::snprintf(name, sizeof name, "table_%02x_%02x_%08x", row.mapper_kind, row.model, row.image_crc);
    out.push_back({name, ext, std::move(image)});
  }
  return out;
}

// board_probe's script at 0x1000: op (1 byte write, 2 word write, 3 byte read,
// 4 word read, 0 end), address, data; as big-endian words.
struct script {
  bytes words;
  void op(uint16_t code, uint32_t address, uint16_t data = 0) {
    for (uint16_t w : {code, uint16_t(address >> 16), uint16_t(address), data})
      words.insert(words.end(), {uint8_t(w >> 8), uint8_t(w)});
  }
  // Writes both widths at an address, each followed by reads of both.
  void poke(uint32_t address, uint16_t value) {
    op(1, address, value & 0xFF);
    op(3, address);
    op(2, address & ~1u, value);
    op(4, address & ~1u);
  }
};

inline constexpr uint32_t SCRIPT_AT = 0x1000, SCRIPT_BYTES = 0x2000, BOARD_IMAGE = 0x4000;

inline bytes probe_image(script s, const cart_image::header& h) {
  s.op(0, 0);
  bytes prog = program("board_probe");
  if (prog.size() < SCRIPT_AT) prog.resize(SCRIPT_AT, 0);
  prog.resize(SCRIPT_AT);
  s.words.resize(std::min<size_t>(s.words.size(), SCRIPT_BYTES));
  prog.insert(prog.end(), s.words.begin(), s.words.end());
  return cart_image::build(prog, BOARD_IMAGE, h);
}

// The A130xx registers and the windows a board may switch, read after each change.
inline void board_sweep(script& s, uint32_t first_page, uint32_t last_page) {
  const uint16_t values[] = {0x0055, 0x00AA, 0x0F0F, 0xF0F0, 0x0001, 0x0003, 0x00FF};
  for (uint32_t page : {first_page, (first_page + last_page) / 2, last_page})
    for (uint32_t offset : {0x0u, 0x1u, 0x2u, 0x4u, 0x6u, 0x8u, 0xCu, 0x46u, 0xFFFEu})
      s.poke(page << 16 | offset, values[(page + offset) % 7]);
  for (uint32_t reg = 0xA13000; reg < 0xA13100; reg += 0x11) s.poke(reg, values[reg % 7]);
  s.poke(0xA130F1, 0x0001);
  for (uint32_t address : {0x000000u, 0x000200u, 0x080000u, 0x200000u, 0x300000u, 0x3FFFFEu, 0x400000u})
    s.op(4, address);
}

// Cartridges the header tells: every special board of the checksum table, the
// boards and backup-RAM set-ups named by product code or title, EEPROMs of each
// wiring, the SVP, and the plain and header-less backup RAM.
inline std::vector<seed> header_images() {
  std::vector<seed> out;
  for (size_t i = 0; i < special_board_rows; ++i) {
    const special_board_row& row = special_board_table[i];
    script s;
    board_sweep(s, row.first_page, row.last_page);
    cart_image::header h;
    h.header_checksum = row.header_checksum;
    h.computed_checksum = row.computed_checksum;
    out.push_back({"board_row_" + std::to_string(i), "bin", probe_image(s, h)});
  }
  struct named {
    const char* name;
    const char* domestic;
    const char* media;
    const char* code;
    int checksum;
  };
  const named boards[] = {
      {"ssf2", "SUPER STREET FIGHTER2", nullptr, nullptr, -1},
      {"t5740", nullptr, nullptr, "T-5740", -1},
      {"sf001", nullptr, "SF", "001", -1},
      {"sf002", nullptr, "SF", "002", -1},
      {"sf004", nullptr, "SF", "004", -1},
      {"jcart", nullptr, nullptr, "T-120096", -1},
      {"ram_t50086", nullptr, nullptr, "T-50086", -1},
      {"eeprom_acclaim256", nullptr, nullptr, "T-081326", -1},
      {"eeprom_acclaim8", nullptr, nullptr, "T-081276", -1},
      {"eeprom_acclaim16", nullptr, nullptr, "T-81576", -1},
      {"eeprom_ea", nullptr, nullptr, "T-50176", -1},
      {"eeprom_sega", nullptr, nullptr, "MK-1215", -1},
      {"eeprom_sega_sum", nullptr, nullptr, "T-12046", 0xAD23},
      {"eeprom_codemasters8", nullptr, nullptr, "T-120106", -1},
      {"eeprom_codemasters16", nullptr, nullptr, "T-120146-50", -1},
  };
  for (const named& b : boards) {
    script s;
    board_sweep(s, 0x20, 0x3F);
    // EEPROM lines: every bit pattern in turn, read back.
    for (uint32_t line : {0x200001u, 0x200000u, 0x300000u, 0x380001u})
      for (unsigned v = 0; v < 256; v += 5) {
        s.op(1, line, uint16_t(v));
        s.op(3, line);
      }
    cart_image::header h;
    h.name_domestic = b.domestic;
    h.media_type = b.media;
    h.product_code = b.code;
    h.computed_checksum = b.checksum;
    out.push_back({std::string("header_") + b.name, "bin", probe_image(s, h)});
  }
  {
    cart_image::header h;
    h.product_code = "T-50176";  // the two-wire EEPROM on bits 7 and 6 of 0x200001
    out.push_back({"eeprom_counter", "bin", cart_image::build(program("eeprom_counter"), 0x2000, h)});
  }
  out.push_back({"sram_counter", "bin", cart_image::build(program("sram_counter"), 0x2000, {})});
  {
    // The SVP: its DSP answers the 68000's commands through XST and counts in DRAM.
    cart_image::header h;
    h.name_overseas = "Virtua Racing";
    bytes image = cart_image::build(program("svp_host"), 0x2000, h);
    const ssp_asm::program dsp = ssp_asm::assemble({
        "idle:  ld a, pm0",
        "       and a, #<2",
        "       bra z, idle",
        "       ld a, xst",
        "       add a, #1",
        "       ld xst, a",
        "       ld pmc, #0x0500",
        "       ld pmc, #0x0018",
        "       ld pm4, -",
        "count: ld a, [2]",
        "       add a, #1",
        "       ld [2], a",
        "       ld pm4, a",
        "       bra always, count",
    });
    for (size_t i = 0; i < dsp.words.size(); ++i)
      if (2 * (dsp.origin + i) + 1 < image.size())
        cart_image::put_word(image, uint32_t(2 * (dsp.origin + i)), dsp.words[i]);
    out.push_back({"svp", "bin", image});
  }
  out.push_back({"lockon_game", "bin", program("lockon_game")});
  return out;
}

// Small Mega CD discs of ours: 2048- and 2352-byte sectors, each region.
inline std::vector<seed> disc_images() {
  std::vector<seed> out;
  for (char region : {'U', 'E', 'J'}) {
    const std::vector<uint8_t> image = disc_files::data_image(16, 2048, "T-00000 -00", region);
    out.push_back({std::string("disc_") + region, "bin", image});
  }
  out.push_back({"disc_2352", "bin", disc_files::data_image(16, 2352)});
  return out;
}

// One image per 8-bit model as its extension picks it.
inline std::vector<seed> eight_bit_programs() {
  return {{"m8_sms", "sms", program("m8_check_sms")},
          {"m8_gg", "gg", program("m8_check_gg")},
          {"m8_sg", "sg", program("m8_check_sg")}};
}

// The support files a machine may look for in the system directory, as stand-ins
// of ours: the Mega CD BIOS of each region, both cheat cartridges and the
// Sonic & Knuckles images.
inline void write_support_files(const std::string& dir) {
  const bytes bios = program("mcd_cd");
  for (const char* name : {"bios_CD_U.bin", "bios_CD_E.bin", "bios_CD_J.bin"}) write(dir + "/" + name, bios);
  write(dir + "/ggenie.bin", program("genie_standin"));
  write(dir + "/areplay.bin", program("areplay_pro"));
  bytes sk = cart_image::read_file(std::string(QUENDEL_BINARY_DIR) + "/demo/demo.bin");
  sk.resize(0x200000, 0xFF);
  write(dir + "/sk.bin", sk);
  write(dir + "/s2k.bin", bytes(0x40000, 0x4E));
}

// The backup-RAM files a Mega CD game leaves, removed so that every run starts alike.
inline void remove_backup_files(const std::string& dir) {
  std::error_code ignored;
  for (const char* name : {"scd_U.brm", "scd_E.brm", "scd_J.brm", "cart.brm"})
    std::filesystem::remove(dir + "/" + name, ignored);
}

}  // namespace fuzz_seeds
