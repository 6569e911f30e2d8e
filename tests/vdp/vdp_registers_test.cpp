// What register writes change besides the register (tables, sizes, renderers, VRAM
// layout), and the per-model reset.
#include "vdp/vdp_fixture.h"

namespace vdp_test {
namespace {

using VdpRegisters = Vdp;

// Writes all ones to the table base registers, so each expected address shows which bits its mask
// keeps. Register 12 is written last because the first group of expectations holds for H32 lines,
// and H40 changes two of those bases.
TEST_F(VdpRegisters, RegisterWritesKeepDerivedValues) {
  // Above register 10 nothing is stored outside Mode 5.
  reg(11, 0x07);
  EXPECT_EQ(vdp_regs[11], 0);
  mode5();
  reg(2, 0xFF);
  reg(3, 0xFF);
  reg(4, 0xFF);
  reg(5, 0xFF);
  reg(13, 0xFF);
  reg(11, 0x03);
  // 0x31 selects planes 64 cells wide and 128 high. A row of 64 two-byte entries takes 128 bytes,
  // hence shift 7; the columns count in pairs, hence mask 31; and 128 rows of 8 lines give the
  // line mask 0x3FF.
  reg(16, 0x31);
  EXPECT_EQ(vdp_plane_a_base, 0xE000);
  EXPECT_EQ(vdp_window_base, 0xF800);
  EXPECT_EQ(vdp_plane_b_base, 0xE000);
  EXPECT_EQ(vdp_sat_base, 0xFE00);
  EXPECT_EQ(vdp_hscroll_base, 0xFC00);
  EXPECT_EQ(vdp_hscroll_mask, 0xFF);
  EXPECT_EQ(vdp_plane_width_shift, 7);
  EXPECT_EQ(vdp_plane_col_mask, 31);
  EXPECT_EQ(vdp_plane_row_mask, 0x3FF);
  reg(12, 0x81);  // H40 narrows the window and sprite table bases
  EXPECT_EQ(vdp_window_base, 0xF000);
  EXPECT_EQ(vdp_sat_base, 0xFC00);
  // The index mask covers the address bits the base leaves clear: 0xFC00 + 0x3FF = 0xFFFF.
  EXPECT_EQ(vdp_sat_index_mask, 0x3FF);
  EXPECT_EQ(vdp_hcount_table, vdp_hcount_h40.data());
  EXPECT_EQ(raster_sprite_budget, 320);
}

// Positions 800 and 900 bracket the point in an active line after which a width change has to
// wait. The case on line -1 is taken at once even at position 2000, so that limit does not apply
// there.
TEST_F(VdpRegisters, WidthAndHeightChangesTakeEffectByTiming) {
  struct {
    const char* name;
    int line;
    uint32_t pos;
    bool vblank;
    int32_t view_w;
    bool deferred;
  } cases[] = {
      {"H40 in the frame's first run line: at once", -1, 2000, false, 320, false},
      {"H40 early in an active line: at once", 100, 800, false, 320, false},
      {"H40 late in an active line: next frame", 100, 900, false, 256, true},
      {"H40 in blanking: next frame", 230, 0, true, 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh boot puts the width back to 256, so one case's switch to H40 can't leak into the
    // next.
    boot(MODEL_MD);
    mode5();
    at(c.line, c.pos);
    if (c.vblank) vdp_status |= VDP_STATUS_VBLANK;
    // Cleared just before the write under test, so a flag seen afterwards comes from register 12
    // and not from the boot or the switch to Mode 5.
    frame_surface.change_flags = 0;
    reg(12, 0x81);
    EXPECT_EQ(frame_surface.view_w, c.view_w);
    EXPECT_EQ(frame_surface.change_flags & SURFACE_RECOMPUTE, c.deferred ? SURFACE_RECOMPUTE : 0);
  }
  // Mode 5 entered in blanking waits for the frame start; outside it the
  // height and the top border follow at once.
  boot(MODEL_MD, 1, 1);
  reg(1, 0x0C);
  EXPECT_EQ(frame_surface.view_h, 240);
  // The border centres the picture: PAL shows 288 lines, so (288 - 240) / 2 = 24. The NTSC case
  // below has 240 lines and gives (240 - 224) / 2 = 8.
  EXPECT_EQ(frame_surface.view_y, 24);
  EXPECT_EQ(vdp_vjump, 266);
  boot(MODEL_MD, 0, 1);
  reg(1, 0x04);
  EXPECT_EQ(frame_surface.view_h, 224);
  EXPECT_EQ(frame_surface.view_y, 8);
  boot(MODEL_MD);
  vblank();
  reg(1, 0x04);
  EXPECT_EQ(frame_surface.view_h, 192);
  EXPECT_EQ(frame_surface.change_flags & SURFACE_RECOMPUTE, SURFACE_RECOMPUTE);
  // The Master System II follows the 224-line mode; the Master System I does not.
  for (uint8_t model : {MODEL_SMS_II, MODEL_SMS}) {
    SCOPED_TRACE(int(model));
    boot(model);
    at(10);
    // The 8-bit control port takes the value first and then 0x80 plus the register number, so this
    // pair stores 0x10 in register 1.
    vdp_cmdport_write_sms(0x10);
    vdp_cmdport_write_sms(0x81);  // M1, with M4 and M2 from the preset: 224 lines
    EXPECT_EQ(frame_surface.view_h, model == MODEL_SMS_II ? 224 : 192);
    EXPECT_EQ(vdp_vjump, model == MODEL_SMS_II ? 234 : 218);
  }
}

// Fills VRAM with a pattern, switches register 1 bit 7 on and off again, and compares the whole
// 16K with a copy taken beforehand. The SG-1000 II runs the same writes and must leave every byte
// in place.
TEST_F(VdpRegisters, SgVramRearrangesOnTheSg1000Only) {
  for (uint8_t model : {MODEL_SG1000, MODEL_SG1000_II}) {
    SCOPED_TRACE(int(model));
    boot(model);
    // The high address byte is mixed in so that the pattern doesn't simply repeat every 256 bytes.
    // Offset 0x0040 holds 0xC0 and offset 0x1000 holds 0x10, so the check on the moved byte below
    // can't pass by coincidence.
    for (uint32_t o = 0; o < 0x4000; o++) vdp_vram[o] = uint8_t(o * 7 + (o >> 8));
    uint8_t before[0x4000];
    std::memcpy(before, vdp_vram, sizeof before);
    vdp_cmdport_write_tms(0x80);
    vdp_cmdport_write_tms(0x81);  // 16K
    const bool moved = std::memcmp(before, vdp_vram, sizeof before) != 0;
    EXPECT_EQ(moved, model == MODEL_SG1000);
    if (model == MODEL_SG1000) {  // 16K word at o = 0x0040 moves to 0x1000
      EXPECT_EQ(vdp_vram[0x1000], before[0x0040]);
    }
    vdp_cmdport_write_tms(0x00);
    vdp_cmdport_write_tms(0x81);  // back to 4K: the two mappings undo each other
    EXPECT_EQ(std::memcmp(before, vdp_vram, sizeof before), 0);
  }
}

// The picture is 256x192 after reset on each model listed, and view_x and view_y place it. The
// Game Gear window is 160x144, so its offsets are negative: (160 - 256) / 2 = -48 and (144 - 192)
// / 2 = -24. With borders set to 1 only the top offset appears; 3 adds 14 pixels at the left.
TEST_F(VdpRegisters, ResetPerModel) {
  struct {
    const char* name;
    uint8_t model;
    uint8_t pal;
    uint8_t borders;
    uint8_t reg0, reg1, reg2, reg10;
    uint16_t status;
    int32_t view_x, view_y;
    void (*write8)(uint32_t);
  } cases[] = {
      {"Mega Drive NTSC: no preset, Mode 4", MODEL_MD, 0, 0, 0, 0, 0, 0, 0x200, 0, 0, vdp_dataport_write8_mode4},
      {"Mega Drive PAL with borders", MODEL_MD, 1, 3, 0, 0, 0, 0, 0x201, 14, 48, vdp_dataport_write8_mode4},
      {"Mega Drive running an SMS cartridge", MODEL_MD_SMS, 0, 0, 0, 0, 0, 0, 0x200, 0, 0, vdp_dataport_write8_mode4},
      {"Master System", MODEL_SMS, 0, 1, 0x36, 0x80, 0xFF, 0xFF, 0, 0, 24, vdp_dataport_write8_sms},
      {"Master System II PAL", MODEL_SMS_II, 1, 0, 0x36, 0x80, 0xFF, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
      {"Mark III", MODEL_MARK_III, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
      {"SG-1000", MODEL_SG1000, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_tms},
      {"Game Gear window", MODEL_GG, 0, 0, 0, 0, 0, 0xFF, 0, -48, -24, vdp_dataport_write8_gg},
      {"Game Gear with borders NTSC", MODEL_GG, 0, 3, 0, 0, 0, 0xFF, 0, 14, 24, vdp_dataport_write8_gg},
      {"Game Gear with borders PAL", MODEL_GG, 1, 3, 0, 0, 0, 0xFF, 0, 14, 48, vdp_dataport_write8_gg},
      {"Game Gear in SMS mode", MODEL_GG_SMS, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, vdp_dataport_write8_sms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot(c.model, c.pal, c.borders);
    EXPECT_EQ(vdp_regs[0], c.reg0);
    EXPECT_EQ(vdp_regs[1], c.reg1);
    EXPECT_EQ(vdp_regs[2], c.reg2);
    EXPECT_EQ(vdp_regs[10], c.reg10);
    EXPECT_EQ(vdp_status, c.status);
    EXPECT_EQ(frame_surface.view_x, c.view_x);
    EXPECT_EQ(frame_surface.view_y, c.view_y);
    EXPECT_EQ(frame_surface.view_w, 256);
    EXPECT_EQ(frame_surface.view_h, 192);
    EXPECT_EQ(vdp_data_write8_hook, c.write8);
    EXPECT_EQ(vdp_data_write16_hook, vdp_dataport_write16_mode4);
    // Bit 16 lies above the 16-bit counter value, so a latch holding 0 can be told from no latch
    // at all, which is plain 0.
    EXPECT_EQ(vdp_hv_latch, 0x10000u);
    EXPECT_EQ(vdp_vjump, c.pal ? 242 : 218);
    EXPECT_EQ(vdp_queued_ctrl, -1);
    // The two Master Systems get Mode 4 from the M4 bit in their register 0 preset (0x36). Models
    // from MODEL_MD up start in Mode 4 although register 0 is zero. The rest have no mode bits set
    // and so begin in graphic 1.
    EXPECT_EQ(raster_bg_hook, c.model >= MODEL_MD || c.model == MODEL_SMS || c.model == MODEL_SMS_II
                                  ? raster_bg_mode4
                                  : raster_bg_tms_graphic1);
  }
}

// 8-bit VDPs: the mode bits M1-M4 of registers 0 and 1 choose the background
// renderer; entering or leaving Mode 4 also switches the sprite renderers.
TEST_F(VdpRegisters, EightBitModeBitsChooseTheRenderers) {
  using bg_fn = void (*)(int);
  struct {
    uint8_t mode;  // (register 0 & 6) | (register 1 & 0x18)
    bg_fn sms, tms;
  } cases[] = {
      {0x00, raster_bg_tms_graphic1, raster_bg_tms_graphic1},
      {0x02, raster_bg_tms_graphic2, raster_bg_tms_graphic2},
      {0x08, raster_bg_tms_multicolour, raster_bg_tms_multicolour},
      {0x0A, raster_bg_tms_multicolour_m2, raster_bg_tms_multicolour_m2},
      {0x10, raster_bg_tms_text, raster_bg_tms_text},
      {0x12, raster_bg_tms_text_m2, raster_bg_tms_text_m2},
      {0x18, raster_bg_tms_invalid, raster_bg_tms_invalid},
      {0x1A, raster_bg_tms_invalid, raster_bg_tms_invalid},
      {0x04, raster_bg_mode4, raster_bg_tms_graphic1},  // the TMS9918 has no M4
      {0x1E, raster_bg_mode4, raster_bg_tms_invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    for (bool tms : {false, true}) {
      // Both models reset with registers 0 and 1 at zero, so the two writes below set exactly the
      // mode bits of the case.
      boot(tms ? MODEL_SG1000 : MODEL_MARK_III);
      auto write = tms ? vdp_cmdport_write_tms : vdp_cmdport_write_sms;
      // The case's mode is split over two registers. For 0x1E, register 1 gets 0x18 and register 0
      // gets 0x06: the Mark III picks Mode 4 whatever the other bits say, while the SG-1000
      // ignores bit 2 and treats it as 0x1A, an invalid mode.
      write(c.mode & 0x18);
      write(0x81);
      write(c.mode & 0x06);
      write(0x80);
      EXPECT_EQ(raster_bg_hook, tms ? c.tms : c.sms) << (tms ? "TMS" : "SMS");
      const bool m4 = !tms && (c.mode & 4);
      EXPECT_EQ(raster_sprite_hook, m4 ? raster_sprites_mode4 : raster_sprites_tms);
      EXPECT_EQ(raster_sprite_scan_hook, m4 ? raster_sprite_scan_mode4 : raster_sprite_scan_tms);
      // Entering Mode 4 queues every pattern for decoding: 16K of VRAM at 32 bytes each makes 512.
      // The TMS modes leave the count at 0.
      EXPECT_EQ(raster_tile_dirty_count, m4 ? 512 : 0);
    }
  }
  // Leaving Mode 4 again drops the pending pattern updates.
  boot(MODEL_MARK_III);
  // Setting M4 fills the update list, and the second pair of writes clears the bit again. Without
  // the first pair the final count of 0 would prove nothing, since it is also 0 when Mode 4 was
  // never entered.
  vdp_cmdport_write_sms(0x04);
  vdp_cmdport_write_sms(0x80);
  vdp_cmdport_write_sms(0x00);
  vdp_cmdport_write_sms(0x80);
  EXPECT_EQ(raster_sprite_hook, raster_sprites_tms);
  EXPECT_EQ(raster_tile_dirty_count, 0);
}

}  // namespace
}  // namespace vdp_test
