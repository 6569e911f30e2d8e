// Stand-in for the SVP until it lands: no cartridge carries one.
#include "cartridge/svp/svp.h"

svp_block* svp_attached = nullptr;
void ssp_exec_slice() {}
