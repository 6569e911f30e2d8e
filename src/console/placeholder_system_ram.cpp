// Stand-in until the machine set-up lands with the work RAM.
#include "console/machine.h"

alignas(16) uint8_t system_ram[0x10000];
