// VDP state, constant tables and reset.
#include "vdp/vdp.h"

#include <array>
#include <cstring>

#include "cartridge/cart16.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/support_files.h"
#include "vdp/raster.h"
#include "vdp/vdp_internal.h"

// Holds the VDP's memories, registers, port state and timing tables, and keeps the renderer's
// palette and hooks in step with them. A CRAM store updates both the memory and the matching
// palette entries, while the refresh functions rebuild the palette from CRAM when the mode
// changes. vdp_catch_up_line turns a CPU time into a line and draws it once. vdp_restart clears
// the state, picks hooks for machine_model and only then stores preset registers, which the
// clearing would otherwise wipe.
alignas(4) constinit uint8_t vdp_vram[65536] = {};
constinit uint16_t vdp_cram[64] = {};
constinit uint16_t vdp_vsram[64] = {};
alignas(4) constinit uint8_t vdp_sat_cache[1024] = {};
constinit uint32_t vdp_sat_serial = 0;
constinit uint8_t vdp_regs[32] = {};
constinit uint16_t vdp_status = 0;

constinit uint16_t vdp_addr = 0;
constinit uint16_t vdp_addr_latch = 0;
constinit uint8_t vdp_code = 0;
constinit uint8_t vdp_ctrl_pending = 0;
constinit uint16_t vdp_fifo[4] = {};
constinit uint32_t vdp_fifo_index = 0;

constinit int32_t vdp_fifo_count = 0;
constinit uint32_t vdp_fifo_slots_used = 0;
constinit uint32_t vdp_fifo_next_slot = 0;
constinit uint32_t vdp_fifo_shift = 1;

constinit uint32_t vdp_dma_remaining = 0;
constinit uint16_t vdp_dma_source = 0;
constinit uint8_t vdp_dma_kind = 0;
constinit uint32_t vdp_dma_end_clock = 0;
constinit uint32_t vdp_fill_armed = 0;
constinit int32_t vdp_queued_ctrl = -1;

constinit uint8_t vdp_hint_latched = 0;
constinit uint8_t vdp_vint_latched = 0;

constinit uint32_t vdp_hv_latch = 0;
constinit uint16_t vdp_vjump = 218;
constinit uint8_t vdp_odd_field = 0;
constinit uint8_t vdp_interlace = 0;
constinit uint8_t vdp_im2 = 0;
constinit uint16_t vdp_mode4_vscroll = 0;

constinit uint16_t vdp_plane_a_base = 0;
constinit uint16_t vdp_plane_b_base = 0;
constinit uint16_t vdp_window_base = 0;
constinit uint16_t vdp_sat_base = 0;
constinit uint16_t vdp_hscroll_base = 0;
constinit uint16_t vdp_sat_addr_mask = 0xFE00;
constinit uint16_t vdp_sat_index_mask = 0x1FF;
constinit uint8_t vdp_hscroll_mask = 0;
constinit uint8_t vdp_plane_width_shift = 6;
constinit uint8_t vdp_plane_col_mask = 15;
constinit uint16_t vdp_plane_row_mask = 0xFF;
constinit uint8_t vdp_border_index = 0;

// Slot positions in mclk within a line, ascending. The last two entries of each table are its
// first two plus 3420, that is, the start of the next line (230 + 3420 = 3650), which leaves 16
// slots per line here and 18 in the H40 table.
constinit const uint16_t vdp_fifo_slots_h32[18] = {230,  510,  810,  970,  1130, 1450, 1610, 1770, 2090,
                                                   2250, 2410, 2730, 2890, 3050, 3350, 3370, 3650, 3930};
constinit const uint16_t vdp_fifo_slots_h40[20] = {352,  820,  948,  1076, 1332, 1460, 1588, 1844, 1972, 2100,
                                                   2356, 2484, 2612, 2868, 2996, 3124, 3364, 3380, 3772, 4240};
constinit const uint8_t vdp_dma_rates[4] = {16, 18, 167, 205};
constinit const uint16_t vdp_vjump_table[8] = {218, 242, 234, 258, 218, 242, 262, 266};

// H counter by mclk position in the line.
static constexpr std::array<uint8_t, 3420> vdp_hcount_build(bool h40) {
  std::array<uint8_t, 3420> t{};
  if (!h40) {
    // The count runs 0x85-0x93 over the first 300 mclk, then jumps to 0xE9. The cast wraps it past
    // 0xFF, and it ends the line at 0x84, so the next line continues at 0x85.
    for (uint32_t p = 0; p < 3420; p++) t[p] = uint8_t(p < 300 ? 0x85 + p / 20 : 0xE9 + (p - 300) / 20);
    return t;
  }
  // Irregular stretch around the horizontal sync: 0xE6-0xF7 with their lengths.
  constexpr uint8_t sync_len[18] = {17, 20, 20, 20, 18, 20, 20, 20, 19, 19, 20, 20, 20, 18, 20, 20, 20, 17};
  uint32_t p = 0;
  for (; p < 272; p++) t[p] = uint8_t(0xA5 + p / 16);
  for (; p < 280; p++) t[p] = 0xB6;
  for (; p < 288; p++) t[p] = 0xE4;
  for (; p < 304; p++) t[p] = 0xE5;
  // The lengths add up to 348, taking p from 304 to 652. The remaining 2768 mclk are exactly 173
  // steps of 16, so the wrapped count ends at 0xA4, just before the 0xA5 that opens the line;
  // changing one length breaks that join.
  for (uint32_t v = 0; v < 18; v++)
    for (uint32_t k = 0; k < sync_len[v]; k++) t[p++] = uint8_t(0xE6 + v);
  for (uint32_t v = 0; p < 3420; p++) t[p] = uint8_t(0xF8 + (v++) / 16);
  return t;
}
constinit const std::array<uint8_t, 3420> vdp_hcount_h32 = vdp_hcount_build(false);
constinit const std::array<uint8_t, 3420> vdp_hcount_h40 = vdp_hcount_build(true);
constinit const uint8_t* vdp_hcount_table = vdp_hcount_h32.data();

// Gives both interrupt hooks a valid target until machine set-up installs the real ones.
static void vdp_irq_ignore(uint32_t) {}
constinit vdp_irq_fn vdp_irq_level_hook = vdp_irq_ignore;
constinit vdp_irq_fn vdp_irq_raise_hook = vdp_irq_ignore;
void (*vdp_data_write16_hook)(uint32_t) = vdp_dataport_write16_mode4;
uint32_t (*vdp_data_read16_hook)() = vdp_dataport_read16_mode4;
void (*vdp_data_write8_hook)(uint32_t) = vdp_dataport_write8_mode4;
uint8_t (*vdp_data_read8_hook)() = vdp_dataport_read8_mode4;

void vdp_mark_all_dirty(uint32_t count) {
  std::memset(raster_tile_dirty_rows, 0xFF, count);
  // The list is rebuilt from index 0, so patterns already queued are not listed twice and the list
  // agrees with the row flags set above.
  for (uint32_t i = 0; i < count; i++) raster_tile_dirty_list[i] = uint16_t(i);
  raster_tile_dirty_count = uint16_t(count);
}

void vdp_palette_refresh_mode5() {
  // Entry 0 takes the border colour in place of CRAM entry 0; the mask passes on only the 9 colour
  // bits.
  raster_palette_set_mode5(0, vdp_cram[vdp_border_index & 0x3F] & 0x1FF);
  for (uint32_t i = 1; i < 64; i++) raster_palette_set_mode5(i, vdp_cram[i] & 0x1FF);
}

void vdp_palette_refresh_mode4() {
  // The Mode 4 setter takes the colour first and the entry second, the reverse of the Mode 5 one.
  for (uint32_t i = 0; i < 32; i++) raster_palette_set_mode4(vdp_cram[i], i);
  // The backdrop has its own palette entry, 64, and comes from the second group of 16 colours: a
  // register value of 3 selects CRAM entry 19.
  raster_palette_set_mode4(vdp_cram[(vdp_regs[VDP_REG_BACKDROP] & 0xF) | 0x10], 64);
}

void vdp_cram_store_mode5(uint32_t index, uint32_t colour) {
  index &= 0x3F;
  vdp_cram[index] = uint16_t(colour);
  // Colour 0 of each palette is never shown; only the backdrop entry reaches pixel entry 0.
  if (index & 0xF) raster_palette_set_mode5(index, colour & 0x1FF);
  // Tested apart from the line above, since one write may feed two entries: with the border at
  // 0x12, a store to 0x12 changes palette entries 0x12 and 0.
  if (index == vdp_border_index) raster_palette_set_mode5(0, colour & 0x1FF);
}

void vdp_cram_store_mode4(uint32_t index, uint32_t value) {
  index &= 0x1F;
  vdp_cram[index] = uint16_t(value);
  raster_palette_set_mode4(value, index);
  if (index == ((vdp_regs[VDP_REG_BACKDROP] & 0xFu) | 0x10)) raster_palette_set_mode4(value, 64);
}

uint32_t vdp_line_at(uint32_t time) {
  uint32_t lines = vdp_frame_lines ? vdp_frame_lines : 1;
  return (lines + time / VDP_LINE_MCLK - 1) % lines;
}

bool vdp_shutter_closed() { return (cart16.features & feature_3d_glasses) && (system_ram[0x1FFB] & 1); }

void vdp_catch_up_line(uint32_t time) {
  uint32_t line = vdp_line_at(time);
  // Only the line the beam is in gets drawn; lines passed over since the last draw are not made up
  // here. Moving vdp_beam_line up to it makes a second call within the same line do nothing.
  if (line > vdp_beam_line && int32_t(line) < frame_surface.view_h && !vdp_shutter_closed()) {
    vdp_beam_line = uint16_t(line);
    raster_draw_line(int(line));
  }
}

bool vdp_line_is_early(uint32_t time) {
  return int32_t(vdp_beam_line) < frame_surface.view_h && time <= line_start_clock + VDP_EARLY_LINE_MCLK;
}

void vdp_select_mode5_bg() {
  bool column = vdp_regs[VDP_REG_MODE3] & VDP_MODE3_COLUMN_VSCROLL;
  if (vdp_im2) raster_bg_hook = column ? raster_planes_mode5_interlace_column_vscroll : raster_planes_mode5_interlace;
  else raster_bg_hook = column ? raster_planes_mode5_column_vscroll : raster_planes_mode5;
}

void vdp_select_mode5_sprites(bool shadow_allowed) {
  bool shadow = shadow_allowed && (vdp_regs[VDP_REG_MODE4] & VDP_MODE4_SHADOW);
  if (vdp_im2) raster_sprite_hook = shadow ? raster_sprites_mode5_interlace_shadow : raster_sprites_mode5_interlace;
  else raster_sprite_hook = shadow ? raster_sprites_mode5_shadow : raster_sprites_mode5;
}

// What entering (on) or leaving Mode 5 switches: the renderer's hooks, the
// palette's pixel format and the data-port hooks.
void vdp_mode5_hooks(bool on) {
  if (on) {
    raster_sprite_scan_hook = raster_sprite_scan_mode5;
    raster_tile_cache_hook = raster_tile_cache_mode5;
    // The two selectors read vdp_im2 and registers 11 and 12, so those must be up to date before
    // this call.
    vdp_select_mode5_bg();
    vdp_select_mode5_sprites();
    vdp_palette_refresh_mode5();
    vdp_data_write16_hook = vdp_dataport_write16_mode5;
    vdp_data_write8_hook = vdp_dataport_write8_mode5;
    vdp_data_read16_hook = vdp_dataport_read16_mode5;
    vdp_data_read8_hook = vdp_dataport_read8_mode5;
  } else {
    raster_sprite_scan_hook = raster_sprite_scan_mode4;
    raster_tile_cache_hook = raster_tile_cache_mode4;
    raster_bg_hook = raster_bg_mode4;
    raster_sprite_hook = raster_sprites_mode4;
    vdp_palette_refresh_mode4();
    vdp_data_write16_hook = vdp_dataport_write16_mode4;
    vdp_data_write8_hook = vdp_dataport_write8_mode4;
    vdp_data_read16_hook = vdp_dataport_read16_mode4;
    vdp_data_read8_hook = vdp_dataport_read8_mode4;
  }
}

void vdp_restart() {
  std::memset(vdp_sat_cache, 0, sizeof vdp_sat_cache);
  // Clearing the sprite table cache counts as a write to it; without the step, a sprite walk made
  // before the reset would still pass as current.
  ++vdp_sat_serial;
  std::memset(vdp_vram, 0, sizeof vdp_vram);
  std::memset(vdp_cram, 0, sizeof vdp_cram);
  std::memset(vdp_vsram, 0, sizeof vdp_vsram);
  std::memset(vdp_regs, 0, sizeof vdp_regs);
  vdp_addr = 0;
  vdp_addr_latch = 0;
  vdp_code = 0;
  vdp_ctrl_pending = 0;
  vdp_dma_source = 0;
  vdp_plane_a_base = vdp_plane_b_base = vdp_window_base = vdp_sat_base = vdp_hscroll_base = 0;
  vdp_mode4_vscroll = 0;
  vdp_border_index = 0;
  vdp_hint_latched = vdp_vint_latched = 0;
  vdp_fill_armed = 0;
  vdp_dma_kind = 0;
  vdp_dma_remaining = 0;
  vdp_dma_end_clock = 0;
  vdp_odd_field = vdp_im2 = vdp_interlace = 0;
  vdp_fifo_count = 0;
  vdp_fifo_next_slot = 0;
  vdp_fifo_slots_used = 0;
  vdp_fifo_index = 0;
  std::memset(vdp_fifo, 0, sizeof vdp_fifo);
  vdp_hscroll_mask = 0;

  vdp_queued_ctrl = -1;
  vdp_fifo_shift = 1;
  vdp_plane_width_shift = 6;
  vdp_plane_col_mask = 15;
  vdp_plane_row_mask = 0xFF;
  vdp_sat_addr_mask = 0xFE00;
  vdp_sat_index_mask = 0x1FF;
  raster_tile_dirty_count = 0;
  std::memset(raster_tile_dirty_rows, 0, sizeof raster_tile_dirty_rows);
  std::memset(raster_tile_dirty_list, 0, sizeof raster_tile_dirty_list);

  // Nonzero, so the HV counter starts out latched, with V and H both 0.
  vdp_hv_latch = 0x10000;
  vdp_hcount_table = vdp_hcount_h32.data();
  vdp_vjump = vdp_vjump_table[pal_timing & 1];
  // Starts on the frame's last line. No line number of that frame is greater, so vdp_catch_up_line
  // draws nothing until vdp_beam_line is moved elsewhere. vdp_frame_lines must already be set.
  vdp_beam_line = uint16_t(vdp_frame_lines - 1);

  raster_plane_spans[0] = {0, 16, 1};
  raster_plane_spans[1] = {0, 0, 0};

  const bool md_vdp = model_has_md_vdp(machine_model);
  vdp_status = md_vdp ? uint16_t((pal_timing & 1) | VDP_STATUS_FIFO_EMPTY) : 0;

  frame_surface.view_w = frame_surface.prev_w = 256;
  frame_surface.prev_h = 192;
  frame_view_height(192);
  frame_surface.view_x = frame_border_side();
  // The view and its previous value change together here, so no frame loop
  // would notice: the size given to the host is measured again.
  frame_surface.change_flags |= SURFACE_MEASURE;
  raster_sprite_budget = 256;

  raster_tile_cache_hook = raster_tile_cache_mode4;
  if (md_vdp) {
    raster_bg_hook = raster_bg_mode4;
    raster_sprite_hook = raster_sprites_mode4;
    raster_sprite_scan_hook = raster_sprite_scan_mode4;
  } else {
    raster_bg_hook = raster_bg_tms_graphic1;
    raster_sprite_hook = raster_sprites_tms;
    raster_sprite_scan_hook = raster_sprite_scan_tms;
  }

  vdp_data_write16_hook = vdp_dataport_write16_mode4;
  vdp_data_read16_hook = vdp_dataport_read16_mode4;
  vdp_data_read8_hook = vdp_dataport_read8_mode4;
  // Only the 8-bit write depends on the model; the other three data-port hooks start as the Mode 4
  // ones on every machine.
  switch (machine_model) {
    case 0x10:
    case 0x11: vdp_data_write8_hook = vdp_dataport_write8_tms; break;
    case 0x12:
    case 0x20:
    case 0x21:
    case 0x41: vdp_data_write8_hook = vdp_dataport_write8_sms; break;
    case 0x40: vdp_data_write8_hook = vdp_dataport_write8_gg; break;
    default: vdp_data_write8_hook = vdp_dataport_write8_mode4; break;
  }

  const bool boot_rom = user_settings.boot_rom_mode & 1;
  if (model_is_gg(machine_model) || model_is_sg_or_mark3(machine_model)) {
    vdp_register_store(0xFF, VDP_REG_LINE_COUNTER, 0);
  } else if (model_is_sms(machine_model)) {
    // The preset is left out only when the boot ROM setting is on and boot_rom_state has
    // BOOT_ROM_SMS; the registers then stay at zero.
    if (!(boot_rom && (boot_rom_state & BOOT_ROM_SMS))) {
      static constexpr uint8_t preset[][2] = {{0, 0x36}, {1, 0x80}, {2, 0xFF}, {3, 0xFF},
                                              {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {10, 0xFF}};
      // Pairs are {register, value}, but vdp_register_store takes the value first.
      for (const auto& r : preset) vdp_register_store(r[1], r[0], 0);
      raster_bg_hook = raster_bg_mode4;
      raster_sprite_hook = raster_sprites_mode4;
      raster_sprite_scan_hook = raster_sprite_scan_mode4;
    }
  } else if ((machine_model == MODEL_MD || machine_model == MODEL_MCD) && boot_rom && !(boot_rom_state & BOOT_ROM_MD)) {
    // Unlike the Master System case, this needs the boot ROM setting to be on, with BOOT_ROM_MD
    // absent from boot_rom_state; with the setting off, no register is stored. The values select
    // Mode 5 (register 1), H40 (bit 0 of 0x81) and an address step of 2.
    static constexpr uint8_t preset[][2] = {{0, 0x04}, {1, 0x04}, {10, 0xFF}, {12, 0x81}, {15, 0x02}};
    for (const auto& r : preset) vdp_register_store(r[1], r[0], 0);
  }

  // CRAM is all zero at this point; coming last, this overrides whatever the register stores above
  // may have put in entries 0-31 and in backdrop entry 64.
  for (uint32_t i = 0; i < 32; i++) raster_palette_set_mode4(0, i);
  raster_palette_set_mode4(0, 64);
}
