// The interpreter built a second time on traits of its own, as the Mega CD's
// CPU will be: 4 clocks per cycle, no address errors, TAS writing back.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu68k/cpu68k_instance.h"
#include "cpu68k/cpu68k_main_traits.h"
#include "cpu68k/cpu68k_ops_address.h"
#include "cpu68k/cpu68k_ops_addsub.h"
#include "cpu68k/cpu68k_ops_addx.h"
#include "cpu68k/cpu68k_ops_bcd.h"
#include "cpu68k/cpu68k_ops_bit.h"
#include "cpu68k/cpu68k_ops_clrtst.h"
#include "cpu68k/cpu68k_ops_compare.h"
#include "cpu68k/cpu68k_ops_control.h"
#include "cpu68k/cpu68k_ops_logic.h"
#include "cpu68k/cpu68k_ops_move.h"
#include "cpu68k/cpu68k_ops_movem.h"
#include "cpu68k/cpu68k_ops_muldiv.h"
#include "cpu68k/cpu68k_ops_negate.h"
#include "cpu68k/cpu68k_ops_shift.h"
#include "cpu68k/cpu68k_ops_srmove.h"
#include "cpu68k/cpu68k_ops_system.h"

namespace {

constinit cpu68k_state second{};
constinit cpu68k_handler second_dispatch[65536]{};
constinit uint8_t second_clocks[65536]{};
constinit uint16_t second_exception_clocks[256]{};
alignas(2) uint8_t second_ram[65536];

struct second_traits {
  static constexpr cpu68k_state& cpu = second;
  static constexpr cpu68k_handler* dispatch = second_dispatch;
  static constexpr uint8_t* base_clocks = second_clocks;
  static constexpr uint16_t* exception_clocks = second_exception_clocks;
  static constexpr uint32_t cycle = 4;
  static constexpr bool address_errors = false;
  static constexpr bool tas_writes_back = true;
  static void irq_acknowledge(uint32_t) { second.irq_level = 0; }
  static bool instruction_in_handler() { return false; }
  static uint32_t read_steady_until(uint32_t, uint32_t time) { return time; }
};

class Cpu68kSecondInstance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static uint8_t owner[65536];
    cpu68k_builder b{second_dispatch, second_clocks, owner, 4, 0, 0};
    cpu68k_build_tables<second_traits>(b);
    cpu68k_advance_to(0);  // the main tables, for comparison
  }
  void SetUp() override {
    std::memset(second_ram, 0, sizeof second_ram);
    for (cpu68k_map_slot& s : second.map) s = cpu68k_map_slot{second_ram, nullptr, nullptr, nullptr, nullptr};
    second.sr_s = 4;
    cpu68k_write_sr<second_traits>(0x2700);
    second.a[7] = 0x8000;
    second.pc = 0x1000;
    second.clock = 0;
    second.wait_state = 0;
  }
  static void put16(uint32_t a, uint32_t v) { cpu68k_direct_write16<second_traits>(a, v); }
};

TEST_F(Cpu68kSecondInstance, TablesScaleTheMainOnes) {
  for (uint32_t op = 0; op < 65536; ++op) {
    ASSERT_EQ(second_clocks[op] * 7, cpu68k_base_clocks[op] * 4) << std::hex << op;
    ASSERT_EQ(second_dispatch[op] == cpu68k_illegal<second_traits>,
              cpu68k_dispatch[op] == cpu68k_illegal<cpu68k_main_traits>)
        << std::hex << op;
  }
  EXPECT_EQ(second_exception_clocks[4], 136);
  EXPECT_EQ(second_exception_clocks[28], 176);
}

TEST_F(Cpu68kSecondInstance, OddAccessesTasAndStop) {
  const uint32_t main_pc = cpu68k_main.pc;
  second.a[0] = 0x5001;
  second_ram[0x5000 ^ 1] = 0x05;  // byte at 0x5000
  put16(0x1000, 0x3010);          // MOVE.W (A0),D0: odd, and no address error here
  put16(0x1002, 0x4AD0);          // TAS (A0)
  put16(0x1004, 0x4E72);          // STOP #$2700
  put16(0x1006, 0x2700);
  second.a[0] = 0x5001;
  cpu68k_advance_to<second_traits>(1);
  EXPECT_EQ(second.pc, 0x1002u);
  second.a[0] = 0x5000;
  cpu68k_advance_to<second_traits>(second.clock + 1);
  EXPECT_EQ(second_ram[0x5000 ^ 1], 0x85);
  cpu68k_advance_to<second_traits>(1000);
  EXPECT_EQ(second.clock, 1000u);
  EXPECT_EQ(second.wait_state, 1u);
  EXPECT_EQ(cpu68k_main.pc, main_pc);
}

// The reset and the register fields of the save state are the main CPU's
// templates, so the second instance gets them with its own clock unit.
TEST_F(Cpu68kSecondInstance, ResetAndRegisterStateFields) {
  put16(0, 0x0012);  // SSP 0x00123456
  put16(2, 0x3456);
  put16(4, 0x0000);  // PC 0x00000400
  put16(6, 0x0400);
  second.d[3] = 0xDEADBEEF;
  second.wait_state = 3;
  second.irq_level = 0x500;
  second.clock = 1000;
  cpu68k_write_sr<second_traits>(0x0000);  // user mode: the reset saves A7 as the USP
  second.a[7] = 0x7000;
  cpu68k_restart<second_traits>();
  EXPECT_EQ(second.a[7], 0x123456u);
  EXPECT_EQ(second.pc, 0x400u);
  EXPECT_EQ(second.clock, 1000u + 40 * 4);
  EXPECT_EQ(cpu68k_peek_reg<second_traits>(17), 0x2700u);
  EXPECT_EQ(cpu68k_peek_reg<second_traits>(19), 0x7000u);
  EXPECT_EQ(second.wait_state, 0u);
  EXPECT_EQ(second.irq_level, 0u);
  EXPECT_EQ(second.d[3], 0xDEADBEEFu);

  // Written, read back into a changed record, written again: the same bytes;
  // the level pending above the restored mask is not taken by the read.
  cpu68k_write_sr<second_traits>(0x0315);  // user mode, mask 3, X Z C
  second.a[7] = 0x6000;                    // USP
  uint8_t first[CPU68K_REGISTERS_SNAPSHOT_SIZE], again[CPU68K_REGISTERS_SNAPSHOT_SIZE];
  snapshot_writer w{first};
  cpu68k_registers_snapshot_write<second_traits>(w);
  ASSERT_EQ(size_t(w.p - first), sizeof first);
  const cpu68k_state saved = second;
  cpu68k_write_sr<second_traits>(0x2700);
  second.a[7] = 0x1111;
  second.d[3] = 0;
  second.pc = 0x2222;
  second.irq_level = 0x600;
  snapshot_reader r{first};
  cpu68k_registers_snapshot_read<second_traits>(r);
  EXPECT_EQ(second.d[3], 0xDEADBEEFu);
  EXPECT_EQ(second.a[7], 0x6000u);
  EXPECT_EQ(cpu68k_peek_reg<second_traits>(20), 0x123456u);
  EXPECT_EQ(cpu68k_peek_reg<second_traits>(17), 0x0315u);
  EXPECT_EQ(second.pc, saved.pc) << "no interrupt was taken";
  w = {again};
  cpu68k_registers_snapshot_write<second_traits>(w);
  EXPECT_EQ(std::memcmp(first, again, sizeof first), 0);
}

}  // namespace
