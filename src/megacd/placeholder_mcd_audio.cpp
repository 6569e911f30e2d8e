// Stand-ins for the audio side of the PCM chip and the CD drive until they
// land: they take their buffer pairs and enter nothing, so the mix adds silence.
#include "megacd/cddrv.h"
#include "megacd/rf5c164.h"

void rf5c164_audio_rate(bbuf*, bbuf*) {}
void rf5c164_render(int32_t) {}
void rf5c164_frame_rebase() {}
void cddrv_audio_rate(bbuf*, bbuf*) {}
void cddrv_mix_cdda(int32_t) {}
