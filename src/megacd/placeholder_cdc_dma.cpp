// Stand-in for the PRG-RAM and word-RAM DMA workers of the CD data controller until
// they land with the gate array and word RAM: the transfer's words go nowhere.
#include "megacd/lc8951.h"

void prgram_dma_words(uint32_t) {}
void wram_dma_bank0(uint32_t) {}
void wram_dma_bank1(uint32_t) {}
void wram_dma_whole(uint32_t) {}
