// The light guns: the Mega Drive guns' beam match at chosen positions, their
// button reads, and the Light Phaser's beam window at the moment of a read.
#include "input/input_fixture.h"

namespace {

using Guns = input_test::Fixture;

constexpr uint32_t KEPT = 0x10000, ONE_LINE = 0x20000;

TEST_F(Guns, HCounterTablesJumpWhereTheCounterDoes) {
  EXPECT_EQ(gun_hcount_h32[147], 0x93);
  EXPECT_EQ(gun_hcount_h32[148], 0xE9);
  EXPECT_EQ(gun_hcount_h32[170], 0xFF);
  EXPECT_EQ(gun_hcount_h40[182], 0xB6);
  EXPECT_EQ(gun_hcount_h40[183], 0xE5);
  EXPECT_EQ(gun_hcount_h40[209], 0xFF);
}

TEST_F(Guns, MegaDriveGunLatchesAtTheBeam) {
  struct {
    const char* name;
    uint8_t model, port_b;
    bool h40, latch_enable, ext_int, th_int;
    int x, y, dx;
    uint32_t latch;
    bool irq;
  } rows[] = {
      {"Menacer, 320 pixels", MODEL_MD, PORT_MENACER, true, true, true, true, 160, 100, 64, KEPT | 100 << 8 | 0x88,
       true},
      {"latching disabled: bit 17", MODEL_MD, PORT_MENACER, true, false, true, true, 160, 100, 64,
       ONE_LINE | 100 << 8 | 0x88, true},
      {"no external interrupt", MODEL_MD, PORT_MENACER, true, true, false, true, 160, 100, 64, KEPT | 100 << 8 | 0x88,
       false},
      {"Mega CD scales by 304", MODEL_MCD, PORT_MENACER, true, true, true, true, 160, 100, 64,
       KEPT | 100 << 8 | (152 / 2 + 64), true},
      {"256 pixels at the counter's jump", MODEL_MD, PORT_JUSTIFIERS, false, true, true, true, 296, 50, 0,
       KEPT | 50 << 8 | 0xE9, true},
      {"a negative correction wraps inside the table", MODEL_MD, PORT_JUSTIFIERS, false, true, true, true, 2, 50, -3,
       KEPT | 50 << 8 | 0xFE, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    machine(r.model, PORT_GAMEPAD, r.port_b);
    controller_inputs.gun_dx = r.dx;
    ctrl(1, r.th_int ? 0x80 : 0x00);
    vdp_regs[VDP_REG_MODE4] = r.h40 ? 0x81 : 0x00;
    vdp_regs[VDP_REG_MODE1] = r.latch_enable ? 0x02 : 0x00;
    vdp_regs[VDP_REG_MODE3] = r.ext_int ? 0x08 : 0x00;
    controller_inputs.axes[4][0] = static_cast<int16_t>(r.x);
    controller_inputs.axes[4][1] = static_cast<int16_t>(r.y);
    cpu68k_main.irq_level = 0;
    vdp_hv_latch = 0;
    vdp_beam_line = static_cast<uint16_t>(r.y - 1);
    input_update_line();
    EXPECT_EQ(vdp_hv_latch, 0u);
    vdp_beam_line = static_cast<uint16_t>(r.y);
    input_update_line();
    EXPECT_EQ(vdp_hv_latch, r.latch);
    EXPECT_EQ(cpu68k_main.irq_level, r.irq ? 0x200u : 0u);
    // A pending line interrupt stays the level taken.
    cpu68k_main.irq_level = 0x400;
    input_update_line();
    EXPECT_EQ(cpu68k_main.irq_level, 0x400u);
    // The next line keeps a latch made with latching enabled and drops the other.
    vdp_beam_line = static_cast<uint16_t>(r.y + 1);
    input_update_line();
    EXPECT_EQ(vdp_hv_latch, r.latch_enable ? r.latch : 0u);
  }
}

TEST_F(Guns, NoMatchWithoutTheThInterruptOrBelowThePicture) {
  md(PORT_GAMEPAD, PORT_MENACER);
  vdp_regs[VDP_REG_MODE3] = 0x08;
  controller_inputs.axes[4][0] = 100;
  controller_inputs.axes[4][1] = 80;
  // Control B bit 7 clear: neither latch nor interrupt, and an old one-line
  // latch survives the matching line.
  vdp_hv_latch = ONE_LINE | 0x1234;
  vdp_beam_line = 80;
  input_update_line();
  EXPECT_EQ(vdp_hv_latch, ONE_LINE | 0x1234);
  EXPECT_EQ(cpu68k_main.irq_level, 0u);
  // At or past the picture's height the gun never matches, and the gun
  // correction moves the line it matches.
  ctrl(1, 0x80);
  controller_inputs.axes[4][1] = 224;
  for (int line = 0; line < 262; ++line) {
    vdp_beam_line = static_cast<uint16_t>(line);
    input_update_line();
    ASSERT_EQ(cpu68k_main.irq_level, 0u) << line;
  }
  controller_inputs.axes[4][1] = 10;
  controller_inputs.gun_dy = 5;
  vdp_beam_line = 15;
  input_update_line();
  EXPECT_EQ(vdp_hv_latch >> 8, 0x200u | 15);
}

TEST_F(Guns, MenacerButtonsActiveHigh) {
  md(PORT_GAMEPAD, PORT_MENACER);
  const struct {
    uint16_t buttons;
    uint8_t expect;
  } rows[] = {{0, 0x40}, {PAD_B, 0x41}, {PAD_A, 0x42}, {PAD_C, 0x44}, {PAD_START, 0x48}, {0xFFF, 0x4F}};
  for (const auto& r : rows) {
    controller_inputs.buttons[4] = r.buttons;
    EXPECT_EQ(read(1), r.expect) << r.buttons;
  }
  EXPECT_EQ(read(0) & 0x7F, 0x7F);  // port A keeps its pad
}

TEST_F(Guns, JustifiersChooseTheirGunWithTr) {
  md(PORT_GAMEPAD, PORT_JUSTIFIERS);
  for (unsigned p : {4u, 5u}) {  // a reset aims both guns at the picture's centre
    EXPECT_EQ(controller_inputs.axes[p][0], 160);
    EXPECT_EQ(controller_inputs.axes[p][1], 112);
  }
  controller_inputs.buttons[4] = PAD_A;
  controller_inputs.buttons[5] = PAD_START;
  ctrl(1, 0x60);
  data(1, 0x40);
  EXPECT_EQ(justifier_port_fetch(), 0x30);  // TH high: blank whatever is pressed
  data(1, 0x00);
  EXPECT_EQ(gun_player, 4);
  EXPECT_EQ(read(1) & 0x1F, 0x12);  // first gun: trigger pressed, start released
  data(1, 0x20);
  EXPECT_EQ(gun_player, 5);
  EXPECT_EQ(read(1) & 0x1F, 0x11);
  // The beam match follows the chosen gun.
  ctrl(1, 0xE0);
  controller_inputs.axes[4][1] = 30;
  controller_inputs.axes[5][1] = 60;
  vdp_beam_line = 30;
  input_update_line();
  EXPECT_EQ(vdp_hv_latch, 0u);
  vdp_beam_line = 60;
  input_update_line();
  EXPECT_EQ(vdp_hv_latch >> 8, 0x200u | 60);
}

// A Z80 clock on the given line at which a read sees the H counter h.
uint32_t clock_for_h(int line, int h) {
  for (uint32_t t = 0; t < 3420; ++t)
    if (vdp_hcount_h32[(t + 530) % 3420] == h) return 3420 * line + t;
  ADD_FAILURE() << "no H counter " << h;
  return 0;
}

TEST_F(Guns, LightPhaserSeesTheBeamAroundItsSpot) {
  machine(MODEL_SMS, PORT_LIGHT_PHASER, PORT_GAMEPAD);
  controller_inputs.gun_dx = 20;
  controller_inputs.axes[0][0] = 100;
  controller_inputs.axes[0][1] = 90;
  const struct {
    int line, h;
    bool seen;
  } rows[] = {
      {90, 50, true},  {95, 50, true}, {96, 50, false}, {85, 20, true},
      {84, 80, false}, {90, 80, true}, {90, 81, false}, {90, 19, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "line " << r.line << " h " << r.h);
    vdp_beam_line = static_cast<uint16_t>(r.line);
    z80_unit.clock = clock_for_h(r.line, r.h);
    gun_latch = 0x40;
    vdp_hv_latch = 0;
    EXPECT_EQ(phaser_port_a_fetch(), r.seen ? 0x3F : 0x7F);
    EXPECT_EQ(vdp_hv_latch, r.seen ? 0x10000u | (50 + 20) : 0u);
  }
  // Seen again and again, it latches at every other read; the port shows it
  // on DD bit 6 and the trigger on DC bit 4.
  vdp_beam_line = 90;
  z80_unit.clock = clock_for_h(90, 50);
  gun_latch = 0x40;
  controller_inputs.buttons[0] = PAD_A;
  for (int k = 0; k < 4; ++k) {
    vdp_hv_latch = 0;
    EXPECT_EQ(io_sms_port_read(1) & 0x40, 0);
    EXPECT_EQ(vdp_hv_latch != 0, k % 2 == 0) << k;
  }
  EXPECT_EQ(io_sms_port_read(0) & 0x10, 0);
  // With TH-A an output the beam is never seen; the trigger still reads.
  io_sms_control_write(0xFD, 0, 1);
  vdp_hv_latch = 0;
  EXPECT_EQ(phaser_port_a_fetch(), 0x6F);
  EXPECT_EQ(vdp_hv_latch, 0u);
}

TEST_F(Guns, LightPhaserOnPortBIsPlayerFour) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_LIGHT_PHASER);
  EXPECT_EQ(gun_player, 4);
  controller_inputs.axes[4][0] = 60;
  controller_inputs.axes[4][1] = 40;
  vdp_beam_line = 40;
  z80_unit.clock = clock_for_h(40, 30);
  EXPECT_EQ(io_sms_port_read(1) & 0x80, 0);  // TH-B on DD bit 7
  io_sms_control_write(0xF7, 0, 1);          // TH-B an output
  EXPECT_EQ(phaser_port_b_fetch(), 0x7F);
}

}  // namespace
