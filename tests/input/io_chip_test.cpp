// The I/O chip through its own operations: reset values, the merging of the
// console's outputs with the devices' levels, the 8-bit control and read
// ports with the H-counter latch, and the Game Gear's ports.
#include <vector>

#include "input/input_fixture.h"

namespace {

using IoChip = input_test::Fixture;

// A device that records what the chip drives and answers fixed levels.
struct probe {
  static inline std::vector<std::pair<uint32_t, uint32_t>> writes[2];
  static inline uint8_t levels[2];
  static inline int reads[2];
  template <unsigned P> static void write(uint32_t d, uint32_t m) { writes[P].emplace_back(d, m); }
  template <unsigned P> static uint8_t read() {
    ++reads[P];
    return levels[P];
  }
  static void attach() {
    for (unsigned p = 0; p < 2; ++p) {
      writes[p].clear();
      reads[p] = 0;
    }
    io_port[0] = {write<0>, read<0>};
    io_port[1] = {write<1>, read<1>};
  }
};

TEST_F(IoChip, ResetValuesByMachine) {
  struct {
    uint8_t model, region;
    uint8_t expect[16];
  } rows[] = {
      {MODEL_MD, REGION_USA, {0xA0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0}},
      {MODEL_MD, REGION_JAPAN_PAL, {0x60, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0}},
      {MODEL_MCD, REGION_EUROPE, {0xC0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0}},  // no bit 5
      {MODEL_SMS, REGION_EUROPE, {0xE0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0x30, 0, 0xFF}},
      {MODEL_GG, REGION_JAPAN_NTSC, {0x80, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0x30, 0, 0xFF}},
      {MODEL_MD_SMS, REGION_USA, {0xC0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0x10, 0, 0xFF}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "model 0x" << std::hex << int(r.model) << " region 0x" << int(r.region));
    std::memset(io_chip_regs, 0x55, sizeof io_chip_regs);
    machine(r.model, PORT_GAMEPAD, PORT_GAMEPAD, r.region);
    EXPECT_EQ(std::vector<uint8_t>(io_chip_regs, io_chip_regs + 16), std::vector<uint8_t>(r.expect, r.expect + 16));
  }
}

TEST_F(IoChip, DataRegisterMixesOutputLatchWithDeviceLevels) {
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  probe::attach();
  probe::levels[0] = 0x15;
  ctrl(0, 0x40);
  data(0, 0xC0);
  EXPECT_EQ(read(0), 0xD5);  // bit 7 and TH from the latch, bits 5-0 from the device
  ctrl(0, 0x00);
  EXPECT_EQ(read(0), 0x95);  // bit 7 still the written one
  data(0, 0x00);
  probe::levels[0] = 0x7F;
  EXPECT_EQ(read(0), 0x7F);
  // The device sees every data write with the control register as its mask,
  // and a control write only when the value changes.
  probe::writes[0].clear();
  data(0, 0x55);
  ctrl(0, 0x23);
  ctrl(0, 0x23);
  ASSERT_EQ(probe::writes[0].size(), 2u);
  EXPECT_EQ(probe::writes[0][0], std::make_pair(0x55u, 0x00u));
  EXPECT_EQ(probe::writes[0][1], std::make_pair(0x55u, 0x23u));
  EXPECT_TRUE(probe::writes[1].empty());
}

TEST_F(IoChip, SerialVersionAndReceiveRegisters) {
  md(PORT_GAMEPAD, PORT_GAMEPAD);
  io_md_reg_store(0, 0x00);
  EXPECT_EQ(io_md_reg_fetch(0), 0xA0);
  for (unsigned serial_ctrl : {9u, 12u, 15u}) {
    io_md_reg_store(serial_ctrl, 0xFF);
    EXPECT_EQ(io_md_reg_fetch(serial_ctrl), 0xF8);
  }
  for (unsigned receive : {8u, 11u, 14u}) {
    io_md_reg_store(receive, 0x12);
    EXPECT_EQ(io_md_reg_fetch(receive), 0);
  }
  io_md_reg_store(7, 0x34);
  EXPECT_EQ(io_md_reg_fetch(7), 0x34);
  EXPECT_EQ(io_md_reg_fetch(13 + 16), 0xFB);  // the index wraps within the block
}

TEST_F(IoChip, OverseasIoControlDrivesLinesAndLatchesOnThRise) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD, REGION_USA);
  probe::attach();
  vdp_hcount_table = vdp_hcount_h32.data();
  const uint32_t t = 2 * 3420 + 1000;
  io_sms_control_write(0xF5, t, 1);  // from the reset's 0xFF no TH level rises
  EXPECT_EQ(vdp_hv_latch, 0u);
  // Lines are driven where the previous value made them outputs: none yet.
  EXPECT_EQ(probe::writes[0].back(), std::make_pair(0x60u, 0x00u));
  EXPECT_EQ(probe::writes[1].back(), std::make_pair(0x60u, 0x00u));
  io_sms_control_write(0xD5, t, 1);  // TH-A falls: nothing latched
  EXPECT_EQ(vdp_hv_latch, 0u);
  EXPECT_EQ(probe::writes[0].back(), std::make_pair(0x20u, 0x40u));  // TH-A, TH-B outputs since 0xF5
  EXPECT_EQ(probe::writes[1].back(), std::make_pair(0x60u, 0x40u));
  io_sms_control_write(0x55, t, 1);
  EXPECT_EQ(vdp_hv_latch, 0u);
  io_sms_control_write(0xF5, t + 100, 1);  // bits 5 and 7 rise
  EXPECT_EQ(vdp_hv_latch, 0x10000u | vdp_hcount_h32[1100]);
  vdp_hv_latch = 0;
  io_sms_control_write(0x75, t, 1);
  io_sms_control_write(0xF5, t + 200, 1);  // TH-B alone rises
  EXPECT_EQ(vdp_hv_latch, 0x10000u | vdp_hcount_h32[1200]);
  EXPECT_EQ(io_chip_regs[IO_REG_IO_CTRL], 0xF5);
}

TEST_F(IoChip, JapaneseIoControlDrivesNothingAndShowsOnPortDd) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD, REGION_JAPAN_NTSC);
  probe::attach();
  probe::levels[0] = probe::levels[1] = 0x7F;
  io_sms_control_write(0xF0, 5000, 1);
  EXPECT_EQ(io_chip_regs[IO_REG_IO_CTRL], 0x55);
  EXPECT_TRUE(probe::writes[0].empty());
  EXPECT_TRUE(probe::writes[1].empty());
  EXPECT_EQ(vdp_hv_latch, 0u);
  EXPECT_EQ(io_sms_port_read(1) & 0xF0, 0x00);  // both TH outputs at 0, extra bits clear
  EXPECT_EQ(io_sms_port_read(1) & 0xF0, 0x10);  // the read set bit 4
  io_sms_control_write(0x05, 5000, 1);
  EXPECT_EQ(io_sms_port_read(1) & 0x30, 0x30);  // value bits 0 and 2 on bits 4 and 5
}

TEST_F(IoChip, PortsDcAndDdGatherBothDevices) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD, REGION_USA);
  probe::attach();
  probe::levels[0] = 0x6A;               // port A: TH 1, TR 1, TL 0, data 1010
  probe::levels[1] = 0x35;               // port B: TH 0, TR 1, TL 1, data 0101
  EXPECT_EQ(io_sms_port_read(0), 0x6A);  // A's six lines, B's Up and Down on top
  EXPECT_EQ(io_sms_port_read(1), 0x7D);  // B's Left, Right, TL, TR, A's TH, B's TH, extra bits
  EXPECT_EQ(probe::reads[0], 2);
  EXPECT_EQ(probe::reads[1], 2);
  // Output lines read what the I/O control drives: TR-A, TH-B, TH-A and TR-B outputs.
  io_sms_control_write(0x00 | 0x10 | 0x80, 0, 1);
  EXPECT_EQ(io_sms_port_read(0) & 0x20, 0x20);
  const uint8_t dd = io_sms_port_read(1);
  EXPECT_EQ(dd & 0xC8, 0x80);  // TH-B 1, TH-A 0, TR-B 0
}

TEST_F(IoChip, MemoryControlIsStored) {
  machine(MODEL_SMS, PORT_GAMEPAD, PORT_GAMEPAD, REGION_USA);
  io_sms_control_write(0xAB, 0, 0);
  EXPECT_EQ(io_chip_regs[IO_REG_MEMORY_CTRL], 0xAB);
  EXPECT_EQ(io_chip_regs[IO_REG_IO_CTRL], 0xFF);
}

TEST_F(IoChip, GameGearPorts) {
  machine(MODEL_GG, PORT_GAMEPAD, PORT_GAMEPAD, REGION_EUROPE);
  EXPECT_EQ(io_gg_reg_fetch(0), 0xE0);
  controller_inputs.buttons[0] = PAD_START;
  EXPECT_EQ(io_gg_reg_fetch(0), 0x60);
  EXPECT_EQ(io_gg_reg_fetch(1), 0x7F);  // every line an input
  EXPECT_EQ(io_gg_reg_fetch(6), 0xFF);
  EXPECT_EQ(io_gg_reg_fetch(7), 0xFF);
  io_gg_reg_store(2, 0x0F);
  io_gg_reg_store(1, 0x00);
  EXPECT_EQ(io_gg_reg_fetch(1), 0x0F);
  io_gg_reg_store(5, 0xFF);
  EXPECT_EQ(io_gg_reg_fetch(5), 0xF8);
  io_gg_reg_store(0, 0x00);
  io_gg_reg_store(4, 0x00);
  EXPECT_EQ(io_chip_regs[0], 0xE0);
  EXPECT_EQ(io_gg_reg_fetch(4), 0xFF);
  io_gg_reg_store(6, 0x3C);
  EXPECT_EQ(io_chip_regs[IO_REG_GG_STEREO], 0x3C);
}

}  // namespace
