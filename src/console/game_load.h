#pragma once
// Game image loading and machine detection.
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct game_header_record {
  char console_name[18];
  char release_line[18];
  char name_domestic[50];
  char name_overseas[50];
  char media_type[4];
  char product_code[14];
  uint16_t header_checksum;
  uint16_t computed_checksum;
  uint32_t rom_first_addr;
  uint32_t rom_last_addr;
  char region_text[18];
  uint16_t io_support_mask;  // bit k: peripheral_table entry k listed
};
static_assert(std::is_trivially_copyable_v<game_header_record>);
extern game_header_record game_header;

struct peripheral_entry {
  char letter;
  const char* name;
};
extern const peripheral_entry peripheral_table[15];

// The user's port types kept while a game forces a device; -1 = nothing kept.
extern int32_t saved_port_device[2];

// Longest game path the core takes, with its terminator.
inline constexpr size_t GAME_PATH_MAX = 1024;

// 1 when a game is loaded, 0 on failure.
int game_image_load(const char* path);
void rom_parse_header(const uint8_t* image);
uint16_t rom_checksum16(const uint8_t* data, int32_t length);
void smd_block_unweave(uint8_t* block);  // one 16 KB block, in place
// The light-gun aim corrections of the loaded game (by its title) for the
// device now on port B. The load sets them; a controller change on a Mega
// Drive family machine sets them again, since a host may choose the gun only
// after the load.
void game_gun_corrections();
// Sets console_region, detected_region, pal_timing, mclk_hz; header none = keep detected.
void console_region_select(const uint8_t* header);
