// Stand-in until the Game Genie lands: never attached.
#include "cartridge/genie.h"

constinit genie_record genie_state{};

void genie_patch_toggle(int) {}
void genie_load_rom() {}
void genie_restart() {}
