// VDP state, constant tables and reset.
#include "vdp/vdp.h"

alignas(4) constinit uint8_t vdp_vram[65536] = {};
constinit uint16_t vdp_cram[64] = {};
constinit uint16_t vdp_vsram[64] = {};
alignas(4) constinit uint8_t vdp_sat_cache[1024] = {};
constinit uint8_t vdp_regs[32] = {};
constinit uint16_t vdp_status = 0;

constinit uint16_t vdp_addr = 0;
constinit uint16_t vdp_addr_latch = 0;
constinit uint8_t vdp_code = 0;
constinit uint8_t vdp_ctrl_pending = 0;
constinit uint16_t vdp_fifo[4] = {};
constinit uint32_t vdp_fifo_index = 0;

constinit int32_t vdp_fifo_count = 0;
constinit uint32_t vdp_fifo_slots_used = 0;
constinit uint32_t vdp_fifo_next_slot = 0;
constinit uint32_t vdp_fifo_shift = 1;

constinit uint32_t vdp_dma_remaining = 0;
constinit uint16_t vdp_dma_source = 0;
constinit uint8_t vdp_dma_kind = 0;
constinit uint32_t vdp_dma_end_clock = 0;
constinit uint32_t vdp_fill_armed = 0;
constinit int32_t vdp_queued_ctrl = -1;

constinit uint8_t vdp_hint_latched = 0;
constinit uint8_t vdp_vint_latched = 0;

constinit uint32_t vdp_hv_latch = 0;
constinit uint16_t vdp_vjump = 218;
constinit uint8_t vdp_odd_field = 0;
constinit uint8_t vdp_interlace = 0;
constinit uint8_t vdp_im2 = 0;
constinit uint16_t vdp_mode4_vscroll = 0;

constinit uint16_t vdp_plane_a_base = 0;
constinit uint16_t vdp_plane_b_base = 0;
constinit uint16_t vdp_window_base = 0;
constinit uint16_t vdp_sat_base = 0;
constinit uint16_t vdp_hscroll_base = 0;
constinit uint16_t vdp_sat_addr_mask = 0xFE00;
constinit uint16_t vdp_sat_index_mask = 0x1FF;
constinit uint8_t vdp_hscroll_mask = 0;
constinit uint8_t vdp_plane_width_shift = 6;
constinit uint8_t vdp_plane_col_mask = 15;
constinit uint16_t vdp_plane_row_mask = 0xFF;
constinit uint8_t vdp_border_index = 0;

constinit const uint16_t vdp_fifo_slots_h32[18] = {230,  510,  810,  970,  1130, 1450, 1610, 1770, 2090,
                                                   2250, 2410, 2730, 2890, 3050, 3350, 3370, 3650, 3930};
constinit const uint16_t vdp_fifo_slots_h40[20] = {352,  820,  948,  1076, 1332, 1460, 1588, 1844, 1972, 2100,
                                                   2356, 2484, 2612, 2868, 2996, 3124, 3364, 3380, 3772, 4240};
constinit const uint8_t vdp_dma_rates[4] = {16, 18, 167, 205};
constinit const uint16_t vdp_vjump_table[8] = {218, 242, 234, 258, 218, 242, 262, 266};
constinit const uint8_t vdp_hcount_h32[3420] = {};
constinit const uint8_t vdp_hcount_h40[3420] = {};
constinit const uint8_t* vdp_hcount_table = vdp_hcount_h32;

static void vdp_irq_ignore(uint32_t) {}
constinit vdp_irq_fn vdp_irq_level_hook = vdp_irq_ignore;
constinit vdp_irq_fn vdp_irq_raise_hook = vdp_irq_ignore;
void (*vdp_data_write16_hook)(uint32_t) = vdp_dataport_write16_mode4;
uint32_t (*vdp_data_read16_hook)() = vdp_dataport_read16_mode4;
void (*vdp_data_write8_hook)(uint32_t) = vdp_dataport_write8_mode4;
uint8_t (*vdp_data_read8_hook)() = vdp_dataport_read8_mode4;

void vdp_restart() {}
