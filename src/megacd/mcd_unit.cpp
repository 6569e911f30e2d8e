// The Mega CD unit's record, placed in the cartridge storage, and the names of
// the chip records inside it.
#include <cstddef>
#include <cstring>

#include "cartridge/cart16.h"
#include "console/bus68k.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/gate_array.h"
#include "megacd/megacd.h"
#include "megacd/ramcart.h"
#include "megacd/sub68k.h"
#include "megacd/word_ram.h"

static_assert(MCD_UNIT_OFFSET % alignof(mcd_record) == 0);
static_assert(MCD_UNIT_OFFSET + sizeof(mcd_record) <= CART_STORAGE_SIZE, "the Mega CD unit must fit in the storage");

// Address constants, so the names hold before any other initialiser runs.
#define MCD_PART(type, member) reinterpret_cast<type&>(cart16.rom_image[MCD_UNIT_OFFSET + offsetof(mcd_record, member)])

mcd_record& mcd_unit = reinterpret_cast<mcd_record&>(cart16.rom_image[MCD_UNIT_OFFSET]);
stamp_record& stamp = MCD_PART(stamp_record, graphics);
lc8951_record& lc8951 = MCD_PART(lc8951_record, cdc);
cddrv_record& cddrv = MCD_PART(cddrv_record, drive);
cddrv_toc_record& cddrv_toc = MCD_PART(cddrv_toc_record, toc);
rf5c164_record& rf5c164 = MCD_PART(rf5c164_record, pcm);
#undef MCD_PART

// Entry i: the highest set bit of i, counted from 1.
constinit const uint8_t mcd_priority_table[64] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5,
                                                  5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                                  6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

// --- set-up, reset and the line -------------------------------------------------

namespace {

constexpr uint32_t MAIN_PRG_WINDOWS = 0x20;  // slots b .. b + 0x1F: BIOS and PRG-RAM window mirrors
constexpr uint32_t MAIN_WRAM_SLOTS = 0x20;   // slots b + 0x20 .. b + 0x3F
constexpr uint32_t CD_TICK_UNITS = 2000000;  // thirds of an sclk per 75 Hz tick
constexpr uint32_t CD_UNITS_PER_LINE = 3 * MCD_LINE_SCLK;
constexpr uint32_t RESET_SUB_HELD = 2;

void map_main_areas() {
  mcd_record& u = mcd_unit;
  const uint32_t b = u.mcd_boot_slot;
  for (uint32_t i = 0; i < MAIN_PRG_WINDOWS; ++i) {
    if (i & 2)
      mcd_main_slot(b + i, mcd_bytes(u.mcd_prg_ram) + (i & 1) * 0x10000, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    else
      mcd_main_slot(b + i, mcd_bytes(u.mcd_bios) + (i & 1) * 0x10000, nullptr, nullptr, empty_handler, empty_handler,
                    nullptr, empty_handler);
  }
  for (uint32_t i = 0; i < MAIN_WRAM_SLOTS; ++i)
    mcd_main_slot(b + MAIN_PRG_WINDOWS + i, mcd_bytes(u.mcd_word_ram) + (i & 3) * 0x10000, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
}

void map_sub_areas() {
  mcd_record& u = mcd_unit;
  uint8_t* prg = mcd_bytes(u.mcd_prg_ram);
  uint8_t* wram = mcd_bytes(u.mcd_word_ram);
  for (uint32_t slot = 0; slot < 2; ++slot)
    mcd_sub_slot(slot, prg + slot * 0x10000, nullptr, nullptr, prgram_guard_wr8, prgram_guard_wr16);
  for (uint32_t slot = 2; slot < 8; ++slot)
    mcd_sub_slot(slot, prg + slot * 0x10000, nullptr, nullptr, nullptr, nullptr);
  for (uint32_t slot = 8; slot < 0x0C; ++slot)
    mcd_sub_slot(slot, wram + (slot - 8) * 0x10000, nullptr, nullptr, nullptr, nullptr);
  for (uint32_t slot = 0x0C; slot < 0xFD; ++slot)
    mcd_sub_slot(slot, wram + (slot & 3) * 0x10000, subbus_openbus_rd8, subbus_openbus_rd16, empty_handler,
                 empty_handler);
  for (uint32_t slot = 0xFD; slot < 0xFF; ++slot)
    mcd_sub_slot(slot, mcd_open_page, bram_rd8, bram_rd16, bram_wr8, bram_wr16);
  mcd_sub_slot(0xFF, mcd_open_page, subio_rd8, subio_rd16, subio_wr8, subio_wr16);
}

void clear_poll_records(cpu68k_state& c) {
  c.spin_pc = 0;
  c.spin_until = 0;
  c.spin_regs = 0;
}

}  // namespace

void mcd_irq_update() {
  const uint32_t index = (mcd_reg8(0x33) >> 1) & (mcd_unit.mcd_irq_pending_bits >> 1) & 0x3F;
  cpu68k_sub.irq_level = uint32_t(mcd_priority_table[index]) << 8;
}

void sub68k_irq_acknowledge(uint32_t level) {
  mcd_unit.mcd_irq_pending_bits &= uint8_t(~(1u << level));
  if (level == 2) mcd_reg8(0x00) &= uint8_t(~1u);  // IFL2 seen by the main CPU
  mcd_irq_update();
}

void mcd_power_on() {
  mcd_record& u = mcd_unit;
  cpu68k_sub = cpu68k_state{};  // no register left by an earlier game
  std::memset(mcd_open_page, 0xFF, sizeof mcd_open_page);
  ramcart_setup();
  map_main_areas();
  map_sub_areas();
  std::memset(&u.cdc, 0, sizeof u.cdc);
  stamp_build_tables();
  std::memset(u.mcd_prg_ram, 0, sizeof u.mcd_prg_ram);
  std::memset(u.mcd_word_ram_banks, 0, sizeof u.mcd_word_ram_banks);
  std::memset(u.mcd_word_ram, 0, sizeof u.mcd_word_ram);
  std::memset(u.mcd_backup_ram, 0, sizeof u.mcd_backup_ram);
}

void mcd_restart(int hard) {
  mcd_record& u = mcd_unit;
  if (hard) {
    const bool split = mcd_reg8(0x03) & 0x04;  // the banks hold word RAM (1M layout)
    std::memset(u.mcd_gate_regs, 0, sizeof u.mcd_gate_regs);
    u.mcd_dmna_pending = 0;
    // The level-4 vector reads 0x00FFFFFF until the main side stores its H-INT word.
    uint8_t* bios = cpu68k_main.map[u.mcd_boot_slot].host_mem;
    const uint16_t vector[2] = {0x00FF, 0xFFFF};
    std::memcpy(bios + 0x70, vector, sizeof vector);
    mcd_reg8(0x01) = 0x02;  // sub CPU in reset, its bus requested
    mcd_reg8(0x03) = 0x01;  // RET, 2M layout
    // Back to 2M; in 2M already, the banks hold only what the last split left
    // there, which must not come back over word RAM.
    if (split) wram_set_layout(0);
    else wram_map_2m();
    for (uint32_t i = 2; i < MAIN_PRG_WINDOWS; i += 4) {
      cpu68k_main.map[u.mcd_boot_slot + i].host_mem = mcd_bytes(u.mcd_prg_ram);
      cpu68k_main.map[u.mcd_boot_slot + i + 1].host_mem = mcd_bytes(u.mcd_prg_ram) + 0x10000;
    }
    cpu68k_sub.clock = 0;
    sub68k_restart();
    cpu68k_sub.wait_state |= RESET_SUB_HELD;
  } else {
    std::memset(reinterpret_cast<uint8_t*>(u.mcd_gate_regs) + 4, 0, sizeof u.mcd_gate_regs - 4);
  }
  mcd_reg16(0x08) = 0xFFFF;
  mcd_reg16(0x0A) = 0xFFFF;
  mcd_reg16(0x36) = 0x0100;  // CD audio muted, the drive's host clock off
  mcd_reg16(0x40) = 0x000F;
  for (uint32_t r = 0x42; r <= 0x4A; r += 2) mcd_reg16(r) = 0xFFFF;  // no drive command pending
  mcd_reg8(0x07) = 0x01;                                             // peripheral reset finished
  u.mcd_line_base = 0;
  u.mcd_stopwatch_base = 0;
  u.mcd_timer_left = 0;
  u.mcd_irq_pending_bits = 0;
  clear_poll_records(cpu68k_main);
  clear_poll_records(cpu68k_sub);
  cddrv_restart();
  lc8951_clear();
  stamp.clock = 0;
  rf5c164_clear();
}

void mcd_run_line(uint32_t target) {
  mcd_record& u = mcd_unit;
  if (lc8951.dma_worker) lc8951_dma_chunk();
  // A CPU woken by the other one goes back to the writer's time: run again.
  // (A peripheral reset from the sub program restarts the line base.)
  do {
    cpu68k_advance_to(target);
    sub68k_advance_to(u.mcd_line_base + MCD_LINE_SCLK);
  } while (cpu68k_main.clock < target || cpu68k_sub.clock < u.mcd_line_base + MCD_LINE_SCLK);
  u.mcd_line_base += MCD_LINE_SCLK;

  cddrv.clock += CD_UNITS_PER_LINE;
  if (cddrv.clock >= CD_TICK_UNITS) {
    cddrv.clock -= CD_TICK_UNITS;
    cddrv_tick75();
    if ((mcd_reg8(0x4B) & 0xF0) == 0) {  // a drive command was written since the last tick
      u.mcd_irq_pending_bits |= 0x10;
      mcd_reg8(0x4B) = 0xF0;
      if (mcd_reg8(0x33) & 0x10) mcd_irq_update();
    }
  }

  if (u.mcd_timer_left) {
    u.mcd_timer_left -= MCD_LINE_SCLK;
    if (int32_t(u.mcd_timer_left) <= 0) {
      u.mcd_timer_left += mcd_reg8(0x31) * MCD_STOPWATCH_SCLK;
      if (mcd_reg8(0x33) & 0x08) {
        u.mcd_irq_pending_bits |= 0x08;
        mcd_irq_update();
      }
    }
  }

  if (mcd_reg8(0x58) & 0x80) stamp_render_until(u.mcd_line_base);
}
