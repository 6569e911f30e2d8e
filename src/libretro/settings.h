#pragma once
// The shell's side of the settings: the host options and the picture size given to the host.
#include <cstdint>

#include "console/settings.h"

// Reads all 13 host options and applies them (re-initialising the machine when needed).
void host_apply_options();

// Picture size last measured; both 0 until the first game load.
extern int32_t output_width;
extern int32_t output_height;

// Computes the output size from the viewport; true when it differs from the last one.
bool host_measure_output();
