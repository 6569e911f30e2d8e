#pragma once
// The SVP (SSP1601 DSP) of the one cartridge that carries it.

struct svp_block;
// The cartridge's SVP block, or none.
extern svp_block* svp_attached;
// Runs the DSP for one slice of its instruction budget.
void ssp_exec_slice();
