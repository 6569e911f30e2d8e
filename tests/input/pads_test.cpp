// Device assignment and the pads and multitaps, driven through the Mega
// Drive's data and control registers as a game drives them.
#include <vector>

#include "console/bus68k.h"
#include "input/input_fixture.h"

namespace {

using Pads = input_test::Fixture;
using Assignment = input_test::Fixture;

constexpr uint8_t N = PLAYER_NONE;

TEST_F(Assignment, PlayersByPortTypes) {
  struct {
    const char* name;
    uint8_t model, port_a, port_b;
    uint8_t features;
    uint8_t pad_kind_4;  // pad kind chosen for slot 4
    bool six_button_header;
    uint8_t expect[8];
  } rows[] = {
      {"two auto pads, 3-button header", MODEL_MD, 1, 1, 0, 3, false, {0, N, N, N, 0, N, N, N}},
      {"two auto pads, 6-button header", MODEL_MD, 1, 1, 0, 3, true, {1, N, N, N, 1, N, N, N}},
      {"6-button chosen for port 2 only", MODEL_MD, 1, 1, 0, 1, false, {0, N, N, N, 1, N, N, N}},
      {"8-bit game: 2-button pads", MODEL_SMS, 1, 1, 0, 3, false, {2, N, N, N, 2, N, N, N}},
      {"guns on port A give nobody", MODEL_MD, PORT_MENACER, PORT_JUSTIFIERS, 0, 3, false, {N, N, N, N, 4, 4, N, N}},
      {"Justifiers on port A give nobody",
       MODEL_MD,
       PORT_JUSTIFIERS,
       PORT_MENACER,
       0,
       3,
       false,
       {N, N, N, N, 4, N, N, N}},
      {"single devices", MODEL_MD, PORT_MOUSE, PORT_XE1AP, 0, 3, false, {3, N, N, N, 9, N, N, N}},
      {"more single devices", MODEL_SMS, PORT_PADDLE, PORT_SPORTS_PAD, 0, 3, false, {5, N, N, N, 6, N, N, N}},
      {"Activator and Light Phaser",
       MODEL_SMS,
       PORT_ACTIVATOR,
       PORT_LIGHT_PHASER,
       0,
       3,
       false,
       {10, N, N, N, 4, N, N, N}},
      {"Master Taps", MODEL_SMS, PORT_MASTER_TAP, PORT_MASTER_TAP, 0, 3, false, {2, 2, 2, 2, 2, 2, 2, 2}},
      {"Team Players of an 8-bit game give 3-button pads", MODEL_SMS, 11, 11, 0, 3, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Team Players with a 2-button choice give 3-button pads",
       MODEL_MD,
       11,
       11,
       0,
       2,
       true,
       {1, 1, 1, 1, 0, 1, 1, 1}},
      {"4-Way Play", MODEL_MD, PORT_WAYPLAY, PORT_WAYPLAY, 0, 3, true, {1, 1, 1, 1, N, N, N, N}},
      {"J-Cart beside the 4-Way Play",
       MODEL_MD,
       PORT_WAYPLAY,
       PORT_WAYPLAY,
       feature_jcart,
       3,
       false,
       {0, 0, 0, 0, N, 0, 0, N}},
      {"J-Cart beside two pads", MODEL_MD, 1, 1, feature_jcart, 3, true, {1, N, N, N, 1, 1, 1, N}},
      {"J-Cart with two Team Players adds nothing",
       MODEL_MD,
       11,
       11,
       feature_jcart,
       3,
       false,
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Pico: the pen pad alone", MODEL_PICO, PORT_MOUSE, PORT_TEAM_PLAYER, 0, 3, false, {7, N, N, N, N, N, N, N}},
      {"graphic board alone", MODEL_SMS, 1, 1, feature_graphic_board, 3, false, {8, N, N, N, N, N, N, N}},
      {"a type above 12 is none", MODEL_MD, 13, 200, 0, 3, false, {N, N, N, N, N, N, N, N}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    cart16.features = r.features;
    user_settings.pad_kind[4] = r.pad_kind_4;
    game_header.io_support_mask = r.six_button_header ? 0x2 : 0x1;
    controller_inputs.buttons[3] = 0x123;
    machine(r.model, r.port_a, r.port_b);
    EXPECT_EQ(std::vector<uint8_t>(controller_inputs.player_device, controller_inputs.player_device + 8),
              std::vector<uint8_t>(r.expect, r.expect + 8));
    EXPECT_EQ(controller_inputs.buttons[3], 0);
  }
}

TEST_F(Assignment, PortCallbacksByType) {
  md(PORT_MENACER, PORT_WAYPLAY);
  EXPECT_EQ(io_port[0].write, empty_handler);
  EXPECT_EQ(io_port[0].read, port_none_fetch);
  EXPECT_EQ(io_port[1].write, wayplay_port_b_store);
  EXPECT_EQ(io_port[1].read, port_none_fetch);
  EXPECT_EQ(io_port[2].read, port_none_fetch);
  EXPECT_EQ(read(0), 0x7F);
  // A 2-button pad's port takes no writes, so its TH stays high.
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD);
  EXPECT_EQ(io_port[0].write, empty_handler);
  EXPECT_EQ(io_port[1].write, empty_handler);
  EXPECT_EQ(io_port[0].read, pad_port_a_fetch);
  md(PORT_GAMEPAD, 13);
  EXPECT_EQ(io_port[0].write, pad_port_a_store);
  EXPECT_EQ(io_port[1].read, port_none_fetch);
}

TEST_F(Pads, ThreeButtonPadMultiplexesOnTh) {
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  ctrl(0, 0x40);
  controller_inputs.buttons[0] = PAD_UP | PAD_RIGHT | PAD_C | PAD_START | PAD_X;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(th_read(0, true), 0x40 | 0x16);  // C B Right Left Down Up, active low
    EXPECT_EQ(th_read(0, false), 0x12);        // Start A 0 0 Down Up
  }
  // Held low it keeps answering the low form; a 3-button pad has no later phases.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read(0), 0x12);
  // Port B reads player 4.
  ctrl(1, 0x40);
  controller_inputs.buttons[4] = PAD_A | PAD_B;
  EXPECT_EQ(th_read(1, true), 0x40 | 0x2F);
  EXPECT_EQ(th_read(1, false), 0x23);
}

TEST_F(Pads, SixButtonPadPhasesAndTimeOut) {
  game_header.io_support_mask = 0x2;
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  ASSERT_EQ(controller_inputs.player_device[0], PLAYER_PAD6);
  data(0, 0x40);  // TH made an output already high: no edge
  ctrl(0, 0x40);
  controller_inputs.buttons[0] = PAD_DOWN | PAD_A | PAD_Z | PAD_MODE;
  const uint8_t phases[] = {
      0x21,  // TH 0: Start A 0 0 Down Up
      0x7D,  // TH 1: C B Right Left Down Up
      0x21,  // TH 0 again
      0x7D,  // TH 1
      0x20,  // TH 0: Start A 0 0 0 0
      0x76,  // TH 1: C B Mode X Y Z
      0x2F,  // TH 0: Start A 1 1 1 1
      0x7D,  // TH 1: the fourth rising edge is back at the first form
  };
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(th_read(0, k & 1), phases[k]) << "round " << round << " phase " << k;

  // Two rising edges reach the phase of the zero nibble; it outlives 26
  // lines after the last edge, and the 27th drops it.
  auto to_step_4 = [] {
    for (int k = 0; k < 2; ++k) {
      data(0, 0x00);
      data(0, 0x40);
    }
  };
  to_step_4();
  lines(26);
  EXPECT_EQ(th_read(0, false), 0x20);
  data(0, 0x40);  // the third edge
  lines(27);
  EXPECT_EQ(th_read(0, false), 0x21);

  // With TH an input the pad sees no edges; only the time-out moves it.
  to_step_4();
  data(0, 0x00);
  ctrl(0, 0x00);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(th_read(0, k & 1), 0x20);
  lines(27);
  EXPECT_EQ(read(0), 0x21);
}

TEST_F(Pads, TwoButtonPadAnswersOnTlAndTr) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD);
  controller_inputs.buttons[0] = PAD_LEFT | PAD_B;
  controller_inputs.buttons[4] = PAD_C;
  EXPECT_EQ(io_sms_port_read(0), 0xFF & ~0x04 & ~0x10);
  EXPECT_EQ(io_sms_port_read(1), 0xFF & ~0x08);  // port B's button 2 on TR, DD bit 3
}

TEST_F(Pads, WayPlaySelectsThroughPortB) {
  md(PORT_WAYPLAY, PORT_WAYPLAY);
  ctrl(0, 0x40);
  ctrl(1, 0x70);
  for (unsigned p = 0; p < 4; ++p) controller_inputs.buttons[p] = static_cast<uint16_t>(1u << p);
  for (uint8_t pad = 0; pad < 8; ++pad) {
    SCOPED_TRACE(int(pad));
    data(1, static_cast<uint8_t>(pad << 4));
    EXPECT_EQ(read(1) & 0x7F, ((pad << 4) & 0x70) | 0x0F);  // port B itself reads as empty
    EXPECT_EQ(th_read(0, true), pad < 4 ? (0x7F & ~(1u << pad)) : 0x7C);
  }
  // Bits 4-6 count only where port B drives them.
  ctrl(1, 0x10);
  data(1, 0x30);
  EXPECT_EQ(wayplay_select, 1);
}

TEST_F(Pads, TeamPlayerStreamsHeaderKindsAndNibbles) {
  user_settings.pad_kind[5] = 1;
  for (unsigned k : {4u, 6u, 7u}) user_settings.pad_kind[k] = 0;
  md(PORT_GAMEPAD, PORT_TEAM_PLAYER);
  controller_inputs.buttons[4] = PAD_UP | PAD_START;
  controller_inputs.buttons[5] = PAD_RIGHT | PAD_A | PAD_MODE;
  controller_inputs.buttons[6] = 0;
  controller_inputs.buttons[7] = 0xFFF;
  const uint8_t stream[] = {
      0x3, 0xF, 0x0, 0x0,  // header: TH high, TH low, two TR changes
      0,   1,   0,   0,    // the four pad kinds
      0xE, 0x7,            // pad 4 (3-button): Up; Start
      0x7, 0xB, 0x7,       // pad 5 (6-button): Right; A; Mode
      0xF, 0xF,            // pad 6
      0x0, 0x0,            // pad 7, everything held
  };
  ctrl(1, 0x60);
  uint8_t out = 0x60;
  for (size_t step = 0; step < sizeof stream; ++step) {
    if (step == 1) out = 0x00;
    else if (step > 1) out ^= 0x20;
    data(1, out);
    EXPECT_EQ(read(1) & 0x1F, stream[step] | ((out >> 1) & 0x10)) << "step " << step;  // TL echoes TR
  }
  // Past the twelve schedule entries the tap idles instead of reading beyond them.
  for (int i = 0; i < 300; ++i) {
    out ^= 0x20;
    data(1, out);
  }
  EXPECT_EQ(read(1) & 0x0F, 0xF);
  EXPECT_EQ(teamplayer_state[1].step, 8 + TEAMPLAYER_SCHEDULE);
  data(1, 0x40);
  EXPECT_EQ(read(1) & 0x0F, 0x3);
}

TEST_F(Pads, MasterTapMovesOnThFallingEdges) {
  machine(MODEL_SMS, PORT_MASTER_TAP, PORT_GAMEPAD);
  for (unsigned p = 0; p < 4; ++p) controller_inputs.buttons[p] = static_cast<uint16_t>(1u << p);
  EXPECT_EQ(io_sms_port_read(0) & 0x3F, 0x3E);  // pad 0 after a reset
  io_sms_control_write(0xFD, 0, 1);             // TH-A an output from now on
  for (unsigned k = 1; k <= 5; ++k) {
    io_sms_control_write(0xFD, 0, 1);
    io_sms_control_write(0xDD, 0, 1);  // TH-A falls
    EXPECT_EQ(io_sms_port_read(0) & 0x0F, 0x0F & ~(1u << (k & 3))) << k;
  }
  // A Japanese console drives no lines: the tap stays on pad 0.
  machine(MODEL_SMS, PORT_MASTER_TAP, PORT_GAMEPAD, REGION_JAPAN_NTSC);
  for (unsigned p = 0; p < 4; ++p) controller_inputs.buttons[p] = static_cast<uint16_t>(1u << p);
  for (int k = 0; k < 4; ++k) io_sms_control_write(k & 1 ? 0xDD : 0xFD, 0, 1);
  EXPECT_EQ(io_sms_port_read(0) & 0x0F, 0x0E);
}

TEST_F(Pads, JCartPadsInOneWord) {
  cart16.features = feature_jcart;
  game_header.io_support_mask = 0x2;
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  controller_inputs.buttons[5] = PAD_UP | PAD_A;
  controller_inputs.buttons[6] = PAD_C | PAD_START;
  jcart_pads_store(0x380000, 0x0001);
  EXPECT_EQ(jcart_pads_fetch(0x380000), 0x1F7Eu);  // second pad bits 13-8, first with TH
  jcart_pads_store(0x3F0000, 0x0000);
  EXPECT_EQ(jcart_pads_fetch(0x3F0000), 0x1322u);  // both pads' TH-low forms
  EXPECT_EQ(pad_record[5].latch & LINE_TH, 0);
  EXPECT_EQ(pad_record[6].latch & LINE_TH, 0);
  jcart_pads_store(0, 1);  // each pad takes its own 6-button step
  EXPECT_EQ(pad_record[5].step, 2);
  EXPECT_EQ(pad_record[6].step, 2);
}

}  // namespace
