#pragma once
// The 16-bit cartridge: the 10 MB storage with its fixed areas, the record of
// the fitted hardware, and the battery-backed RAM buffer.
//
// The storage holds a 16-bit image as 16-bit words in host order: the byte at
// 68000 address a lies at offset a ^ 1.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cartridge/svp/svp.h"

// Storage areas (offsets from the start of cart16.rom_image).
inline constexpr uint32_t CART_STORAGE_SIZE = 0xA00000;
inline constexpr uint32_t CART_SVP_BLOCK = 0x200000;
inline constexpr uint32_t CART_UPPER_SLOTS = 0x400000;  // behind slots 0x40-0x7F
inline constexpr uint32_t CART_BIOS8_IMAGE = 0x400000;  // 8-bit machines
inline constexpr uint32_t CART_DUMMY_PAGES = 0x510000;  // 2 KB
inline constexpr uint32_t CART_LOCKON_BASE = 0x600000;  // "sk.bin", 2 MB
inline constexpr uint32_t CART_BACKUP_RAM = 0x800000;   // cartram.data, 64 KB
inline constexpr uint32_t CART_ADDON_ROM = 0x810000;    // Game Genie / Action Replay
inline constexpr uint32_t CART_AREP_RAM = 0x830000;
inline constexpr uint32_t CART_LOCKON_UPPER = 0x900000;  // "s2k.bin", 256 KB

// cart16.features bits
inline constexpr uint8_t feature_3d_glasses = 0x01;
inline constexpr uint8_t feature_graphic_board = 0x02;
inline constexpr uint8_t feature_jcart = 0x04;
inline constexpr uint8_t feature_lockon = 0x08;
using cart16_features = uint8_t;

using cart16_read_fn = uint32_t (*)(uint32_t address);
using cart16_write_fn = void (*)(uint32_t address, uint32_t data);

// Register k of a board answers where (address & match_mask[k]) == match_addr[k].
struct cart16_board {
  uint8_t values[4];
  uint32_t match_mask[4];
  uint32_t match_addr[4];
  uint16_t boot_block;         // non-zero: boot-block board
  uint16_t bank_reset;         // non-zero: reset restores the linear map of slots 0x00-0x3F
  cart16_read_fn a130_read;    // A130xx reads, none when absent
  cart16_write_fn a130_write;  // A130xx writes, none when absent
  cart16_read_fn page_read;    // installed on the board's page range
  cart16_write_fn page_write;
};

struct cart16_record {
  alignas(64) uint8_t rom_image[CART_STORAGE_SIZE];
  uint8_t* boot_saved_base;  // slot 0's cartridge base while a boot ROM is mapped
  uint32_t image_size;       // bytes of the loaded image, copier headers removed
  uint32_t image_mask;       // power of two >= image_size (min 64 KB), minus 1
  cart16_features features;
  cart16_board board;
};
static_assert(std::is_trivially_copyable_v<cart16_record>);

extern cart16_record cart16;

// Maps the freshly loaded image into slots 0x00-0x7F and the Z80 window.
void cart16_setup();
// No cartridge in the slot (the Mega CD booted from its disc): nothing of the
// last cartridge's board, features or SVP stays behind.
void cart16_detach();
// Cartridge part of the console reset.
void cart16_restart();
// Save-state block: a page byte for each of the slots 0x00-0x3F and the four
// board values, 68 bytes; with an SVP its areas follow, 134,468 in all. The
// reader returns 0 when the block is refused (a page byte outside the storage).
inline constexpr size_t CART16_SNAPSHOT_SIZE = 64 + sizeof(cart16_board::values);
inline constexpr size_t CART16_SNAPSHOT_MAX = CART16_SNAPSHOT_SIZE + SVP_SNAPSHOT_SIZE;
size_t cart16_snapshot_write(uint8_t* dst);
size_t cart16_snapshot_read(const uint8_t* src);

// Map changes of the cartridge's own hardware. The read and write setters
// change the 68000 slot's byte and word handlers and the matching Z80 window
// entry in one step (none = direct access to host_mem).
void cart16_slot_reads(uint32_t slot, cart16_read_fn r8, cart16_read_fn r16, cart16_read_fn window);
void cart16_slot_writes(uint32_t slot, cart16_write_fn w8, cart16_write_fn w16, cart16_write_fn window);
// The backup buffer with its four handlers.
void cart16_slot_cartram(uint32_t slot);
// The image as the default map shows it: mirrored by image_mask.
uint8_t* cart16_mirrored_page(uint32_t slot);
// A 64 KB page of the storage named by a bank register. Pages past the
// storage show the image mirrored by image_mask instead, so no register value
// reaches outside it.
uint8_t* cart16_storage_page(uint32_t page);
// The 64 KB page of the storage a slot shows (8 bits, as the save state keeps it).
uint32_t cart16_slot_page(uint32_t slot);

// The host-order word at a storage offset (a 68000 word of a 16-bit image).
inline uint16_t cart16_word(uint32_t offset) {
  uint16_t w;
  std::memcpy(&w, cart16.rom_image + offset, 2);
  return w;
}
inline void cart16_word_put(uint32_t offset, uint16_t w) { std::memcpy(cart16.rom_image + offset, &w, 2); }

// Lock-on and add-on images: whole 4 KB blocks from a file (a short file
// leaves the rest of the area as it was); false when it does not open.
bool cart16_read_blocks(const char* path, uint8_t* dst, int blocks);
// Big-endian file words to host order.
void cart16_swap_words(uint8_t* p, uint32_t size);
