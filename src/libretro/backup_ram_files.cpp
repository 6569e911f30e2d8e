// The Mega CD's internal backup RAM and RAM cartridge, kept in files in the system
// directory: read after a Mega CD load (formatted when they carry no valid signature),
// written at unload when changed. A write goes to a temporary file that is renamed over
// the old one, so a failed write never destroys the last good save.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "cartridge/cart16.h"
#include "console/machine.h"
#include "console/support_files.h"
#include "libretro/host.h"
#include "megacd/megacd.h"

namespace {

constexpr size_t INTERNAL_SIZE = sizeof mcd_record::mcd_backup_ram;
constexpr size_t FOOTER_SIZE = 64;
constexpr size_t SIGNATURE_SIZE = 32;  // the footer's last 32 bytes
constexpr size_t PIECE = 0x10000;

// The format footer; bytes 0x10-0x17 (four big-endian free-block counts) are patched.
constexpr uint8_t fresh_directory_block[FOOTER_SIZE] = {
    '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', 0,   0,   0,   0,   0x40, 0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'S', 'E', 'G', 'A', '_', 'C',  'D', '_', 'R', 'O', 'M', 0,
    1,   0,   0,   0,   'R', 'A', 'M', '_', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G',  'E', '_', '_', '_'};

// CRC-32 of each image as last read from or written to its file; kept for the whole
// life of the library.
constinit uint32_t backup_ram_checksums[2] = {};
// The files the images came from at the load, so that the unload writes each image back
// to its own file even when the region has changed since.
constinit int internal_path = -1;
constinit bool ramcart_kept = false;

uint32_t crc_of(const uint8_t* data, size_t size) {
  uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  for (size_t at = 0; at < size; at += PIECE) {
    size_t n = size - at < PIECE ? size - at : PIECE;
    crc = static_cast<uint32_t>(crc32(crc, data + at, static_cast<uInt>(n)));
  }
  return crc;
}

bool signature_intact(const uint8_t* image, size_t size) {
  return std::memcmp(image + size - SIGNATURE_SIZE, fresh_directory_block + FOOTER_SIZE - SIGNATURE_SIZE,
                     SIGNATURE_SIZE) == 0;
}

void format(uint8_t* image, size_t size, size_t cleared) {
  std::memset(image, 0, cleared);
  uint8_t* footer = image + size - FOOTER_SIZE;
  std::memcpy(footer, fresh_directory_block, FOOTER_SIZE);
  uint32_t blocks = static_cast<uint32_t>(size / 64 - 3);
  for (int i = 0; i < 4; ++i) {
    footer[0x10 + 2 * i] = static_cast<uint8_t>(blocks >> 8);
    footer[0x11 + 2 * i] = static_cast<uint8_t>(blocks);
  }
}

// Reads the file into image; what the file does not hold reads as zero. False when it
// does not open.
bool read_image(const char* path, uint8_t* image, size_t size) {
  FILE* f = console_open_file(path);
  if (!f) return false;
  size_t got = 0;
  while (got < size) {
    size_t n = std::fread(image + got, 1, size - got < PIECE ? size - got : PIECE, f);
    if (n == 0) break;
    got += n;
  }
  std::fclose(f);
  std::memset(image + got, 0, size - got);
  return true;
}

bool write_image(const char* path, const uint8_t* image, size_t size) {
  char temp[SUPPORT_PATH_MAX + 8];
  if (!path[0] || std::snprintf(temp, sizeof temp, "%s.tmp", path) >= static_cast<int>(sizeof temp)) return false;
  FILE* f = std::fopen(temp, "wb");
  if (!f) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < size; at += PIECE) {
    size_t n = size - at < PIECE ? size - at : PIECE;
    ok = std::fwrite(image + at, 1, n, f) == n;
  }
  ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(temp, path) == 0;
  if (!ok) std::remove(temp);
  return ok;
}

int internal_path_of_region() {
  switch (console_region) {
    case REGION_JAPAN_NTSC: return PATH_BRAM_J;
    case REGION_USA: return PATH_BRAM_U;
    case REGION_EUROPE: return PATH_BRAM_E;
    default: return -1;  // Japan PAL has no backup-RAM files
  }
}

void flush_image(int path, uint8_t* image, size_t size, uint32_t& checksum) {
  uint32_t crc = crc_of(image, size);
  if (crc == checksum || !signature_intact(image, size)) return;
  if (write_image(host_paths[path], image, size)) checksum = crc;
}

}  // namespace

void host_backup_ram_restore() {
  mcd_record& mcd = mcd_unit;
  internal_path = internal_path_of_region();
  ramcart_kept = false;
  if (internal_path < 0) return;

  uint8_t* internal = mcd.mcd_backup_ram;
  if (read_image(host_paths[internal_path], internal, INTERNAL_SIZE))
    backup_ram_checksums[0] = crc_of(internal, INTERNAL_SIZE);
  else internal[INTERNAL_SIZE - 1] = 0;
  if (!signature_intact(internal, INTERNAL_SIZE)) {
    format(internal, INTERNAL_SIZE, INTERNAL_SIZE - FOOTER_SIZE);
    backup_ram_checksums[0] = 0;  // a freshly formatted image is written at the unload
  }

  if (!mcd.ramcart_size_code) return;
  ramcart_kept = true;
  size_t size = size_t(mcd.ramcart_mask) + 1;
  uint8_t* cart = cart16.rom_image;
  if (read_image(host_paths[PATH_CART_BRM], cart, size)) backup_ram_checksums[1] = crc_of(cart, size);
  if (!signature_intact(cart, size)) {
    format(cart, size, size);
    backup_ram_checksums[1] = 0;  // as the internal image: written at the unload
  }
}

void host_backup_ram_flush() {
  mcd_record& mcd = mcd_unit;
  if (internal_path >= 0) flush_image(internal_path, mcd.mcd_backup_ram, INTERNAL_SIZE, backup_ram_checksums[0]);
  if (ramcart_kept && mcd.ramcart_size_code)
    flush_image(PATH_CART_BRM, cart16.rom_image, size_t(mcd.ramcart_mask) + 1, backup_ram_checksums[1]);
}
