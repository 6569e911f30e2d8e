// The nibble-serial devices: mouse, paddle, sports pad, XE-1AP and Activator,
// stepped by the lines a game drives.
#include <vector>

#include "input/input_fixture.h"

namespace {

using SerialDevices = input_test::Fixture;

TEST_F(SerialDevices, MouseTransferWithHandshake) {
  md(PORT_MOUSE, PORT_GAMEPAD);
  ASSERT_EQ(mouse_state.player, 0);
  controller_inputs.axes[0][0] = -1;
  controller_inputs.axes[0][1] = 0x5A;
  controller_inputs.buttons[0] = PAD_B | PAD_START;  // left and start
  data(0, 0x60);
  ctrl(0, 0x60);                    // TH and TR outputs, driven high as the reset left them
  EXPECT_EQ(read(0) & 0x1F, 0x10);  // idle: nibble 0, TL = TR
  uint8_t out = 0x20;               // TH low starts the transfer
  data(0, out);
  EXPECT_EQ(read(0) & 0x0F, 0xB);
  const uint8_t nibbles[] = {0xF, 0xF, 0x1, 0x9, 0xF, 0xF, 0x5, 0xA, 0x0, 0x0};
  for (uint8_t want : nibbles) {
    out ^= 0x20;
    data(0, out);
    const uint8_t tr_tl = (out >> 1) & 0x10;
    const uint8_t first = read(0);
    EXPECT_EQ(first & 0x0F, want);
    EXPECT_EQ(first & 0x10, tr_tl ^ 0x10);  // the first read after a change acknowledges it
    EXPECT_EQ(read(0) & 0x10, tr_tl);
  }
  data(0, 0x40 | out);  // TH high ends it
  EXPECT_EQ(mouse_state.step, 0);
  EXPECT_EQ(read(0) & 0x0F, 0x0);
}

TEST_F(SerialDevices, PaddleNibbles) {
  machine(MODEL_SMS, PORT_PADDLE, PORT_PADDLE, REGION_JAPAN_NTSC);
  controller_inputs.axes[0][0] = 0xA5;
  controller_inputs.axes[4][0] = 0x3C;
  controller_inputs.buttons[0] = PAD_B;
  // A Japanese paddle flips at every read, low nibble first; one port read
  // reads both devices, so each advances once.
  const std::vector<uint8_t> expect_a = {0x05, 0x2A, 0x05, 0x2A};
  for (uint8_t want : expect_a) EXPECT_EQ(io_sms_port_read(0) & 0x3F, want);
  EXPECT_EQ(paddle_port_b_fetch() & 0x3F, 0x1C);  // after four flips of its own: low nibble next
  EXPECT_EQ(paddle_port_b_fetch() & 0x3F, 0x33);
  // Overseas TH selects the nibble and TR tells which one is there.
  machine(MODEL_SMS, PORT_PADDLE, PORT_GAMEPAD, REGION_USA);
  controller_inputs.axes[0][0] = 0xA5;
  EXPECT_EQ(paddle_port_a_fetch(), 0x7A);  // TH high after reset: high nibble, TR 1
  paddle_port_a_store(0x00, 0x40);
  EXPECT_EQ(paddle_port_a_fetch(), 0x55);
  EXPECT_EQ(paddle_port_a_fetch(), 0x55);
}

TEST_F(SerialDevices, SportsPadStepsOnThChanges) {
  md(PORT_SPORTS_PAD, PORT_GAMEPAD);
  controller_inputs.axes[0][0] = 0x12;
  controller_inputs.axes[0][1] = 0x34;
  controller_inputs.buttons[0] = PAD_C;
  EXPECT_EQ(read(0) & 0x3F, 0x14);  // Y low first; button 2 pressed, 1 released
  ctrl(0, 0x40);                    // TH becomes an output, low: the first change
  EXPECT_EQ(read(0) & 0x0F, 0x1);
  const uint8_t nibbles[] = {0x2, 0x3, 0x4, 0x1};
  uint8_t th = 0;
  for (uint8_t want : nibbles) {
    th ^= 0x40;
    data(0, th);
    EXPECT_EQ(read(0) & 0x0F, want);
  }
}

TEST_F(SerialDevices, Xe1apGroupsAndHandshake) {
  md(PORT_GAMEPAD, PORT_XE1AP);
  controller_inputs.buttons[4] = 0xA50;  // b (inverted) = 0xF5AF
  controller_inputs.axes[4][0] = 0x12;
  controller_inputs.axes[4][1] = 0x34;
  controller_inputs.axes[5][0] = 0x56;  // the throttle
  ctrl(1, 0x40);
  data(1, 0x00);  // TH falls
  // Each group: four reads of its first slot, four of its second.
  const uint8_t slots[10] = {0x5, 0xA, 0x1, 0x3, 0x0, 0x5, 0x2, 0x4, 0x0, 0x6};
  for (unsigned group = 0; group < 5; ++group) {
    SCOPED_TRACE(group);
    for (unsigned sub = 0; sub < 8; ++sub) {
      const uint8_t v = xe1ap_port_b_fetch();
      EXPECT_EQ(v & 0x0F, slots[2 * group + sub / 4]) << sub;
      EXPECT_EQ(v & 0x30, ((sub & 3) == 0 ? 0x20 : 0) | (sub >= 4 ? 0x10 : 0)) << sub;
    }
    data(1, 0x00);  // after three reads every write moves one group on
  }
  EXPECT_EQ(xe1ap_state[1].counter, 0x20);  // at most the last group
  // After TH falls, writes before the third read stay in the group.
  data(1, 0x40);
  data(1, 0x00);
  xe1ap_port_b_fetch();
  xe1ap_port_b_fetch();
  data(1, 0x00);
  EXPECT_EQ(xe1ap_state[1].counter >> 3, 0);
  xe1ap_port_b_fetch();
  data(1, 0x00);
  EXPECT_EQ(xe1ap_state[1].counter, 0x08);
  // However many reads come before TH falls again (here 256 since the fall),
  // the read count does not wrap back below three.
  for (int i = 0; i < 253; ++i) xe1ap_port_b_fetch();
  data(1, 0x00);
  EXPECT_EQ(xe1ap_state[1].counter & 0xF8, 0x10);
}

TEST_F(SerialDevices, ActivatorIdentifiesThenWalksItsSensors) {
  md(PORT_ACTIVATOR, PORT_GAMEPAD);
  controller_inputs.buttons[0] = 0x8421;  // no host input reaches it in play; set here to see the nibbles
  ctrl(0, 0x41);
  EXPECT_EQ(read(0) & 0x3F, 0x04);  // identification, D0 echo 0
  const uint8_t nibbles[] = {0xE, 0xD, 0xB, 0x7, 0x7};
  uint8_t d0 = 0;
  for (uint8_t want : nibbles) {
    d0 ^= 1;
    data(0, d0);
    EXPECT_EQ(read(0) & 0x3E, (want << 2) | (d0 << 1));
  }
  data(0, 0x40 | d0);  // a TH change returns to the identification
  EXPECT_EQ(read(0) & 0x3C, 0x04);
}

}  // namespace
