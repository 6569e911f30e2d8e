#pragma once
// Pieces shared by the three frame loops.
//
// Time inside a frame: line_start_clock (T) is the start of the line being
// run, 0 at the frame start and + 3420 after each line. Every run call below
// takes an absolute target (T + an offset); at the frame end each CPU counter
// is reduced by the frame length and keeps its overshoot.
#include <cstdint>

// pause button state at the last 8-bit frame start
extern uint8_t pause_latch;

// A border line: the border pixel across the whole output line, then emitted
// as frame line `line`.
void frame_border_line(int line);
// Interlace, renderer choice and viewport from the VDP registers (Mode 5
// machines). no_shadow: the Master System cartridge on the Mega Drive keeps
// the sprite renderer without shadow/highlight.
void frame_display_recompute(bool no_shadow);
// First blanking line: note a changed picture size for the host.
void frame_size_check();
// The Mega Drive's Z80 runs only with its reset released and its bus free;
// otherwise its counter just follows the target.
void frame_z80_to(uint32_t target);
// The Mega Drive frame's lines with the Mega CD's line runs (no clock
// rebasing); the Mega CD frame wraps it.
void frame_mcd_lines();
