#pragma once
// A busy DSP program of ours that never idles: multiply-accumulate runs over
// both RAM banks, DRAM writes and ROM reads through programmable memory,
// arithmetic, a call and branches. The SVP benchmark runs it, and the test of
// the threaded dispatch against the switched one.
#include <string>
#include <vector>

inline const std::vector<std::string> svp_busy_program = {
    "       ld pmc, #0x0000",
    "       ld pmc, #0x0818",  // DRAM writes, step 1
    "       ld pm1, -",         "       ld pmc, #0x0000",
    "       ld pmc, #0x0800",  // ROM reads of bank 0
    "       ld -, pm2",
    "       ld st, #0x0063",  // programmable memory on, pointers modulo 8
    "outer: ld r0, #<0",        "       ld r4, #<0",        "       mld (r0+), (r4+)",  "       mpya (r0+), (r4+)",
    "       mpya (r0+), (r4+)", "       mpya (r0+), (r4+)", "       mpya (r0+), (r4+)", "       mpys (r0+), (r4+)",
    "       mpya (r0+), (r4+)", "       ld pm1, a",         "       ld x, pm2",         "       add a, x",
    "       ld (r1+!), a",      "       ld a, [6]",         "       add a, #1",         "       ld [6], a",
    "       and a, #<0x0F",     "       bra z, side",       "       eor a, (r2+!)",     "       ld (r5+!), al",
    "       bra always, outer", "side:  call always, sub",  "       bra always, outer", "sub:   ld y, (r6+!)",
    "       mod always, shr",   "       ld pc, stack",
};
