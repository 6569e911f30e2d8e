#pragma once
// The Mega CD BIOS of the console's region, read from the system directory
// into mcd_unit.mcd_bios and kept there across loads while the region stays.
#include <cstdint>

// BIOS size read, -1 when the right BIOS is already held, 0 on failure.
int32_t system_bios_fetch();
