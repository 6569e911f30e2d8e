// Game image loading: copier formats, the header, the model, the region and the light guns.
#include <filesystem>

#include "loader/loader_fixture.h"
#include "megacd/disc_files.h"
#include "megacd/megacd.h"

using namespace loader_test;

namespace {

// Works out the expected checksum independently of the loader: big-endian 16-bit words from the
// given offset to the end, wrapping at 16 bits. A lone last byte is a high half with a zero low
// half, so 0x9A alone adds 0x9A00. An offset at or past the end gives 0.
uint16_t be_sum(const bytes& img, size_t from) {
  uint16_t sum = 0;
  for (size_t i = from; i < img.size(); i += 2)
    sum = static_cast<uint16_t>(sum + (img[i] << 8 | (i + 1 < img.size() ? img[i + 1] : 0)));
  return sum;
}

// Builds a copier file: a 512-byte zero header, then each 16 KB block as 8 KB of its odd bytes
// followed by 8 KB of its even bytes. The input must be a whole number of 0x4000-byte blocks, or
// the inner loop reads past its end.
bytes interleave(const bytes& plain) {
  bytes out(512 + plain.size(), 0);
  uint8_t* blocks = out.data() + 512;
  for (size_t at = 0; at < plain.size(); at += 0x4000)
    for (size_t i = 0; i < 0x2000; ++i) {
      // With at = 0x4000 and i = 1, plain[0x4003] goes to blocks[0x4001] and plain[0x4002] to
      // blocks[0x6001].
      blocks[at + i] = plain[at + 2 * i + 1];
      blocks[at + 0x2000 + i] = plain[at + 2 * i];
    }
  return out;
}

// Wraps an image as MDX: a four-byte mark, the data with bit 6 of every byte flipped, and one
// closing byte that is not data. The file is thus five bytes longer than the image.
bytes mdx(const bytes& plain) {
  bytes out = {'M', 'D', 'X', '!'};
  for (uint8_t b : plain) out.push_back(b ^ 0x40);
  out.push_back(0x99);
  return out;
}

}  // namespace

TEST_F(Loader, ModelFromTheExtensionIgnoringCase) {
  struct {
    const char* name;
    uint8_t model;
  } rows[] = {
      {"g.sms", MODEL_SMS_II}, {"g.SMS", MODEL_SMS_II}, {"g.sMs", MODEL_SMS_II}, {"g.gg", MODEL_GG},
      {"g.GG", MODEL_GG},      {"g.sg", MODEL_SG1000},  {"g.SG", MODEL_SG1000},  {"g.md", MODEL_MD},
      {"g.gen", MODEL_MD},     {"g.bin", MODEL_MD},     {"g.smd", MODEL_MD},     {"g.rom", MODEL_MD},
      {"g.sm", MODEL_MD},      {"g", MODEL_MD},
  };
  // The same Mega Drive image is used under every name, so a difference in model can come only
  // from the extension, even against what the header says.
  bytes img = md_image(0x8000);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(load(r.name, img), 1);
    EXPECT_EQ(machine_model, r.model);
    EXPECT_EQ(detected_model, r.model);
  }
}

// Every copier format of a cartridge loads as the same plain image.
TEST_F(Loader, CopierFormatsGiveThePlainImage) {
  // A second console text shows that finding swapped bytes does not depend on the "SEGA MEGA
  // DRIVE" wording.
  md_header genesis;
  genesis.console = "SEGA GENESIS    ";
  // 1 MB is 64 whole blocks, as interleave needs. With its header the copier file has 2049 units
  // of 512 bytes, an odd count, and its zero header puts no "SEGA" at 0x100, so it meets the
  // copier rule.
  const bytes plain = md_image(0x100000);
  const bytes plain_genesis = md_image(0x100000, genesis);
  struct {
    const char* name;
    bytes file;
    const bytes* expected;
  } rows[] = {
      {"plain.md", plain, &plain},
      {"swapped.bin", swap_pairs(plain), &plain},
      {"genesis.gen", swap_pairs(plain_genesis), &plain_genesis},
      {"copier.smd", interleave(plain), &plain},
      {"copier.MD", interleave(plain), &plain},
      {"packed.mdx", mdx(plain), &plain},
      {"packed.MDX", mdx(plain), &plain},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(load(r.name, r.file), 1);
    EXPECT_EQ(machine_model, MODEL_MD);
    EXPECT_EQ(cart16.image_size, r.expected->size());
    // The whole image is compared, since a wrong block or pair order could leave the size right.
    EXPECT_TRUE(loaded_md() == *r.expected);
    EXPECT_STREQ(game_header.console_name, r.expected == &plain ? "SEGA MEGA DRIVE " : "SEGA GENESIS    ");
  }
}

// Only an image whose 0x100 is not "SEGA", with an odd count of whole 512-byte units, has a copier header.
TEST_F(Loader, CopierHeaderRule) {
  md_header other;
  other.console = "OTHER";
  // In the last row 0x100000 + 512 bytes make 2049 units, so 512 bytes are dropped. The row with
  // 700 extra bytes also holds 2049 whole units, but the 188 bytes left over are enough to keep it
  // from being cut.
  struct {
    const char* name;
    bytes file;
    uint32_t size;
  } rows[] = {
      {"even_units.md", md_image(0x100000, other), 0x100000},           // 1 MB / 512 is even: left alone
      {"sega_odd_units.md", md_image(0x100000 + 512), 0x100000 + 512},  // "SEGA" at 0x100: never a copier image
      {"not_multiple.md", md_image(0x100000 + 700, other), 0x100000 + 700},
      {"odd_units.md", md_image(0x100000 + 512, other), 0x100000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(load(r.name, r.file), 1);
    EXPECT_EQ(cart16.image_size, r.size);
  }
  // An 8-bit image loses its copier header but is not de-interleaved.
  const uint8_t tail[6] = {0x34, 0x12, 0x05, 0x70, 0x01, 0x4C};
  // The header sits at 0x7FF0 of the plain image, which is 512 bytes further on in the copier
  // file. The file has 64 + 1 units, an odd count, so the cut applies and brings the header back
  // to where it is looked for.
  bytes sms = sms_image(0x8000, 0x7FF0, tail);
  bytes headed(512 + sms.size(), 0);
  std::memcpy(headed.data() + 512, sms.data(), sms.size());
  ASSERT_EQ(load("headed.sms", headed), 1);
  EXPECT_TRUE(loaded_plain() == sms);
  EXPECT_STREQ(game_header.product_code, "007005-1");
}

TEST_F(Loader, MegaDriveHeaderFields) {
  // Runs of blanks in the two names shrink to one, at the front and in the padding at the end too,
  // which is why the expected names end in a blank. The product code keeps its blanks as they are.
  md_header h;
  h.domestic = "QUENDEL    TEST   GAME";
  h.overseas = "  TWO  BLANKS";
  h.product = " T-12345 -01";
  h.io = "J6 M";
  h.region = "JUE";
  bytes img = md_image(0x20001, h);  // odd length: the last word takes a zero low half
  img[0x18E] = 0xAB;
  img[0x18F] = 0xCD;
  // First and last ROM address as big-endian longs: 0 and 0x001FFFFF.
  const uint8_t addrs[8] = {0, 0, 0, 0, 0x00, 0x1F, 0xFF, 0xFF};
  std::memcpy(img.data() + 0x1A0, addrs, 8);
  ASSERT_EQ(load("header.md", img), 1);
  const game_header_record& g = game_header;
  EXPECT_STREQ(g.console_name, "SEGA MEGA DRIVE ");
  EXPECT_EQ(std::string(g.name_domestic), "QUENDEL TEST GAME ");
  EXPECT_EQ(std::string(g.name_overseas), " TWO BLANKS ");
  EXPECT_STREQ(g.media_type, "GM");
  EXPECT_EQ(std::string(g.product_code), " T-12345 -01");
  EXPECT_EQ(g.header_checksum, 0xABCD);
  EXPECT_EQ(g.computed_checksum, be_sum(img, 0x200));
  uint32_t last;
  // The record keeps the four bytes in file order instead of converting them, so the expected
  // value is copied the same way. On a little-endian host, 00 1F FF FF reads as 0xFFFF1F00.
  std::memcpy(&last, addrs + 4, 4);
  EXPECT_EQ(g.rom_first_addr, 0u);
  EXPECT_EQ(g.rom_last_addr, last);
  EXPECT_EQ(std::string(g.region_text), "JUE             ");
  // The three characters "J", "6" and "M" give three bits, 0x2003 together; the blank between them
  // adds none.
  EXPECT_EQ(g.io_support_mask, (1u << 0) | (1u << 1) | (1u << 13));
}

TEST_F(Loader, ChecksumLength) {
  const uint8_t data[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(rom_checksum16(data, 0), 0);
  // The sum starts at 0x200, so an image of 0x80 bytes would give 0x80 - 0x200 = -0x180. A
  // negative length must end at once and not run as a huge unsigned count.
  EXPECT_EQ(rom_checksum16(data, -0x180), 0);
  EXPECT_EQ(rom_checksum16(data, 4), 0x1234 + 0x5678);
  // An odd length is rounded up to a whole word, so three bytes read a fourth. The loader must
  // therefore keep a zero behind an odd image, which the end of this test checks.
  EXPECT_EQ(rom_checksum16(data, 3), 0x1234 + 0x5678);  // the byte after the data is the low half

  // An image shorter than its header area sums nothing and shows no stale header.
  md_header pico;
  pico.console = "SEGA PICO";
  ASSERT_EQ(load("pico.md", md_image(0x40000, pico)), 1);
  EXPECT_EQ(machine_model, MODEL_PICO);
  // 0x180 bytes reach past the console name but not to the region text near the end of the header.
  // Any text found there would be left over from the Pico image.
  ASSERT_EQ(load("tiny.md", bytes(0x180, 0x11)), 1);
  EXPECT_EQ(machine_model, MODEL_MD);
  EXPECT_EQ(game_header.computed_checksum, 0);
  EXPECT_STREQ(game_header.region_text, "");

  // After a larger image, the byte past an odd-length image is zero, not the old image's byte.
  ASSERT_EQ(load("big.md", bytes(0x20000, 0xFF)), 1);
  // The image ends at 0x10001, inside the area just filled with 0xFF. If that old byte stayed, the
  // last word's low half would be 0xFF and the sum would be 255 too high.
  bytes odd = md_image(0x10001);
  ASSERT_EQ(load("odd.md", odd), 1);
  EXPECT_EQ(game_header.computed_checksum, be_sum(odd, 0x200));
}

TEST_F(Loader, RegionFromTheHeaderText) {
  // Several codes are settled by rank: USA first, then Japan, then Europe, so "JUE" is USA and
  // "JE" is Japan. A single digit is a bit set: "A" is 8 + 2 and gives Europe, "C" is 8 + 4 and
  // gives USA. "E" is the letter and not 14, whose 4 would give USA. A digit behind blanks is not
  // read as a code, and text with no known code gives USA.
  struct {
    const char* text;
    uint8_t region;
  } rows[] = {
      {"EUR", REGION_EUROPE},    {"eur", REGION_EUROPE},   {"JAP", REGION_JAPAN_NTSC}, {"jap", REGION_JAPAN_NTSC},
      {"USA", REGION_USA},       {"usa", REGION_USA},      {"Eur", REGION_USA},  // mixed case: E and U letters, U wins
      {"JUE", REGION_USA},       {"E", REGION_EUROPE},     {"J", REGION_JAPAN_NTSC},   {"K", REGION_JAPAN_NTSC},
      {"8", REGION_EUROPE},      {"1", REGION_JAPAN_NTSC}, {"2", REGION_JAPAN_PAL},    {"4", REGION_USA},
      {"A", REGION_EUROPE},      {"C", REGION_USA},        {"F", REGION_USA},          {"\x02", REGION_JAPAN_PAL},
      {"JE", REGION_JAPAN_NTSC}, {"", REGION_USA},         {"XYZ", REGION_USA},        {"    8", REGION_USA},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("region text '") + r.text + "'");
    md_header h;
    h.region = r.text;
    ASSERT_EQ(load("region.md", md_image(0x8000, h)), 1);
    EXPECT_EQ(console_region, r.region);
    EXPECT_EQ(detected_region, r.region);
    // Bit 6 of the region value marks a PAL console. With no user override, both the timing and
    // the master clock follow it.
    EXPECT_EQ(pal_timing, (r.region >> 6) & 1);
    EXPECT_EQ(mclk_hz, pal_timing ? MCLK_PAL : MCLK_NTSC);
  }
}

TEST_F(Loader, RegionCorrectionsByProductCode) {
  // Two products are tested with a checksum one off as well, 0x0F80 for 0x0F81 and 0x532F for
  // 0x532E. The code alone must not trigger those corrections, because other releases can carry
  // it; the other three products need no matching checksum.
  struct {
    const char* product;
    uint16_t header_checksum;
    uint16_t computed;  // 0: leave the image's own sum
    uint8_t region;
  } rows[] = {
      {" T-45033 -00", 0x0F81, 0, REGION_EUROPE}, {" T-45033 -00", 0x0F80, 0, REGION_USA},
      {" T-69046-50", 0, 0, REGION_EUROPE},       {" T-120106-00", 0, 0, REGION_EUROPE},
      {" T-70096 -00", 0, 0, REGION_EUROPE},      {" 1011-00", 0, 0x532E, REGION_JAPAN_NTSC},
      {" 1011-00", 0, 0x532F, REGION_USA},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.product);
    md_header h;
    h.product = r.product;
    // With 0x202 bytes there is exactly one word after the header area. Writing 0x532E into it
    // makes the computed checksum 0x532E, with no other data to balance out.
    bytes img = md_image(0x202, h);
    img[0x18E] = static_cast<uint8_t>(r.header_checksum >> 8);
    img[0x18F] = static_cast<uint8_t>(r.header_checksum);
    if (r.computed) {
      img[0x200] = static_cast<uint8_t>(r.computed >> 8);
      img[0x201] = static_cast<uint8_t>(r.computed);
    }
    ASSERT_EQ(load("code.md", img), 1);
    EXPECT_EQ(console_region, r.region);
  }
}

TEST_F(Loader, UserRegionAndTimingOverrides) {
  // The three overrides are separate. A region choice moves region, timing and clock together;
  // timing 1 or 2 then forces NTSC or PAL lines without moving the clock, and mclk 1 or 2 forces
  // the clock without moving the timing. So Europe with timing 1 has pal_timing 0 but still
  // MCLK_PAL.
  struct {
    uint8_t choice, timing, mclk;
    uint8_t region, pal;
    uint32_t clock;
  } rows[] = {
      {0, 0, 0, REGION_JAPAN_NTSC, 0, MCLK_NTSC}, {1, 0, 0, REGION_USA, 0, MCLK_NTSC},
      {2, 0, 0, REGION_EUROPE, 1, MCLK_PAL},      {3, 0, 0, REGION_JAPAN_NTSC, 0, MCLK_NTSC},
      {4, 0, 0, REGION_JAPAN_PAL, 1, MCLK_PAL},   {2, 1, 0, REGION_EUROPE, 0, MCLK_PAL},
      {0, 2, 1, REGION_JAPAN_NTSC, 1, MCLK_NTSC}, {0, 0, 2, REGION_JAPAN_NTSC, 0, MCLK_PAL},
  };
  md_header h;
  h.region = "J";
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "choice " << int(r.choice) << " timing " << int(r.timing) << " mclk "
                                    << int(r.mclk));
    // The settings go in before the load, because the region is chosen while the image loads.
    user_settings.region_choice = r.choice;
    user_settings.timing_override = r.timing;
    user_settings.mclk_override = r.mclk;
    ASSERT_EQ(load("japan.md", md_image(0x8000, h)), 1);
    // The detected region stays what the header says whatever the user chose, so a later "auto"
    // has something to go back to.
    EXPECT_EQ(detected_region, REGION_JAPAN_NTSC);
    EXPECT_EQ(console_region, r.region);
    EXPECT_EQ(pal_timing, r.pal);
    EXPECT_EQ(mclk_hz, r.clock);
    // Without a header the detected region comes back and the choice applies again.
    console_region = 0xFF;
    // The null header makes the call work from detected_region. The 0xFF stored just before is not
    // a result it may give, so a call that did nothing would be caught.
    console_region_select(nullptr);
    EXPECT_EQ(console_region, r.region);
    EXPECT_EQ(pal_timing, r.pal);
  }
}

TEST_F(Loader, EightBitHeaderPlacesAndFields) {
  // The last header byte holds two codes. The high nibble names the region, and one outside 3 to 7
  // is shown as its number. The low nibble gives the size: 0x7D is "GG International" with 0xD, so
  // the last address is 0xBFFF. An unknown size, as in 0x43, gives 0.
  struct {
    size_t at;
    uint8_t region_size;
    const char* region_text;
    uint32_t last_addr;
  } rows[] = {
      {0x1FF0, 0x3C, "SMS Japan", 0x7FFF},
      {0x3FF0, 0x4C, "SMS Export", 0x7FFF},
      {0x7FF0, 0x5A, "GG Japan", 0x1FFF},
      {0x7FF0, 0x6B, "GG Export", 0x3FFF},
      {0x7FF0, 0x7D, "GG International", 0xBFFF},
      {0x7FF0, 0x4E, "SMS Export", 0xFFFF},
      {0x7FF0, 0x4F, "SMS Export", 0x1FFFF},
      {0x7FF0, 0x40, "SMS Export", 0x3FFFF},
      {0x7FF0, 0x41, "SMS Export", 0x7FFFF},
      {0x7FF0, 0x42, "SMS Export", 0xFFFFF},
      {0x7FF0, 0x43, "SMS Export", 0},
      {0x7FF0, 0x1C, "Unknown (1)", 0x7FFF},
      {0x7FF0, 0xFC, "Unknown (15)", 0x7FFF},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.at << " " << int(r.region_size));
    // The header's last six bytes: the checksum low byte first, three product bytes, then the
    // region and size byte.
    const uint8_t tail[6] = {0x34, 0x12, 0x05, 0x70, 0x21, r.region_size};
    // The image is 64 KB in every row, so the differing last addresses must come from the size
    // code and not from the file.
    ASSERT_EQ(load("game.sms", sms_image(0x10000, r.at, tail)), 1);
    EXPECT_EQ(game_header.header_checksum, 0x1234);
    // The high nibble of 0x21 gives the leading "02", the bytes 0x70 and 0x05 give "7005", and the
    // low nibble gives the "-1" at the end.
    EXPECT_STREQ(game_header.product_code, "027005-1");
    EXPECT_STREQ(game_header.region_text, r.region_text);
    EXPECT_EQ(game_header.rom_first_addr, 0u);
    EXPECT_EQ(game_header.rom_last_addr, r.last_addr);
  }

  // The first place that holds a header wins.
  const uint8_t early[6] = {0x11, 0x11, 0, 0, 0, 0x4C}, late[6] = {0x22, 0x22, 0, 0, 0, 0x4C};
  // Both headers are well formed and differ in their checksums, 0x1111 at 0x3FF0 and 0x2222 at
  // 0x7FF0, so the result tells which one was taken.
  bytes both = sms_image(0x10000, 0x7FF0, late);
  put(both, 0x3FF0, "TMR SEGA");
  std::memcpy(both.data() + 0x3FFA, early, 6);
  ASSERT_EQ(load("both.gg", both), 1);
  EXPECT_EQ(game_header.header_checksum, 0x1111);

  // A small image after a larger one shows no header, not the old one's.
  ASSERT_EQ(load("small.sg", bytes(0x1000, 0xC9)), 1);
  EXPECT_EQ(game_header.header_checksum, 0);
  EXPECT_STREQ(game_header.product_code, "");
  EXPECT_STREQ(game_header.region_text, "");
}

TEST_F(Loader, UserModelChoice) {
  md_header pico;
  pico.console = "SEGA PICO";
  // A choice replaces the running model, while detected_model keeps what the file itself says.
  // Choosing the Mega Drive for a Master System game gives its compatibility model, MODEL_MD_SMS,
  // and a Game Gear choice for a file that is not ".gg" gives MODEL_GG_SMS. A Pico image stays on
  // the Pico even when the Mega Drive is chosen.
  struct {
    const char* name;
    bool is_pico;
    uint8_t choice, model, detected;
  } rows[] = {
      {"c.sms", false, 0, MODEL_SMS_II, MODEL_SMS_II},
      {"c.sms", false, MODEL_MD, MODEL_MD_SMS, MODEL_SMS_II},
      {"c.sms", false, MODEL_GG, MODEL_GG_SMS, MODEL_SMS_II},
      {"c.gg", false, MODEL_GG, MODEL_GG, MODEL_GG},
      {"c.md", false, MODEL_MD, MODEL_MD, MODEL_MD},
      {"c.md", false, MODEL_GG, MODEL_GG_SMS, MODEL_MD},
      {"c.md", false, MODEL_SMS, MODEL_SMS, MODEL_MD},
      {"c.gg", false, MODEL_SG1000_II, MODEL_SG1000_II, MODEL_GG},
      {"c.md", true, MODEL_MD, MODEL_PICO, MODEL_PICO},
      {"c.md", true, 0, MODEL_PICO, MODEL_PICO},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << " choice " << std::hex << int(r.choice));
    user_settings.model_choice = r.choice;
    ASSERT_EQ(load(r.name, r.is_pico ? md_image(0x8000, pico) : md_image(0x8000)), 1);
    EXPECT_EQ(machine_model, r.model);
    EXPECT_EQ(detected_model, r.detected);
  }
}

// A BIOS image run as a game, and the cartridges that boot the Mega CD.
TEST_F(Loader, MegaCdPromotions) {
  md_header bios_header;
  // The media type in the header, not the file name, makes this image a BIOS.
  bios_header.media = "BR";
  bytes bios_game = md_image(0x20000, bios_header);
  ASSERT_EQ(load("bios.bin", bios_game), 1);
  EXPECT_EQ(machine_model, MODEL_MCD);
  EXPECT_EQ(detected_model, MODEL_MD);
  EXPECT_EQ(mcd_unit.mcd_boot_slot, MCD_BOOT_DISC);
  EXPECT_EQ(boot_rom_state, BOOT_ROM_MCD | (REGION_USA >> 4));
  // mcd_bios is an array of words, so byte offset 0x100 is index 0x80. The game image itself must
  // have been copied in as the BIOS.
  EXPECT_EQ(mcd_unit.mcd_bios[0x80], bios_game[0x100] << 8 | bios_game[0x101]);

  // The first two cartridges are known by their domestic name and have a blank product code; the
  // third is known by its code under an arbitrary name.
  struct {
    const char* domestic;
    const char* product;
  } carts[] = {{"FLUX", " 00000000-00"}, {"THE WONDER LIBRARY", " 00000000-00"}, {"ANY", " T-5740 -00"}};
  for (const auto& c : carts) {
    SCOPED_TRACE(c.domestic);
    md_header h;
    h.domestic = c.domestic;
    h.product = c.product;
    // A BIOS still held from the row before would be used without opening the file. Both the mark
    // and the file must go for the load to find no BIOS.
    boot_rom_state = 0;
    std::filesystem::remove(dir.file("bios_CD_U.bin"));
    ASSERT_EQ(load("cart.md", md_image(0x8000, h)), 1);  // without a BIOS: a plain Mega Drive game
    EXPECT_EQ(machine_model, MODEL_MD);
    EXPECT_TRUE(logged("E Unable to open CD BIOS: " + dir.file("bios_CD_U.bin") + ".\n"));

    dir.write("bios_CD_U.bin", bytes(0x20000, 0x4E));
    std::string path = dir.write("cart.md", md_image(0x8000, h));
    // A separate copy to compare with: had the loader written the disc name through the pointer it
    // was given, path itself would have changed.
    const std::string host_copy = path;
    ASSERT_EQ(game_image_load(path.c_str()), 1);
    EXPECT_EQ(path, host_copy);  // the companion disc's ".iso" name is built in a copy
    EXPECT_EQ(machine_model, MODEL_MCD);
    EXPECT_EQ(detected_model, MODEL_MD);
    EXPECT_EQ(mcd_unit.mcd_boot_slot, MCD_BOOT_CART);

    user_settings.model_choice = MODEL_MD;  // a user's choice keeps the cartridge on the Mega Drive
    ASSERT_EQ(load("cart.md", md_image(0x8000, h)), 1);
    EXPECT_EQ(machine_model, MODEL_MD);
    // Put back for the next row, which expects the cartridge to start the Mega CD again.
    user_settings.model_choice = 0;
  }
}

// A disc's files stay open until the next load, which closes them whatever comes next,
// even after a cartridge image over 8 MB (it overwrites the storage the track table
// shares): the table of a Mega CD cartridge's companion disc, mounted over such an
// image, still owns its files.
TEST_F(Loader, EveryLoadClosesThePreviousDiscsFiles) {
  dir.write("bios_CD_U.bin", bytes(0x20000, 0x4E));
  // Writes a disc of one data image and two audio tracks, which is why a mounted disc counts as
  // three open files.
  auto with_audio = [this](const std::string& base) {
    dir.write(base + ".iso", disc_files::data_image(50, 2048));
    dir.write(base + " 01.wav", disc_files::wav_file(bytes(2352 * 4, 1)));
    dir.write(base + " 02.wav", disc_files::wav_file(bytes(2352 * 4, 2)));
  };
  with_audio("disc");
  with_audio("flux");
  md_header flux;
  // The name makes the cartridge start the Mega CD. "flux.gen" without its last four characters
  // plus ".iso" is "flux.iso", the second disc written above.
  flux.domestic = "FLUX";
  // The companion disc's name replaces the cartridge's last four characters.
  const bytes small = md_image(0x8000), big = md_image(0x900000), big_flux = md_image(0x900000, flux);
  ASSERT_EQ(load("small.md", small), 1);
  // Counted after a plain cartridge load, so no disc is open and the descriptors of the test
  // program itself drop out of the later compares.
  const int fds = disc_files::open_fd_count();
  // The order matters: a mounted disc is followed in turn by a large cartridge, a companion disc
  // over a large image, a small cartridge and another disc. Each of these must close the files of
  // the disc before it.
  struct step {
    const char* name;
    const bytes* image;  // none: the disc
    int open;            // files open after the load
  } steps[] = {{"disc.iso", nullptr, 3},   {"big.md", &big, 0},     {"disc.iso", nullptr, 3},
               {"flux.gen", &big_flux, 3}, {"small.md", &small, 0}, {"flux.gen", &big_flux, 3},
               {"disc.iso", nullptr, 3},   {"small.md", &small, 0}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.image ? load(s.name, *s.image) : game_image_load(dir.file(s.name).c_str()), 1);
    EXPECT_EQ(machine_model, s.image && s.image != &big_flux ? MODEL_MD : MODEL_MCD);
    // The exact count catches both errors: a higher one means the previous disc's files leaked, a
    // lower one that the new disc lost track of its own.
    EXPECT_EQ(disc_files::open_fd_count(), fds + s.open);
  }
}

TEST_F(Loader, LightGunTitles) {
  // A known title forces its gun into port B and a gamepad into port A, with an aim correction of
  // its own. "LETHAL ENFORCERS" is also the beginning of its sequel's name, but the sequel needs
  // dx 24 and not 0, so the longer title must not be taken for the shorter. The sequel's double
  // blanks also have to match.
  struct {
    const char* overseas;
    uint8_t port_b;
    int32_t dx, dy;
  } rows[] = {
      {"MENACER 6-GAME CARTRIDGE", PORT_MENACER, 82, 0},
      {"T2 ; THE ARCADE GAME", PORT_MENACER, 133, -8},
      {"BODY COUNT", PORT_MENACER, 68, -24},
      {"CORPSE KILLER", PORT_MENACER, 64, -8},
      {"CRIME PATROL", PORT_MENACER, 61, 0},
      {"MAD DOG II THE LOST GOLD", PORT_MENACER, 70, 18},
      {"MAD DOG MCCREE", PORT_MENACER, 49, 0},
      {"WHO SHOT JOHNNY ROCK?", PORT_MENACER, 60, 30},
      {"LETHAL ENFORCERS", PORT_JUSTIFIERS, 0, 0},
      {"LETHAL  ENFORCERS II  GUN  FIGHTERS", PORT_JUSTIFIERS, 24, 0},
      {"SNATCHER", PORT_JUSTIFIERS, 0, 0},
      {"PLAIN GAME", PORT_GAMEPAD, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.overseas);
    // -1 means that no user device is saved. A value left by the row before would be put back by
    // the load and replace the two ports set here.
    saved_port_device[0] = saved_port_device[1] = -1;
    controller_inputs.port_device[0] = PORT_MOUSE;
    controller_inputs.port_device[1] = PORT_GAMEPAD;
    md_header h;
    h.overseas = r.overseas;
    ASSERT_EQ(load("gun.md", md_image(0x8000, h)), 1);
    bool gun = r.port_b != PORT_GAMEPAD;
    EXPECT_EQ(controller_inputs.port_device[0], gun ? PORT_GAMEPAD : PORT_MOUSE);
    EXPECT_EQ(controller_inputs.port_device[1], r.port_b);
    EXPECT_EQ(controller_inputs.gun_dx, r.dx);
    EXPECT_EQ(controller_inputs.gun_dy, r.dy);
    // The user's devices are saved only when a gun replaces them; a plain game leaves both marks
    // at -1.
    EXPECT_EQ(saved_port_device[0], gun ? PORT_MOUSE : -1);
    EXPECT_EQ(saved_port_device[1], gun ? PORT_GAMEPAD : -1);
  }
}

// The user's ports come back at the next load, and a user's Menacer gets its own aim correction.
TEST_F(Loader, ForcedDevicesLastOneLoad) {
  saved_port_device[0] = saved_port_device[1] = -1;
  controller_inputs.port_device[0] = PORT_MOUSE;
  controller_inputs.port_device[1] = PORT_PADDLE;
  md_header gun;
  gun.overseas = "BODY COUNT";
  ASSERT_EQ(load("gun.md", md_image(0x8000, gun)), 1);
  EXPECT_EQ(controller_inputs.port_device[1], PORT_MENACER);
  // The second load has no gun title, so the mouse and paddle saved by the first must return and
  // the aim correction must go back to 0.
  ASSERT_EQ(load("plain.md", md_image(0x8000)), 1);
  EXPECT_EQ(controller_inputs.port_device[0], PORT_MOUSE);
  EXPECT_EQ(controller_inputs.port_device[1], PORT_PADDLE);
  EXPECT_EQ(controller_inputs.gun_dx, 0);

  // Filled by hand to stand for a user's own ports: the load takes the saved devices back before
  // it looks at the title. A Menacer that comes from the user gets dx 64 even though the title is
  // unknown.
  saved_port_device[0] = PORT_GAMEPAD;
  saved_port_device[1] = PORT_MENACER;
  ASSERT_EQ(load("plain.md", md_image(0x8000)), 1);
  EXPECT_EQ(controller_inputs.port_device[1], PORT_MENACER);
  EXPECT_EQ(controller_inputs.gun_dx, 64);
  EXPECT_EQ(controller_inputs.gun_dy, 0);
}

TEST_F(Loader, BadImagesFailWithAMessage) {
  // 512 zero bytes are one unit, an odd count with no "SEGA" at 0x100, so the whole file is taken
  // for a copier header and no image is left.
  bytes header_only(512, 0);
  struct {
    const char* name;
    bytes file;
    bool write;
    const char* message;
  } rows[] = {
      {"missing.md", {}, false, "E Unable to open file.\n"},
      {"empty.md", {}, true, "E File is empty.\n"},
      {"header_only.smd", header_only, true, "E Game image is empty.\n"},
      {"header_only.sms", header_only, true, "E Game image is empty.\n"},
      {"tiny.mdx", bytes(5, 0x40), true, "E Game image is empty.\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Set again for every row, so a row does not start from the state that a failed load before it
    // left behind.
    boot_rom_state = 0x7C;
    log_lines.clear();
    std::string path = r.write ? dir.write(r.name, r.file) : dir.file(r.name);
    EXPECT_EQ(game_image_load(path.c_str()), 0);
    EXPECT_TRUE(logged(r.message)) << (log_lines.empty() ? "" : log_lines.back());
  }
  // An unreadable file also forgets every boot image the storage held.
  boot_rom_state = 0x7C;
  EXPECT_EQ(game_image_load(dir.file("missing.md").c_str()), 0);
  // 0x7C loses the bits 0x70 and keeps 0x0C, so the load clears part of the state and does not
  // reset it to 0.
  EXPECT_EQ(boot_rom_state, 0x0C);
  // The smallest MDX file that holds a byte loads as a one-byte image.
  EXPECT_EQ(load("one.mdx", bytes(6, 0x41)), 1);
  EXPECT_EQ(cart16.image_size, 1u);
}
