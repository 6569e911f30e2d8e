#pragma once
// Mega CD hardware seen from the main side: disc mounter, set-up, reset, line runner,
// memories, and its save-state block.
#include <cstddef>
#include <cstdint>

// Disc mounter: 1 disc (signature and 512 bytes of sector 0 copied into header, so the
// disc header lies at header + 0x100 and its region byte at header + 0x20B), 0 not a disc
// image, -1 broken disc image.
int cddrv_mount_image(const char* path, uint8_t* header);
void cddrv_eject_image();

struct cddrv_record {
  uint8_t disc_loaded;
  uint32_t sector_size;
};
extern cddrv_record cddrv;

inline constexpr uint8_t MCD_BOOT_DISC = 0x00;
inline constexpr uint8_t MCD_BOOT_CART = 0x40;

struct mcd_record {
  uint8_t mcd_boot_slot;      // MCD_BOOT_DISC or MCD_BOOT_CART, added to main slot numbers
  uint8_t ramcart_size_code;  // 6 for the 512 KB RAM cartridge, else 0
  uint32_t ramcart_mask;
  uint16_t mcd_bios[0x10000];     // 128 KB, host-order words
  uint16_t mcd_prg_ram[0x40000];  // 512 KB, host-order words
  uint8_t mcd_backup_ram[0x2000];
  uint16_t mcd_gate_regs[0x100];  // gate-array register file; main side bytes 0x00-0x3F
  uint32_t mcd_line_base;         // sclk
  uint32_t mcd_stopwatch_base;    // sclk
  uint8_t mcd_irq_pending_bits;   // bit n = level n pending
  uint8_t mcd_dmna_pending;
  uint32_t gfx_clock;
  uint8_t cdc_ram[0x4000 + 0x400];  // CD controller buffer RAM (also a header buffer)
};
extern mcd_record mcd_unit;

extern const uint8_t mcd_priority_table[64];

void mcd_power_on();
void mcd_restart(int hard);
void mcd_run_line(uint32_t target);  // target: main 68000 time, line_start_clock + 3420
void cpu68k_wake_on_write(uint32_t register_mask);
uint16_t lc8951_host_word();

inline constexpr size_t MCD_SNAPSHOT_SIZE = 871564;  // without the cartridge block
size_t mcd_snapshot_write(uint8_t* dest);
size_t mcd_snapshot_read(const uint8_t* src);
