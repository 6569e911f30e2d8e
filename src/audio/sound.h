#pragma once
// Sound: the step buffers, the output stage, the sound manager, the PSG and the
// two FM chips, as the rest of the machine reaches them.
#include "audio/bbuf.h"
#include "audio/opll.h"
#include "audio/opn2.h"
#include "audio/pcmout.h"
#include "audio/sn76489.h"
#include "audio/synth.h"
