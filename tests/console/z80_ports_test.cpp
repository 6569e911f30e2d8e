// The 8-bit machines' Z80 port decoding, model by model: what each port
// group reaches, the open bus, and the FM unit's detection port.
#include "console/z80_ports.h"

#include <gtest/gtest.h>

#include "audio/sn76489.h"
#include "audio/sound.h"
#include "console/core_session.h"
#include "console/host_options.h"
#include "console/machine.h"
#include "console/settings.h"
#include "input/input.h"
#include "libretro/settings.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace cs = core_session;

namespace {

struct Machine {
  z80_write_fn out;
  z80_read_fn in;
};

// Loads the blank image as `system_hw` and returns the installed port pair.
Machine boot(const char* ext, const char* system_hw, const char* region = "auto") {
  cs::options["system_hw"] = system_hw;
  cs::options["region_detect"] = region;
  EXPECT_TRUE(cs::load(cs::blank_8bit(ext)));
  return {z80_port_out, z80_port_in};
}

class Z80Ports : public core_session::HostOptions {};

void reset_options() {
  cs::options["system_hw"] = "auto";
  cs::options["region_detect"] = "auto";
  cs::options.erase("ym2413");
}

TEST_F(Z80Ports, MemoryControlDecodingByRegion) {
  for (const char* region : {"ntsc-j", "ntsc-u"}) {
    SCOPED_TRACE(region);
    Machine m = boot("sms", "master system", region);
    const bool japan = region[5] == 'j';
    io_chip_regs[14] = 0;
    m.out(0x3C, 0x12);  // an even port below 0x40 other than 0x3E
    EXPECT_EQ(io_chip_regs[14], japan ? 0x00 : 0x12);
    m.out(0x3E, 0x34);
    EXPECT_EQ(io_chip_regs[14], 0x34);
    m.out(0x3F, 0x00);  // I/O control leaves the memory control alone
    EXPECT_EQ(io_chip_regs[14], 0x34);
    io_chip_regs[14] = 0xA8;
  }
  Machine md = boot("sms", "mega drive / genesis");
  ASSERT_EQ(machine_model, MODEL_MD_SMS);
  io_chip_regs[14] = 0;
  md.out(0x3E, 0x34);  // the Mega Drive has no memory control
  EXPECT_EQ(io_chip_regs[14], 0x00);
  EXPECT_EQ(md.in(0xC2), 0xFFu);
  reset_options();
}

TEST_F(Z80Ports, OpenBusByModel) {
  struct {
    const char* ext;
    const char* hw;
    uint32_t port;
  } rows[] = {{"sms", "master system", 0x10}, {"sms", "master system II", 0x10},
              {"gg", "auto", 0x00},           {"sms", "game gear", 0x00},
              {"sg", "auto", 0x40},           {"sg", "auto", 0x7F}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.hw) + " port " + std::to_string(r.port));
    Machine m = boot(r.ext, r.hw);
    // IN A,(n) leaves the operand n as the byte before the PC.
    z80_unit.pc = 0x8002;
    z80_fetch_pages[0x20][1] = uint8_t(r.port);
    const uint32_t v = m.in(r.port);
    if (machine_model == MODEL_SMS) EXPECT_EQ(v, r.port);
    else if (machine_model == MODEL_GG) EXPECT_EQ(v, io_gg_reg_fetch(0));
    else EXPECT_EQ(v, 0xFFu);
  }
  reset_options();
}

TEST_F(Z80Ports, FmDetectionPortWithTheUnitFitted) {
  cs::options["ym2413"] = "enabled";
  Machine m = boot("sms", "master system");
  opll_chip.output_enable = 1;
  io_chip_regs[14] = 0xA8;
  EXPECT_EQ(m.in(0xF2), 0xF9u & io_sms_port_read(0));
  EXPECT_EQ(m.in(0xDC), uint32_t(io_sms_port_read(0)));  // bit 2 set: the pad port
  io_chip_regs[14] = 0xAC;                               // the I/O chip off
  EXPECT_EQ(m.in(0xF2), 0xF9u);
  EXPECT_EQ(m.in(0xDC), z80ports_openbus_in(0xDC));
  cs::options["ym2413"] = "disabled";
  host_apply_options();
  io_chip_regs[14] = 0xA8;
  EXPECT_EQ(m.in(0xF2), uint32_t(io_sms_port_read(0)));
  reset_options();
  host_apply_options();
}

TEST_F(Z80Ports, VdpPortsOnEveryModel) {
  struct {
    const char* ext;
    const char* hw;
  } rows[] = {{"sg", "auto"}, {"sms", "mark-III"},  {"sms", "master system"},
              {"gg", "auto"}, {"sms", "game gear"}, {"sms", "mega drive / genesis"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hw);
    Machine m = boot(r.ext, r.hw);
    m.out(0xBF, 0x34);  // VRAM write address 0x1234 (mirrors: 0x81 odd, 0x80 even)
    m.out(0x81, 0x52);
    m.out(0x80, 0xA5);
    EXPECT_EQ(vdp_vram[0x1234], 0xA5);
    m.out(0xBF, 0x34);  // read back through the buffer
    m.out(0xBF, 0x12);
    EXPECT_EQ(m.in(0xBE), 0xA5u);
    m.out(0x7F, 0xE5);  // the PSG through the top of 0x40-0x7F: latch the noise register
    EXPECT_EQ(sn_state.latch_reg, 6);
    m.out(0x40, 0x80);
    EXPECT_EQ(sn_state.latch_reg, 0);
  }
  reset_options();
}

// The Game Gear's own registers answer only in its own mode; the FM unit's
// ports are decoded per model, and the Game Gear has none.
TEST_F(Z80Ports, GameGearRegistersAndFmPortsByModel) {
  cs::options["ym2413"] = "enabled";
  struct {
    const char* ext;
    const char* hw;
    bool gg_registers, fm_at_f0, fm_at_e0;
  } rows[] = {{"gg", "auto", true, false, false},
              {"sms", "game gear", false, false, false},
              {"sms", "master system", false, true, true},
              {"sms", "mark-III", false, true, true},
              {"sms", "mega drive / genesis", false, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hw);
    Machine m = boot(r.ext, r.hw);
    if (model_is_gg(machine_model)) {
      io_chip_regs[1] = 0x00;
      m.out(0x01, 0x5A);  // Game Gear register 1
      EXPECT_EQ(io_chip_regs[1], r.gg_registers ? 0x5A : 0x00);
    }
    opll_chip.address = 0;
    m.out(0xF0, 0x2A);
    EXPECT_EQ(opll_chip.address, r.fm_at_f0 ? 0x2A : 0x00);
    opll_chip.address = 0;
    m.out(0xE0, 0x2B);  // bit 2 clear, below 0xF0
    EXPECT_EQ(opll_chip.address, r.fm_at_e0 ? 0x2B : 0x00);
  }
}

// The I/O chip sees a control write 530 mclk after the instruction's end,
// 560 on the Mega Drive, whose VDP also samples its counters one T-state
// (15 mclk) early: the H counter a TH rise latches, and the one read directly.
TEST_F(Z80Ports, ControlWriteAndCounterTimesByModel) {
  struct {
    const char* hw;
    uint32_t control_delay, counter_early;
  } rows[] = {{"master system", 530, 0}, {"mega drive / genesis", 560, 15}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hw);
    Machine m = boot("sms", r.hw, "ntsc-u");
    auto h_at = [](uint32_t t) { return uint32_t(vdp_hcount_table[t % VDP_LINE_MCLK]); };
    // A moment where both delays and both counter times give different H values.
    uint32_t t = 20 * VDP_LINE_MCLK;
    while (h_at(t + 530) == h_at(t + 560) || h_at(t) == h_at(t - 15)) ++t;

    vdp_hv_latch = 0;
    z80_unit.clock = t;
    EXPECT_EQ(m.in(0x7F), h_at(t - r.counter_early));
    m.out(0x3F, 0x00);  // TH of port A an output, low
    m.out(0x3F, 0x20);  // TH rises: the H counter is latched
    EXPECT_EQ(m.in(0x7F), h_at(t + r.control_delay));
    vdp_hv_latch = 0;
  }
}

}  // namespace
