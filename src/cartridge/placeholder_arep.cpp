// Stand-in until the Action Replay lands: never attached.
#include "cartridge/arep.h"

constinit arep_record arep_state{};

void arep_detach() { arep_state.kind = 0; }
void arep_load_rom() {}
void arep_restart() {}
