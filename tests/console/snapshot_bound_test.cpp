// Every kind of game the loader sets up (each machine, backup RAM, each
// EEPROM, each board of the probe, the SVP, each lock-on, the Mega CD booted
// by a disc or by a cartridge, the 8-bit mappers) writes its save state inside
// the host's buffer, and reads it back without looking past that buffer,
// whatever the image holds.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cartridge/board_probe.h"
#include "cartridge/cart_image.h"
#include "cartridge/force_crc.h"
#include "cartridge/svp/svp.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "megacd/disc_files.h"

namespace cs = core_session;
namespace ci = cart_image;

namespace {

// The format's image sizes.
constexpr size_t MD_IMAGE = 144456;
constexpr size_t MD_SVP_IMAGE = 278856;
constexpr size_t MCD_DISC_IMAGE = 1015956;
constexpr size_t MCD_CART_IMAGE = 1016024;
constexpr size_t SMS_IMAGE = 81361;
constexpr size_t MCD_TAG_AT = 144388;  // after the Z80 record
constexpr size_t MD_VDP_AT = 0x12025, SMS_VDP_AT = 0x2020;
constexpr size_t VDP_FIFO_FIELDS = 66856;  // fill flag, FIFO index and FIFO: 16 bytes, 2 in the older layout

using bytes = std::vector<uint8_t>;

void put(const std::string& path, const bytes& b) {
  cs::write_shared_file(path, std::vector<char>(b.begin(), b.end()));
}

bytes program(const char* name) { return ci::read_file(ci::cartridge_program(name)); }

// A Mega Drive game of ours, padded to size, with the header fields given.
bytes md_game(const char* prog, uint32_t size, const ci::header& h = {}) { return ci::build(program(prog), size, h); }

ci::header named(const char* overseas, const char* domestic = nullptr) {
  ci::header h;
  h.name_overseas = overseas;
  h.name_domestic = domestic;
  return h;
}

ci::header coded(const char* product_code) {
  ci::header h;
  h.product_code = product_code;
  return h;
}

// A game's files go into a directory of the case's own, which is also the
// system directory the core falls back on.
using game_fn = std::function<std::string(const std::string& dir)>;

game_fn file(const char* name, const bytes& image) {
  return [name, image](const std::string& dir) {
    put(dir + "/" + name, image);
    return dir + "/" + name;
  };
}

game_fn with(game_fn game, const char* name, const bytes& content) {
  return [game, name, content](const std::string& dir) {
    put(dir + "/" + name, content);
    return game(dir);
  };
}

const bytes& mcd_bios() {
  static const bytes b = ci::read_file(std::string(QUENDEL_BINARY_DIR) + "/tests/megacd/mcd_bios.bin");
  return b;
}
game_fn with_bios(game_fn game) { return with(game, "bios_CD_U.bin", mcd_bios()); }

bytes disc() {
  const std::vector<uint8_t> image = disc_files::data_image(16, 2048);
  return bytes(image.begin(), image.end());
}

// 64 KB of backup RAM at 0x200001, odd bytes; with the EEPROM mark, a serial
// EEPROM of the header's default type.
bytes with_backup_field(bytes image, bool eeprom) {
  image[0x1B0] = 'R';
  image[0x1B1] = 'A';
  image[0x1B2] = eeprom ? 0xE8 : 0xF8;
  image[0x1B3] = 0x20;
  const uint32_t first = 0x200001, last = eeprom ? 0x200001 : 0x20FFFF;
  for (int i = 0; i < 4; ++i) {
    image[0x1B4 + i] = uint8_t(first >> (24 - 8 * i));
    image[0x1B8 + i] = uint8_t(last >> (24 - 8 * i));
  }
  return image;
}

bytes pico(bytes image) {
  std::memcpy(&image[0x100], "SEGA PICO       ", 16);
  return image;
}

bytes with_media(bytes image, const char* media) {
  std::memcpy(&image[0x180], media, 2);
  return image;
}

// A blank 8-bit image (the Z80 runs NOPs) whose CRC-32 is a game-table row's.
bytes blank8(uint32_t size, int64_t crc = -1) {
  bytes image(size, 0);
  if (crc >= 0) force_crc(image.data(), size, uint32_t(crc));
  return image;
}

struct bound_case {
  std::string name;
  game_fn game;
  uint8_t model;
  size_t image_end;
  std::map<std::string, std::string> options = {};
  bool svp = false;
  const char* logged = nullptr;  // a line the load must log
  friend void PrintTo(const bound_case& c, std::ostream* os) { *os << c.name; }
};

std::vector<bound_case> cases() {
  const std::map<std::string, std::string> genie = {{"lock_on", "game genie"}},
                                           arep = {{"lock_on", "action replay (pro)"}},
                                           sk = {{"lock_on", "sonic & knuckles"}};
  const bytes vr = md_game("svp_host", 0x20000, named("Virtua Racing"));
  const bytes lockon_game = md_game("lockon_game", 0x20000);
  auto lockon_files = [](game_fn g, const std::map<std::string, std::string>& o) {
    if (o.at("lock_on") == "game genie") return with(g, "ggenie.bin", program("genie_standin"));
    if (o.at("lock_on") == "action replay (pro)") return with(g, "areplay.bin", program("areplay_plain"));
    return with(with(g, "sk.bin", bytes(0x200000, 0)), "s2k.bin", bytes(0x40000, 0));
  };

  std::vector<bound_case> v = {
      {"mega_drive", file("game.bin", md_game("board_probe", 0x20000)), MODEL_MD, MD_IMAGE},
      {"pico", file("game.bin", pico(md_game("board_probe", 0x20000))), MODEL_PICO, MD_IMAGE},
      {"backup_ram", file("game.bin", with_backup_field(md_game("board_probe", 0x20000), false)), MODEL_MD, MD_IMAGE},
      {"eeprom_by_header", file("game.bin", with_backup_field(md_game("eeprom_counter", 0x20000), true)), MODEL_MD,
       MD_IMAGE},
      {"linear_6mb", file("game.bin", md_game("board_probe", 0x600000)), MODEL_MD, MD_IMAGE},
      {"no_backup_buffer_10mb", file("game.bin", md_game("board_probe", 0xA00000)), MODEL_MD, MD_IMAGE},
      {"jcart", file("game.bin", md_game("board_probe", 0x20000, coded("T-120096"))), MODEL_MD, MD_IMAGE},
      {"svp", file("game.bin", vr), MODEL_MD, MD_SVP_IMAGE, {}, true},
      {"svp_pico", file("game.bin", pico(vr)), MODEL_PICO, MD_SVP_IMAGE, {}, true},
      {"mega_cd_disc", with_bios(file("disc.iso", disc())), MODEL_MCD, MCD_DISC_IMAGE},
      {"mega_cd_disc_md_choice",
       with_bios(file("disc.iso", disc())),
       MODEL_MCD,
       MCD_DISC_IMAGE,
       {{"system_hw", "mega drive / genesis"}}},
      {"mega_cd_bios_image", file("bios.bin", with_media(mcd_bios(), "BR")), MODEL_MCD, MCD_DISC_IMAGE},
      {"mega_cd_cartridge", with_bios(file("game.bin", md_game("board_probe", 0x20000, named("", "WONDER LIBRARY")))),
       MODEL_MCD, MCD_CART_IMAGE},
      {"mega_cd_cartridge_companion_disc",
       with(with_bios(file("game.bin", md_game("board_probe", 0x20000, named("", "FLUX")))), "game.iso", disc()),
       MODEL_MCD, MCD_CART_IMAGE},
      {"mega_cd_cartridge_t5740", with_bios(file("game.bin", md_game("board_probe", 0x400000, coded("T-5740")))),
       MODEL_MCD, MCD_CART_IMAGE},
      {"mega_cd_cartridge_svp_left_out",
       with_bios(file("game.bin", md_game("svp_host", 0x20000, named("Virtua Racing", "WONDER LIBRARY")))),
       MODEL_MCD,
       MCD_CART_IMAGE,
       {},
       false,
       "SVP left out"},
      {"mega_cd_cartridge_lockon",
       lockon_files(with_bios(file("game.bin", md_game("board_probe", 0x20000, named("", "WONDER LIBRARY")))), sk),
       MODEL_MCD, MCD_CART_IMAGE, sk},
  };

  // The serial EEPROMs by product code: 7, 8 and 16 address bits.
  for (const char* code : {"T-50176", "MK-1215", "T-081276", "T-81576", "T-120106", "T-120146-50"})
    v.push_back({std::string("eeprom_") + code, file("game.bin", md_game("eeprom_counter", 0x20000, coded(code))),
                 MODEL_MD, MD_IMAGE});

  // The lock-ons, in front of a plain game and of the SVP's.
  for (const auto& [label, o] : {std::pair{"genie", genie}, std::pair{"action_replay", arep}, std::pair{"sk", sk}}) {
    v.push_back(
        {std::string("lockon_") + label, lockon_files(file("game.bin", lockon_game), o), MODEL_MD, MD_IMAGE, o});
    v.push_back(
        {std::string("svp_lockon_") + label, lockon_files(file("game.bin", vr), o), MODEL_MD, MD_SVP_IMAGE, o, true});
  }

  // Every board of the probe, left in the mapping its script ends with; the
  // T-5740 board without a BIOS beside it runs on the Mega Drive.
  for (const board_probe::board_case& b : board_probe::cases())
    v.push_back({std::string("board_") + b.name, file("game.bin", board_probe::image(b)), MODEL_MD, MD_IMAGE});

  // The 8-bit machines: by extension, by the user's choice, and the models the
  // game table gives.
  v.push_back({"master_system_ii", file("game.sms", blank8(0x8000)), MODEL_SMS_II, SMS_IMAGE});
  v.push_back({"game_gear", file("game.gg", blank8(0x8000)), MODEL_GG, SMS_IMAGE});
  v.push_back({"sg_1000", file("game.sg", blank8(0x8000)), MODEL_SG1000, SMS_IMAGE});
  const struct {
    const char* name;
    const char* choice;
    uint8_t model;
  } choices[] = {{"sg_1000_ii", "sg-1000 II", MODEL_SG1000_II},
                 {"mark_iii", "mark-III", MODEL_MARK_III},
                 {"master_system", "master system", MODEL_SMS},
                 {"game_gear_sms", "game gear", MODEL_GG_SMS},
                 {"mega_drive_sms", "mega drive / genesis", MODEL_MD_SMS}};
  for (const auto& c : choices)
    v.push_back({c.name, file("game.sms", blank8(0x8000)), c.model, SMS_IMAGE, {{"system_hw", c.choice}}});
  v.push_back(
      {"master_system_fm", file("game.sms", blank8(0x20000)), MODEL_SMS_II, SMS_IMAGE, {{"ym2413", "enabled"}}});

  // A row of each mapper kind (0x00 and 0x10 by size); 0x12 has the Microwire EEPROM.
  const struct {
    uint8_t kind;
    uint32_t crc;
    uint8_t model;
  } rows[] = {
      {0x01, 0xDD4A661B, MODEL_SG1000},    {0x02, 0x092F29D6, MODEL_SG1000}, {0x03, 0xCE5648C3, MODEL_SG1000_II},
      {0x04, 0x69FC1494, MODEL_SG1000_II}, {0x10, 0x47FA618D, MODEL_MD_SMS}, {0x11, 0x23BAC434, MODEL_GG},
      {0x12, 0x36EBCD6D, MODEL_GG},        {0x13, 0x29822980, MODEL_SMS_II}, {0x14, 0xA67F2A5C, MODEL_SMS},
      {0x15, 0x89B79E77, MODEL_SMS},       {0x16, 0x9FA727A0, MODEL_GG_SMS}, {0x20, 0x192949D5, MODEL_SMS},
      {0x21, 0x445525E2, MODEL_SMS},       {0x22, 0xE316C06D, MODEL_SMS}};
  v.push_back({"mapper_00_by_size", file("game.sms", blank8(0xC000)), MODEL_SMS_II, SMS_IMAGE});
  v.push_back({"mapper_10_by_size", file("game.sms", blank8(0x80000)), MODEL_SMS_II, SMS_IMAGE});
  for (const auto& r : rows) {
    char name[16];
    std::snprintf(name, sizeof name, "mapper_%02x", r.kind);
    const uint32_t size = r.kind < 0x10 ? 0x8000 : 0x20000;
    v.push_back({name, file("game.sms", blank8(size, r.crc)), r.model, SMS_IMAGE});
  }
  return v;
}

// SNAPSHOT_SIZE bytes that end where an unreadable page begins: a read past
// the image faults.
struct guarded_image {
  uint8_t* map = nullptr;
  size_t span = 0, page = 0;
  uint8_t* data = nullptr;
  guarded_image() {
    page = size_t(sysconf(_SC_PAGESIZE));
    const size_t body = (SNAPSHOT_SIZE + page - 1) / page * page;
    span = body + page;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    map = static_cast<uint8_t*>(m);
    if (mprotect(map + body, page, PROT_NONE) != 0) return;
    data = map + body - SNAPSHOT_SIZE;
  }
  ~guarded_image() {
    if (map) munmap(map, span);
  }
  int read(const bytes& image) {
    std::memcpy(data, image.data(), SNAPSHOT_SIZE);
    return snapshot_read(data);
  }
};

class SnapshotBound : public cs::HostOptions, public ::testing::WithParamInterface<bound_case> {
 protected:
  // A Mega CD load holds the BIOS it read: a later disc reads its own.
  void TearDown() override {
    boot_rom_state = 0;
    cs::HostOptions::TearDown();
  }
};

TEST_P(SnapshotBound, StateStaysInsideTheHostBuffer) {
  const bound_case& c = GetParam();
  const std::string dir = cs::scratch_dir() + "/bound_" + c.name;
  std::filesystem::create_directories(dir);
  cs::options = c.options;
  boot_rom_state = 0;  // the BIOS is read from this case's directory, or is missing
  cs::log_lines.clear();
  ASSERT_TRUE(cs::load(c.game(dir)));
  ASSERT_EQ(machine_model, c.model);
  EXPECT_EQ(svp_attached != nullptr, c.svp);
  if (c.logged) {
    EXPECT_TRUE(std::any_of(cs::log_lines.begin(), cs::log_lines.end(), [&](const std::string& l) {
      return l.find(c.logged) != std::string::npos;
    })) << c.logged;
  }
  cs::run(3);

  // Written: a canary past SNAPSHOT_SIZE, and the host's bytes after the
  // image, keep what they held.
  constexpr size_t CANARY = 0x40000;
  bytes out(SNAPSHOT_SIZE + CANARY, 0xA5);
  const size_t n = snapshot_write(out.data());
  auto unchanged = [&](size_t from, size_t to) {
    return size_t(std::find_if(out.begin() + from, out.begin() + to, [](uint8_t b) { return b != 0xA5; }) -
                  out.begin());
  };
  EXPECT_EQ(unchanged(SNAPSHOT_SIZE, out.size()), out.size()) << "written past the host's buffer";
  ASSERT_EQ(n, c.image_end);
  EXPECT_EQ(unchanged(n, SNAPSHOT_SIZE), SNAPSHOT_SIZE) << "written past the image";
  out.resize(SNAPSHOT_SIZE);

  // Read: the image itself, then the same machine in the older VDP layout.
  guarded_image in;
  ASSERT_NE(in.data, nullptr);
  EXPECT_EQ(in.read(out), int(n));
  bytes again(SNAPSHOT_SIZE, 0xA5);
  snapshot_write(again.data());
  const auto differ = std::mismatch(out.begin(), out.begin() + n, again.begin()).first;
  EXPECT_EQ(differ - out.begin(), ptrdiff_t(n)) << "the state read back writes another image from this offset";

  const size_t fifo = (model_is_md_family(c.model) ? MD_VDP_AT : SMS_VDP_AT) + VDP_FIFO_FIELDS;
  bytes older(out.begin(), out.begin() + fifo);
  older[15] = '4';
  older.push_back(0);  // the FIFO's byte and the fill flag, one 16-bit field
  older.push_back(0);
  older.insert(older.end(), out.begin() + fifo + 16, out.end());
  older.resize(SNAPSHOT_SIZE, 0);
  EXPECT_EQ(in.read(older), int(n - 14));

  // Crafted bodies behind a valid header (and the Mega CD's tag): refused or
  // read, never past the buffer.
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    bytes crafted = out;
    for (size_t i = 16; i < SNAPSHOT_SIZE; ++i) crafted[i] = uint8_t(round == 2 ? 0xFF : rng());
    std::memcpy(&crafted[MCD_TAG_AT], &out[MCD_TAG_AT], 4);
    const int r = in.read(crafted);
    EXPECT_TRUE(r == 0 || r == int(n)) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Loads, SnapshotBound, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }, '_');
  return name;
});

}  // namespace
