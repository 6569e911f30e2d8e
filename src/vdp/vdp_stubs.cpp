/*
 * Supplies VDP entry points with empty behaviour: port, register, FIFO and DMA calls discard their
 * arguments, and the data, status and beam counter reads return 0.
 */
#include "vdp/vdp.h"
void vdp_cmdport_write_main(uint32_t) {}
void vdp_cmdport_write_8bit_mode5(uint32_t) {}
void vdp_cmdport_write_sms(uint32_t) {}
void vdp_cmdport_write_tms(uint32_t) {}
void vdp_register_store(uint32_t, uint32_t, uint32_t) {}
void vdp_fifo_drain(uint32_t) {}
void vdp_fifo_push_word(uint32_t) {}
void vdp_dataport_write16_mode4(uint32_t) {}
void vdp_dataport_write16_mode5(uint32_t) {}
uint32_t vdp_dataport_read16_mode4() { return 0; }
uint32_t vdp_dataport_read16_mode5() { return 0; }
void vdp_dataport_write8_mode4(uint32_t) {}
void vdp_dataport_write8_mode5(uint32_t) {}
void vdp_dataport_write8_sms(uint32_t) {}
void vdp_dataport_write8_gg(uint32_t) {}
void vdp_dataport_write8_tms(uint32_t) {}
uint8_t vdp_dataport_read8_mode4() { return 0; }
uint8_t vdp_dataport_read8_mode5() { return 0; }
void vdp_dma_step(uint32_t) {}
uint16_t vdp_status_read_main(uint32_t) { return 0; }
uint8_t vdp_status_read_8bit(uint32_t) { return 0; }
uint16_t vdp_beam_counter_read(uint32_t) { return 0; }
int vdp_irq_acknowledge() { return -1; }
// The two snapshot calls report the full block size but leave the buffer as they found it, so
// offsets added up from the sizes still hold while the block's bytes keep whatever the caller put
// there.
uint32_t vdp_snapshot_write(uint8_t*) { return VDP_SNAPSHOT_SIZE; }
uint32_t vdp_snapshot_read(const uint8_t*, uint8_t) { return VDP_SNAPSHOT_SIZE; }
