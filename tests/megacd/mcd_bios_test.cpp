// The Mega CD BIOS file: read into host-order words, a short file leaving
// nothing of an earlier BIOS behind it.
#include "loader/loader_fixture.h"
#include "megacd/megacd.h"

namespace loader_test {
namespace {

TEST_F(Loader, ShortBiosLeavesNoEarlierBiosBehindIt) {
  bytes bios(0x20000, 0x5A);
  dir.write("bios_CD_U.bin", bios);
  dir.write("bios_CD_E.bin", bytes{0x12, 0x34, 0x56, 0x78, 0x9A});  // odd length
  machine_model = MODEL_MCD;
  boot_rom_state = 0;
  console_region = REGION_USA;
  ASSERT_EQ(system_bios_fetch(), 0x20000);
  console_region = REGION_EUROPE;
  ASSERT_EQ(system_bios_fetch(), 5);
  EXPECT_EQ(mcd_unit.mcd_bios[0], 0x1234);
  EXPECT_EQ(mcd_unit.mcd_bios[1], 0x5678);
  EXPECT_EQ(mcd_unit.mcd_bios[2], 0x9A00);
  for (uint32_t i = 3; i < 0x10000; ++i) ASSERT_EQ(mcd_unit.mcd_bios[i], 0) << i;
}

}  // namespace
}  // namespace loader_test
