/*
 * Turns a game file or disc image into a configured machine: it undoes dump formats, reads the
 * header, then settles region, model and port devices. game_image_load drives the rest in a fixed
 * order, because each step uses what the one before left: the image in cart16.rom_image, then
 * game_header, then the region and the model. The header is read in file byte order, so Mega Drive
 * images get their byte pairs swapped only afterwards. User settings override what was detected,
 * while detected_region and detected_model keep the unforced results.
 */
#include "console/game_load.h"

#include <cstdio>
#include <cstring>

#include "cartridge/arep.h"
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "cartridge/genie.h"
#include "console/console_hooks.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "input/input.h"
#include "megacd/mcd_bios.h"
#include "megacd/megacd.h"

constinit uint8_t machine_model = MODEL_NONE;
constinit uint8_t detected_model = MODEL_NONE;
constinit uint8_t console_region = REGION_USA;
constinit uint8_t detected_region = REGION_USA;
constinit uint8_t pal_timing = 0;
constinit uint32_t mclk_hz = MCLK_NTSC;

constinit game_header_record game_header{};
constinit int32_t saved_port_device[2] = {-1, -1};

const peripheral_entry peripheral_table[15] = {
    {'J', "3B Joypad"},    {'6', "6B Joypad"}, {'K', "Keyboard"},    {'P', "Printer"},    {'B', "Control Ball"},
    {'F', "Floppy Drive"}, {'L', "Activator"}, {'4', "Team Player"}, {'0', "MS Joypad"},  {'R', "RS232C Serial"},
    {'T', "Tablet"},       {'V', "Paddle"},    {'C', "CD-ROM"},      {'M', "Mega Mouse"}, {'G', "Menacer"},
};

// The header parse looks up to this far into the image, whatever its size.
static constexpr uint32_t HEADER_SPAN = 0x8000;
static constexpr uint32_t SMD_BLOCK = 0x4000;
static constexpr uint32_t SMD_HEADER = 512;

uint16_t rom_checksum16(const uint8_t* data, int32_t length) {
  if (length <= 0) return 0;
  uint16_t sum = 0;
  // Big-endian words summed modulo 65536. An odd length also takes in the byte after the data,
  // which the load has zeroed.
  for (int32_t i = 0; i < length; i += 2) sum = static_cast<uint16_t>(sum + (data[i] << 8 | data[i + 1]));
  return sum;
}

void smd_block_unweave(uint8_t* block) {
  static uint8_t copy[SMD_BLOCK];
  std::memcpy(copy, block, SMD_BLOCK);
  // The first 8 KB of a block holds the odd bytes and the second 8 KB the even ones, so output
  // bytes 0 and 1 come from 0x2000 and 0. The static copy is shared between calls, so two blocks
  // cannot be unwoven at the same time.
  for (uint32_t i = 0; i < SMD_BLOCK / 2; ++i) {
    block[2 * i] = copy[SMD_BLOCK / 2 + i];
    block[2 * i + 1] = copy[i];
  }
}

static void header_text(char* dst, const uint8_t* src, size_t n) {
  std::memcpy(dst, src, n);
  // The destination needs n + 1 bytes; the record's text fields leave room for this.
  dst[n] = 0;
}

// Copies 48 characters, collapsing runs of blanks.
static void header_name(char* dst, const uint8_t* src) {
  size_t j = 0;
  char last = static_cast<char>(src[0]);
  dst[j++] = last;
  for (size_t i = 1; i < 48; ++i) {
    char c = static_cast<char>(src[i]);
    // The first blank of a run is kept, so "MAD DOG   MCCREE" becomes "MAD DOG MCCREE", the
    // single-spaced form that the light-gun title search needs.
    if (c == ' ' && last == ' ') continue;
    dst[j++] = c;
    last = c;
  }
  dst[j] = 0;
}

void rom_parse_header(const uint8_t* image) {
  // Everything is zeroed first, so an 8-bit image without a signature leaves empty fields, not the
  // previous game's.
  game_header = {};
  game_header_record& h = game_header;
  if (model_has_md_vdp(machine_model)) {
    header_text(h.console_name, image + 0x100, 16);
    header_text(h.release_line, image + 0x110, 16);
    header_name(h.name_domestic, image + 0x120);
    header_name(h.name_overseas, image + 0x150);
    header_text(h.media_type, image + 0x180, 2);
    header_text(h.product_code, image + 0x182, 12);
    h.header_checksum = static_cast<uint16_t>(image[0x18E] << 8 | image[0x18F]);
    // Signed so that an image shorter than 0x200 bytes (or a disc) sums nothing.
    h.computed_checksum = rom_checksum16(image + 0x200, static_cast<int32_t>(cart16.image_size) - 0x200);
    std::memcpy(&h.rom_first_addr, image + 0x1A0, 4);
    std::memcpy(&h.rom_last_addr, image + 0x1A4, 4);
    header_text(h.region_text, image + 0x1F0, 16);
    // Each of the 14 bytes at 0x190 that matches a table letter sets that entry's bit: "J6" gives
    // bits 0 and 1, a mask of 3.
    for (int i = 0; i < 14; ++i)
      for (int k = 0; k < 15; ++k)
        if (image[0x190 + i] == static_cast<uint8_t>(peripheral_table[k].letter))
          h.io_support_mask = static_cast<uint16_t>(h.io_support_mask | 1u << k);
    return;
  }

  static constexpr uint32_t places[] = {0x1FF0, 0x3FF0, 0x7FF0};
  const uint8_t* t = nullptr;
  // The first place that holds the signature wins. All three are read even for a tiny image, which
  // is why the load clears the buffer up to HEADER_SPAN.
  for (uint32_t at : places)
    if (std::memcmp(image + at, "TMR SEGA", 8) == 0) {
      t = image + at;
      break;
    }
  if (!t) return;
  h.header_checksum = static_cast<uint16_t>(t[0x0A] | t[0x0B] << 8);
  // For bytes 0x0C to 0x0E of 76, 70 and 21 hex this prints "027076-1": the high nibble of 0x0E
  // leads and its low nibble follows the dash.
  std::snprintf(h.product_code, sizeof h.product_code, "%02d%02x%02x-%d", t[0x0E] >> 4, t[0x0D], t[0x0C],
                t[0x0E] & 0x0F);
  static const char* const regions[] = {"SMS Japan", "SMS Export", "GG Japan", "GG Export", "GG International"};
  // The last byte carries two fields. 0x4C gives region 4, "SMS Export", and size code 12, a last
  // address of 0x7FFF.
  int r = t[0x0F] >> 4;
  if (r >= 3 && r <= 7) std::snprintf(h.region_text, sizeof h.region_text, "%s", regions[r - 3]);
  else std::snprintf(h.region_text, sizeof h.region_text, "Unknown (%d)", r);
  h.rom_first_addr = 0;
  static constexpr uint32_t last_addr[16] = {0x3FFFF, 0x7FFFF, 0xFFFFF, 0,      0,      0,      0,      0,
                                             0,       0,       0x1FFF,  0x3FFF, 0x7FFF, 0xBFFF, 0xFFFF, 0x1FFFF};
  h.rom_last_addr = last_addr[t[0x0F] & 0x0F];
}

static uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

static bool three_letters(const char* text, const char* lower, const char* capital) {
  return std::strncmp(text, lower, 3) == 0 || std::strncmp(text, capital, 3) == 0;
}

static uint8_t region_from_text(const char* text) {
  // Whole words go first because the letter scan would take "EUROPE" for the USA on account of its
  // U.
  if (three_letters(text, "eur", "EUR")) return REGION_EUROPE;
  if (three_letters(text, "jap", "JAP")) return REGION_JAPAN_NTSC;
  if (three_letters(text, "usa", "USA")) return REGION_USA;
  unsigned set = 0;
  // Up to four characters are merged into one mask: 1 Japan NTSC, 2 Japan PAL, 4 USA, 8 Europe. E
  // is the letter for Europe, not hex 14, while A to D and F count as hex digits.
  for (int i = 0; i < 4; ++i) {
    uint8_t c = upper(static_cast<uint8_t>(text[i]));
    if (c == 'U') set |= 4;
    else if (c == 'J' || c == 'K') set |= 1;
    else if (c == 'E') set |= 8;
    else if (c < 0x10) set |= c;
    else if (c >= '0' && c <= '9') set |= c - '0';
    else if (c >= 'A' && c <= 'D') set |= c - 'A' + 10;
    else if (c == 'F') set |= 15;
  }
  // When several regions are allowed the order decides: "JUE" gives 13 and picks the USA, "JE"
  // gives 9 and picks Japan.
  if (set & 4) return REGION_USA;
  if (set & 1) return REGION_JAPAN_NTSC;
  if (set & 8) return REGION_EUROPE;
  if (set & 2) return REGION_JAPAN_PAL;
  return REGION_USA;
}

static bool has(const char* field, const char* text) { return std::strstr(field, text) != nullptr; }

void console_region_select(const uint8_t* header) {
  uint8_t region;
  if (!header) {
    region = detected_region;
  } else if (machine_model == MODEL_MCD) {
    uint8_t c = header[0x20B];
    region = c == 'd' ? REGION_EUROPE : c == 'z' ? REGION_USA : REGION_JAPAN_NTSC;
  } else if (model_has_md_vdp(machine_model)) {
    const game_header_record& h = game_header;
    region = region_from_text(h.region_text);
    // These products get a fixed region whatever their region field says; where a checksum is
    // tested too, the product code alone is not enough.
    if ((has(h.product_code, "T-45033") && h.header_checksum == 0x0F81) || has(h.product_code, "T-69046-50") ||
        has(h.product_code, "T-120106-00") || has(h.product_code, "T-70096 -00"))
      region = REGION_EUROPE;
    if (h.computed_checksum == 0x532E && has(h.product_code, "1011-00")) region = REGION_JAPAN_NTSC;
  } else {
    region = cart8_region_lookup();
  }
  detected_region = region;
  console_region = region;

  switch (user_settings.region_choice) {
    case 1: console_region = REGION_USA; break;
    case 2: console_region = REGION_EUROPE; break;
    case 3: console_region = REGION_JAPAN_NTSC; break;
    case 4: console_region = REGION_JAPAN_PAL; break;
    default: break;
  }
  // Bit 6 marks PAL, so 0xC0 and 0x40 give 1. The master clock is chosen before the timing
  // override is applied, so forcing 50 Hz on a USA game leaves mclk_hz at NTSC unless
  // mclk_override changes it as well.
  pal_timing = (console_region >> 6) & 1;
  mclk_hz = pal_timing ? MCLK_PAL : MCLK_NTSC;
  if (user_settings.timing_override == 1) pal_timing = 0;
  if (user_settings.timing_override == 2) pal_timing = 1;
  if (user_settings.mclk_override == 1) mclk_hz = MCLK_NTSC;
  if (user_settings.mclk_override == 2) mclk_hz = MCLK_PAL;
}

static uint8_t model_from_extension(const char* ext) {
  uint8_t e[3];
  // Clearing bit 5 makes letters upper case. Other characters may change too, which does no harm
  // as the tests below look for letters.
  for (int i = 0; i < 3; ++i) e[i] = static_cast<uint8_t>(ext[i]) & ~0x20u;
  if (e[0] == 'S' && e[1] == 'M') return e[2] == 'S' ? MODEL_SMS_II : MODEL_MD;
  if (e[1] == 'G') return e[2] == 'G' ? MODEL_GG : MODEL_MD;
  if (e[1] == 'S' && e[2] == 'G') return MODEL_SG1000;
  return MODEL_MD;
}

static void swap_pairs(uint8_t* p, uint32_t length) {
  // An odd length is rounded up, so its last byte trades places with the one after it: length 5
  // swaps bytes 4 and 5.
  for (uint32_t i = 0; i + 1 < length + (length & 1); i += 2) {
    uint8_t t = p[i];
    p[i] = p[i + 1];
    p[i + 1] = t;
  }
}

// Bytes past the image that the detection or the header parse might read are
// cleared, so that a smaller image never shows a header left by a larger one.
// The byte after an odd-length image is the low half of its last word.
static void clear_past_image(uint32_t length) {
  if (length < HEADER_SPAN) std::memset(cart16.rom_image + length, 0, HEADER_SPAN - length);
  else if ((length & 1) && length < CART_STORAGE_SIZE) cart16.rom_image[length] = 0;
}

struct lightgun_title {
  const char* name;
  uint8_t port_b;
  int32_t dx, dy;
};
static const lightgun_title lightgun_titles[] = {
    {"MENACER", PORT_MENACER, 82, 0},
    {"T2 ; THE ARCADE GAME", PORT_MENACER, 133, -8},
    {"BODY COUNT", PORT_MENACER, 68, -24},
    {"CORPSE KILLER", PORT_MENACER, 64, -8},
    {"CRIME PATROL", PORT_MENACER, 61, 0},
    {"MAD DOG II THE LOST GOLD", PORT_MENACER, 70, 18},
    {"MAD DOG MCCREE", PORT_MENACER, 49, 0},
    {"WHO SHOT JOHNNY ROCK?", PORT_MENACER, 60, 30},
    {"LETHAL ENFORCERS", PORT_JUSTIFIERS, 0, 0},
    {"SNATCHER", PORT_JUSTIFIERS, 0, 0},
};

static const lightgun_title* lightgun_title_of(const char* name) {
  for (const lightgun_title& t : lightgun_titles)
    if (has(name, t.name)) return &t;
  return nullptr;
}

void game_gun_corrections() {
  const char* name = game_header.name_overseas;
  controller_inputs.gun_dy = 0;
  // 64 is the starting aim offset for a Menacer on port B; a listed title replaces it below.
  controller_inputs.gun_dx = controller_inputs.port_device[1] == PORT_MENACER ? 64 : 0;
  if (const lightgun_title* t = lightgun_title_of(name)) {
    // The table's dx is not used for Justifier titles: a name with both LETHAL ENFORCERS and GUN
    // FIGHTERS gets 24, the others 0.
    controller_inputs.gun_dx = t->port_b == PORT_JUSTIFIERS ? (has(name, "GUN FIGHTERS") ? 24 : 0) : t->dx;
    controller_inputs.gun_dy = t->dy;
  }
}

static void fit_lightgun() {
  const lightgun_title* t = lightgun_title_of(game_header.name_overseas);
  if (!t) return;
  // Kept only while the slot is still -1, so a second gun game in a row does not save the first
  // one's forced device as the user's choice.
  for (int p = 0; p < 2; ++p)
    if (saved_port_device[p] == -1) saved_port_device[p] = controller_inputs.port_device[p];
  controller_inputs.port_device[0] = PORT_GAMEPAD;
  controller_inputs.port_device[1] = t->port_b;
}

// The companion disc of a Mega CD cartridge: the path with its last four
// characters replaced by ".iso"; nothing when the path is too short or too long.
static void mount_companion_disc(const char* path) {
  static char iso[GAME_PATH_MAX];
  size_t len = std::strlen(path);
  if (len < 4 || len >= sizeof iso) return;
  std::memcpy(iso, path, len - 4);
  std::memcpy(iso + len - 4, ".iso", 5);
  cddrv_mount_image(iso, lc8951.buffer_ram);
}

int game_image_load(const char* path) {
  if (!path) return 0;
  // Patches are switched off while the old image is still in the buffer, before the new one
  // overwrites it.
  if (genie_state.loaded) {
    genie_patch_toggle(0);
    genie_state.loaded = 0;
  }
  arep_detach();
  if (cart16.image_size > 0x800000) cddrv.loaded = 0;

  uint8_t* rom = cart16.rom_image;
  uint32_t length;
  // Negative is a failure, zero means not a disc, so the path is then read as a plain file, and a
  // positive result is the length used for the image.
  int disc = cddrv_mount_image(path, rom);
  if (disc < 0) return 0;
  if (disc > 0) {
    machine_model = MODEL_MCD;
    length = static_cast<uint32_t>(disc);
  } else {
    char ext[4] = {};
    length = host_load_file(path, rom, CART_STORAGE_SIZE, ext);
    if (length == 0) {
      boot_rom_state &= static_cast<uint8_t>(~(BOOT_ROM_MCD | BOOT_ROM_8BIT));
      return 0;
    }
    if (length > 0x800000) boot_rom_state &= static_cast<uint8_t>(~BOOT_ROM_MCD);
    else if (length > 0x400000) boot_rom_state &= static_cast<uint8_t>(~BOOT_ROM_8BIT);
    clear_past_image(length);

    machine_model = model_from_extension(ext);
    if (machine_model == MODEL_MD) {
      if (upper(static_cast<uint8_t>(ext[0])) == 'M' && upper(static_cast<uint8_t>(ext[1])) == 'D' &&
          upper(static_cast<uint8_t>(ext[2])) == 'X') {
        // This format wraps the image in four leading bytes and one trailing byte, with every byte
        // XORed with 0x40. Copying forward in place works because each read is four bytes ahead of
        // its write.
        for (uint32_t i = 4; i < length; ++i) rom[i - 4] = rom[i] ^ 0x40;
        length = length > 5 ? length - 5 : 0;
        clear_past_image(length);
      }
      // These are the console names "SEGA MEGA DRIVE " and "SEGA GENESIS" with each byte pair
      // swapped; swapping back gives the file order that the header parse expects.
      if (std::memcmp(rom + 0x100, "ESAGM GE ARDVI E", 16) == 0 || std::memcmp(rom + 0x100, "ESAGG NESESI", 12) == 0)
        swap_pairs(rom, length);
    }
    // An odd count of 512-byte units points to a copier header: 524,800 bytes is 1,025 units, a
    // 512 KB image plus 512. A "SEGA" already at 0x100 shows that nothing precedes the image.
    if (std::memcmp(rom + 0x100, "SEGA", 4) != 0 && ((length / SMD_HEADER) & 1) && length % SMD_HEADER == 0) {
      length -= SMD_HEADER;
      std::memmove(rom, rom + SMD_HEADER, length);
      clear_past_image(length);
      if (machine_model == MODEL_MD)
        for (uint32_t at = 0; at + SMD_BLOCK <= length; at += SMD_BLOCK) smd_block_unweave(rom + at);
    }
    // Stripping can use up the whole file, for instance one of exactly 512 bytes without "SEGA" at
    // 0x100.
    if (length == 0) {
      console_message(CONSOLE_LOG_ERROR, "Game image is empty.\n");
      return 0;
    }
  }

  // The size must be stored before the parse, whose checksum length comes from it, and the parse
  // must precede the region choice, which reads game_header.
  cart16.image_size = length;
  rom_parse_header(rom);
  console_region_select(rom);

  if (machine_model == MODEL_MCD) {
    if (system_bios_fetch() == 0) {
      cddrv_eject_image();
      return 0;
    }
    mcd_unit.mcd_boot_slot = MCD_BOOT_DISC;
  } else if (machine_model == MODEL_MD) {
    swap_pairs(rom, length);
  }

  // Renamed after the swap above, which tests for MODEL_MD exactly, so Pico images are swapped as
  // well.
  if (has(game_header.console_name, "SEGA PICO")) machine_model = MODEL_PICO;
  detected_model = machine_model;

  if (has(game_header.media_type, "BR")) {
    machine_model = MODEL_MCD;
    mcd_unit.mcd_boot_slot = MCD_BOOT_DISC;
    // An image larger than the BIOS area is cut to fit; a smaller one leaves zeros behind it.
    uint32_t n = length < sizeof mcd_unit.mcd_bios ? length : sizeof mcd_unit.mcd_bios;
    std::memset(mcd_unit.mcd_bios, 0, sizeof mcd_unit.mcd_bios);
    std::memcpy(mcd_unit.mcd_bios, rom, n);
    boot_rom_state = static_cast<uint8_t>((boot_rom_state & 0xF0) | (console_region >> 4) | BOOT_ROM_MCD);
  } else if ((has(game_header.name_domestic, "FLUX") || has(game_header.name_domestic, "WONDER LIBRARY") ||
              has(game_header.product_code, "T-5740")) &&
             user_settings.model_choice == 0) {
    machine_model = MODEL_MCD;
    // Without a BIOS the cartridge still loads, as a plain Mega Drive game.
    if (system_bios_fetch() != 0) {
      mcd_unit.mcd_boot_slot = MCD_BOOT_CART;
      mount_companion_disc(path);
    } else {
      machine_model = MODEL_MD;
    }
  }

  uint8_t choice = user_settings.model_choice;
  // A forced family keeps a compatible model and otherwise picks its Master System mode: choosing
  // Mega Drive leaves a Pico game alone but turns a Master System one into MODEL_MD_SMS.
  if (choice == MODEL_MD) machine_model = model_has_md_vdp(machine_model) ? machine_model : MODEL_MD_SMS;
  else if (choice == MODEL_GG) machine_model = machine_model == MODEL_GG ? MODEL_GG : MODEL_GG_SMS;
  else if (choice != 0) machine_model = choice;

  // The user's own devices come back before a new gun title may force others, and the aim
  // corrections run last because they read the final port B device.
  for (int p = 0; p < 2; ++p)
    if (saved_port_device[p] != -1) controller_inputs.port_device[p] = static_cast<uint8_t>(saved_port_device[p]);
  fit_lightgun();
  game_gun_corrections();
  return 1;
}
