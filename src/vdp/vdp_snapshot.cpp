// The VDP's save-state block. Fields are written one by one, little endian;
// everything derived (hooks, viewport, table addresses, palettes, pattern
// cache) is rebuilt by replaying the registers.
#include <cstring>

#include "console/machine.h"
#include "console/snapshot_bytes.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "vdp/vdp_internal.h"

uint32_t vdp_snapshot_write(uint8_t* dst) {
  snapshot_writer w{dst};
  w.bytes(vdp_sat_cache, sizeof vdp_sat_cache);
  w.bytes(vdp_vram, sizeof vdp_vram);
  for (uint16_t c : vdp_cram) w.put16(c);
  for (uint16_t v : vdp_vsram) w.put16(v);
  w.bytes(vdp_regs, sizeof vdp_regs);
  w.put16(vdp_addr);
  w.put16(vdp_addr_latch);
  w.put8(vdp_code);
  w.put8(vdp_ctrl_pending);
  w.put16(vdp_status);
  w.put32(vdp_fill_armed);
  w.put32(vdp_fifo_index);
  for (uint16_t f : vdp_fifo) w.put16(f);
  w.put8(vdp_hint_latched);
  w.put8(vdp_vint_latched);
  w.put32(vdp_dma_remaining);
  w.put8(vdp_dma_kind);
  w.put16(vdp_dma_source);
  w.put32(uint32_t(vdp_queued_ctrl));
  return uint32_t(w.p - dst);
}

static void vdp_replay_registers(const uint8_t* regs) {
  if (model_has_md_vdp(machine_model)) {
    // Registers above 10 take writes only in Mode 5. A game that set them
    // there and went back to Mode 4 saved them all the same: they are
    // replayed in Mode 5, and Mode 4 is entered afterwards as the game did.
    bool kept_from_mode5 = false;
    for (uint32_t r = 11; r < 32; r++) kept_from_mode5 |= regs[r] != 0;
    if (kept_from_mode5 && !(regs[1] & VDP_MODE2_MODE5)) {
      vdp_register_store(regs[1] | VDP_MODE2_MODE5, 1, 0);
      for (uint32_t r = 0; r < 32; r++)
        if (r != 1) vdp_register_store(regs[r], r, 0);
      vdp_register_store(regs[1], 1, 0);
      vdp_hv_latch = 0x10000;  // as after any load that ends in Mode 4
      return;
    }
    for (uint32_t r = 0; r < 32; r++) vdp_register_store(regs[r], r, 0);
    return;
  }
  const bool tms = !model_has_mode4(machine_model);
  const uint32_t count = tms ? 8 : 16;
  for (uint32_t r = 0; r < count; r++) {
    vdp_addr_latch = regs[r];
    vdp_ctrl_pending = 1;
    if (tms) vdp_cmdport_write_tms(0x80 | r);
    else vdp_cmdport_write_sms(0x80 | r);
  }
}

uint32_t vdp_snapshot_read(const uint8_t* src, uint8_t version_digit) {
  const bool current = version_digit >= '5';
  snapshot_reader in{src};
  in.bytes(vdp_sat_cache, sizeof vdp_sat_cache);
  ++vdp_sat_serial;
  const uint8_t* vram = in.p;
  in.p += sizeof vdp_vram;
  // Colour entries hold no more bits than the model's own writes can give
  // them (9 on the Mega Drive VDP, a byte on the 8-bit VDPs, 16 from the Game
  // Gear's byte pairs).
  const uint32_t cram_mask = model_has_md_vdp(machine_model) ? 0x1FF : machine_model == MODEL_GG ? 0xFFFF : 0xFF;
  for (uint16_t& c : vdp_cram) c = uint16_t(in.get16() & cram_mask);
  for (uint16_t& v : vdp_vsram) v = uint16_t(in.get16());
  uint8_t regs[32];
  in.bytes(regs, sizeof regs);

  vdp_replay_registers(regs);
  // After the replay: the SG-1000's 4K/16K switch re-arranges VRAM.
  std::memcpy(vdp_vram, vram, sizeof vdp_vram);

  // A block from elsewhere may hold values no VDP writes: each field is kept
  // to the range the VDP itself gives it, so indexes built from them stay
  // inside their tables.
  vdp_addr = uint16_t(in.get16());
  vdp_addr_latch = uint16_t(in.get16());
  vdp_code = uint8_t(in.get8() & 0x3F);
  vdp_ctrl_pending = uint8_t(in.get8());
  if (vdp_ctrl_pending > 4) vdp_ctrl_pending = 0;
  vdp_status = uint16_t(in.get16());
  if (current) {
    vdp_fill_armed = in.get32() ? 1 : 0;
    vdp_fifo_index = in.get32() & 3;
    for (uint16_t& f : vdp_fifo) f = uint16_t(in.get16());
  } else {
    const uint32_t w = in.get16();
    vdp_fill_armed = (w >> 8) ? 1 : 0;
    for (uint16_t& f : vdp_fifo) f = uint16_t((w & 0xFF) * 0x101);
    vdp_fifo_index = 0;
  }
  vdp_hint_latched = uint8_t(in.get8() & 0x10);
  vdp_vint_latched = uint8_t(in.get8() & 0x20);
  vdp_dma_remaining = in.get32();
  if (vdp_dma_remaining > 0x10000) vdp_dma_remaining = 0x10000;
  vdp_dma_kind = uint8_t(in.get8() & 3);
  vdp_dma_source = uint16_t(in.get16());
  vdp_queued_ctrl = int32_t(in.get32());
  if (vdp_queued_ctrl < -1 || vdp_queued_ctrl > 0xFFFF) vdp_queued_ctrl = -1;

  vdp_fifo_shift = (vdp_code & 0xF) < 3 ? 1 : 0;
  if (model_has_md_vdp(machine_model))
    vdp_status = uint16_t((vdp_status & ~uint32_t(VDP_STATUS_PAL)) | (pal_timing & 1));

  if (vdp_mode5()) {
    vdp_palette_refresh_mode5();
    vdp_mark_all_dirty(2048);
  } else {
    vdp_palette_refresh_mode4();
    vdp_mark_all_dirty(512);
  }
  return uint32_t(in.p - src);
}
