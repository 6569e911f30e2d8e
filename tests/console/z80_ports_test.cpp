// The 8-bit machines' Z80 port decoding, model by model: what each port
// group reaches, the open bus, and the FM unit's detection port.
#include "console/z80_ports.h"

#include <gtest/gtest.h>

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
  }
  reset_options();
}

}  // namespace
