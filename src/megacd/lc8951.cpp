// CD data controller: registers, sector decoder, host data port and DMA.
#include "megacd/lc8951.h"

#include <cstring>

#include "console/snapshot_bytes.h"
#include "megacd/cddrv.h"
#include "megacd/megacd.h"
#include "megacd/rf5c164.h"
#include "megacd/sub68k.h"

namespace {

// The IFSTAT flags are active-low, so the code below clears a bit to report a condition and sets
// it to withdraw one. The IFCTRL and CTRL0 bits are active-high.
constexpr uint8_t IFSTAT_DTEN = 0x02;
constexpr uint8_t IFSTAT_DTBSY = 0x08;
constexpr uint8_t IFSTAT_DECI = 0x20;
constexpr uint8_t IFSTAT_DTEI = 0x40;
constexpr uint8_t IFCTRL_DOUTEN = 0x02;
constexpr uint8_t IFCTRL_DECIEN = 0x20;
constexpr uint8_t IFCTRL_DTEIEN = 0x40;
constexpr uint8_t CTRL0_DECEN = 0x80;
constexpr uint8_t CTRL0_AUTORQ = 0x10;
constexpr uint8_t CTRL0_WRRQ = 0x04;
constexpr uint8_t CDC_MODE_DSR = 0x40;
constexpr uint8_t CDC_MODE_EDT = 0x80;
constexpr uint8_t CDC_IRQ_BIT = 0x20;       // level 5 in mcd_irq_pending_bits and the mask
constexpr uint32_t WAIT_CDC_MODE = 0x0010;  // a sub CPU parked on byte register 0x04
constexpr uint32_t RING_MASK = LC8951_RING_SIZE - 1;
constexpr uint32_t SECTOR_STORED = 4 + 2048;  // header and user data; the rest of the 2352 stays

// Target numbers of the save block, in order.
constexpr lc8951_dma_fn dma_targets[6] = {nullptr,        rf5c164_dma_words, prgram_dma_words,
                                          wram_dma_bank0, wram_dma_bank1,    wram_dma_whole};

// Latches level 5 even while register 0x33 masks it, so the request is still there when the mask
// opens. When enabled, 0x20 >> 1 gives table index 0x10 in mcd_irq_update, whose entry is 5.
void irq_raise() {
  mcd_unit.mcd_irq_pending_bits |= CDC_IRQ_BIT;
  if (mcd_reg8(0x33) & CDC_IRQ_BIT) mcd_irq_update();
}

// The level is recomputed after the bit goes, so that a lower request still pending takes over.
void irq_drop() {
  if (!(mcd_unit.mcd_irq_pending_bits & CDC_IRQ_BIT)) return;
  mcd_unit.mcd_irq_pending_bits &= static_cast<uint8_t>(~CDC_IRQ_BIT);
  mcd_irq_update();
}

// Reports the end (DTEI low), takes DTBSY and DTEN back to idle and replaces DSR by EDT, keeping
// the destination bits. The worker pointer is left to the caller.
void transfer_end() {
  lc8951_record& c = lc8951;
  c.ifstat = static_cast<uint8_t>((c.ifstat & ~IFSTAT_DTEI) | IFSTAT_DTBSY | IFSTAT_DTEN);
  c.dbc = 0xF000;
  if (c.ifctrl & IFCTRL_DTEIEN) irq_raise();
  uint8_t& mode = mcd_reg8(MCD_REG_CDC_MODE);
  mode = static_cast<uint8_t>((mode & 0x07) | CDC_MODE_EDT);
}

// Depends on both control registers, so a store to either must call it. With ctrl1 = 0x0C the
// result is 0x0C, or 0x08 once AUTORQ is set.
void set_stat2() {
  lc8951_record& c = lc8951;
  c.stat[2] = static_cast<uint8_t>(c.ctrl1 & ((c.ctrl0 & CTRL0_AUTORQ) ? 0x08 : 0x0C));
}

// Reads the memory mode at the moment of the trigger. Destination 7 goes to one bank in the 1M
// layout; in 2M it needs bit 1 of register 3 set, else no worker is bound and no data moves.
lc8951_dma_fn worker_for_destination(uint8_t dest) {
  uint8_t memory_mode = mcd_reg8(0x03);
  switch (dest) {
    case 4: return rf5c164_dma_words;
    case 5: return prgram_dma_words;
    case 7:
      if (memory_mode & 0x04) return (memory_mode & 0x01) ? wram_dma_bank0 : wram_dma_bank1;
      return (memory_mode & 0x02) ? wram_dma_whole : nullptr;
    default: return nullptr;
  }
}

void set_lo(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
void set_hi(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | v << 8); }

}  // namespace

// Resets registers and status but leaves dbc, dac, pt, wa and the buffer RAM as they were. With
// ctrl0 at 0 the decoder ignores sectors until DECEN is written again.
void lc8951_clear() {
  lc8951_record& c = lc8951;
  mcd_reg8(MCD_REG_CDC_INDEX) = 0;
  c.ifstat = 0xFF;
  c.ifctrl = c.ctrl0 = c.ctrl1 = 0;
  static constexpr uint8_t head0[4] = {0, 0, 0, 1};
  std::memcpy(c.head[0], head0, 4);
  std::memset(c.head[1], 0, 4);
  c.stat[0] = c.stat[1] = c.stat[2] = 0;
  c.stat[3] = 0x80;
  c.reserved = 0;
  c.dma_worker = nullptr;
  irq_drop();
}

// Stores to the register the index selects, then steps the index. Index 0 stays at 0, so a program
// must select a register before a run of stores.
void lc8951_reg_store(uint8_t v) {
  lc8951_record& c = lc8951;
  uint8_t& index = mcd_reg8(MCD_REG_CDC_INDEX);
  uint8_t r = index & 0x0F;
  uint8_t next = static_cast<uint8_t>(r + 1);
  switch (r) {
    case 0: next = 0; break;
    case 1:
      // Tests the new enables against conditions already reported: enabling DECI while its flag is
      // low requests the interrupt at once, and a write that enables no reported condition
      // withdraws it.
      if (((v & IFCTRL_DTEIEN) && !(c.ifstat & IFSTAT_DTEI)) || ((v & IFCTRL_DECIEN) && !(c.ifstat & IFSTAT_DECI)))
        irq_raise();
      else irq_drop();
      if (!(v & IFCTRL_DOUTEN)) c.ifstat |= IFSTAT_DTBSY | IFSTAT_DTEN;
      c.ifctrl = v;
      break;
    case 2: set_lo(c.dbc, v); break;
    case 3: set_hi(c.dbc, v); break;
    case 4: set_lo(c.dac, v); break;
    case 5: set_hi(c.dac, v); break;
    case 6:
      // The transfer trigger, ignored while DOUTEN is off. Destinations 2 and 3 open the host port
      // for word reads; 4, 5 and 7 bind a worker that mcd_run_line then drives line by line.
      if (c.ifctrl & IFCTRL_DOUTEN) {
        c.ifstat &= static_cast<uint8_t>(~IFSTAT_DTBSY);
        c.dbc &= 0x0FFF;
        uint8_t& mode = mcd_reg8(MCD_REG_CDC_MODE);
        mode &= 0x07;
        uint8_t dest = mode & 0x07;
        if (dest == 2 || dest == 3) {
          c.ifstat &= static_cast<uint8_t>(~IFSTAT_DTEN);
          mode |= CDC_MODE_DSR;
        } else if (dest == 4 || dest == 5 || dest == 7) {
          c.dma_worker = worker_for_destination(dest);
        }
      }
      break;
    case 7:
      c.ifstat |= IFSTAT_DTEI;
      c.dbc &= 0x0FFF;
      break;
    case 8: set_lo(c.wa, v); break;
    case 9: set_hi(c.wa, v); break;
    case 10:
      c.stat[0] = v & 0x80;
      c.ctrl0 = v;
      set_stat2();
      break;
    case 11:
      c.ctrl1 = v;
      set_stat2();
      break;
    case 12: set_lo(c.pt, v); break;
    case 13: set_hi(c.pt, v); break;
    case 14: next = 15; break;
    // Returns early so that the index stays at the 0 the reset gave it.
    case 15: lc8951_clear(); return;
  }
  index = next;
}

// Shares the stepping index with the store side, but the register map differs: 4 to 7 read the
// header here, where a store sets dac and starts or acknowledges a transfer.
uint8_t lc8951_reg_fetch() {
  lc8951_record& c = lc8951;
  uint8_t& index = mcd_reg8(MCD_REG_CDC_INDEX);
  uint8_t r = index & 0x0F;
  uint8_t v;
  index = static_cast<uint8_t>(r + 1);
  switch (r) {
    case 0: index = 0; return 0xFF;
    case 1: v = c.ifstat; break;
    case 2: v = static_cast<uint8_t>(c.dbc); break;
    case 3: v = static_cast<uint8_t>(c.dbc >> 8); break;
    case 4:
    case 5:
    case 6:
    // Bit 0 of ctrl1 picks the row: index 5 with the bit set reads the second subheader byte.
    case 7: v = c.head[c.ctrl1 & 1][r - 4]; break;
    case 8: v = static_cast<uint8_t>(c.pt); break;
    case 9: v = static_cast<uint8_t>(c.pt >> 8); break;
    case 10: v = static_cast<uint8_t>(c.wa); break;
    case 11: v = static_cast<uint8_t>(c.wa >> 8); break;
    case 12: v = c.stat[0]; break;
    case 13: v = 0; break;
    case 14: v = c.stat[2]; break;
    // Reading the last status register acknowledges the decoder. The value is taken first: 0 if a
    // sector was decoded since the last read, 0x80 if not.
    default:
      v = c.stat[3];
      c.ifstat |= IFSTAT_DECI;
      c.stat[3] = 0x80;
      index = 0;
      break;
  }
  return v;
}

uint16_t lc8951_host_word() {
  lc8951_record& c = lc8951;
  if (c.ifstat & IFSTAT_DTEN) return 0xFFFF;
  // The mask keeps the address even and inside the ring, while dac itself runs on unmasked.
  uint32_t a = c.dac & 0x3FFE;
  uint16_t w = static_cast<uint16_t>(c.buffer_ram[a] << 8 | c.buffer_ram[a + 1]);
  c.dac = static_cast<uint16_t>(c.dac + 2);
  c.dbc = static_cast<uint16_t>(c.dbc - 2);
  // The test is signed because the count passes below zero: four bytes start as dbc = 3, then 1,
  // then -1, which ends the transfer after two words.
  if (static_cast<int16_t>(c.dbc) <= 0) transfer_end();
  return w;
}

void lc8951_dma_chunk() {
  lc8951_record& c = lc8951;
  if (!c.dma_worker) return;
  // A line moves at most 512 bytes. For 2048 bytes dbc starts at 2047, falls to 1535, 1023 and
  // 511, and the fourth call moves the last 256 words and ends.
  if (c.dbc >= 512) {
    c.dma_worker(256);
    c.dbc = static_cast<uint16_t>(c.dbc - 512);
    return;
  }
  c.dma_worker((c.dbc + 1u) / 2);
  transfer_end();
  // Must follow transfer_end, which changes the mode register the parked CPU is polling.
  mcd_resume_parked(cpu68k_sub, mcd_unit.mcd_line_base, WAIT_CDC_MODE);
  c.dma_worker = nullptr;
}

// Returns 1 only when the sector went into the buffer. With DECEN set but WRRQ clear, the header
// and interrupt are still updated.
int lc8951_sector_in(const uint8_t* header) {
  lc8951_record& c = lc8951;
  if (!(c.ctrl0 & CTRL0_DECEN)) return 0;
  c.ifstat &= static_cast<uint8_t>(~IFSTAT_DECI);
  std::memcpy(c.head[0], header, 4);
  c.stat[3] = 0;
  if (c.ifctrl & IFCTRL_DECIEN) irq_raise();
  if (!(c.ctrl0 & CTRL0_WRRQ)) return 0;
  // The pointers move before the copy, so pt ends up at the header of the sector just stored.
  c.pt = static_cast<uint16_t>(c.pt + CDDRV_FRAME_BYTES);
  c.wa = static_cast<uint16_t>(c.wa + CDDRV_FRAME_BYTES);
  uint32_t p = c.pt & RING_MASK;
  std::memcpy(c.buffer_ram + p, header, 4);
  cddrv_fetch_user_data(c.buffer_ram + p + 4);
  // The part past the ring's end is copied back to its start: at p = 0x3C00, 15360 + 2052 - 16384
  // = 1028 bytes wrap.
  if (p + SECTOR_STORED > LC8951_RING_SIZE)
    std::memcpy(c.buffer_ram, c.buffer_ram + LC8951_RING_SIZE, p + SECTOR_STORED - LC8951_RING_SIZE);
  return 1;
}

size_t lc8951_snapshot_write(uint8_t* dest) {
  const lc8951_record& c = lc8951;
  snapshot_writer w{dest};
  w.put8(c.ifstat);
  w.put8(c.ifctrl);
  w.put16(c.dbc);
  w.put16(c.dac);
  w.put16(c.pt);
  w.put16(c.wa);
  w.put8(c.ctrl0);
  w.put8(c.ctrl1);
  w.bytes(c.head[0], 4);
  w.bytes(c.head[1], 4);
  w.bytes(c.stat, 4);
  w.put32(c.reserved);
  w.put32(0);
  w.bytes(c.buffer_ram, sizeof c.buffer_ram);
  uint8_t target = 0;
  // A function pointer means nothing in another run, so its position in dma_targets is saved; 0
  // stands for no worker.
  for (uint8_t i = 1; i < 6; ++i)
    if (c.dma_worker && c.dma_worker == dma_targets[i]) target = i;
  w.put8(target);
  return static_cast<size_t>(w.p - dest);
}

size_t lc8951_snapshot_read(const uint8_t* src) {
  lc8951_record& c = lc8951;
  snapshot_reader r{src};
  c.ifstat = static_cast<uint8_t>(r.get8());
  c.ifctrl = static_cast<uint8_t>(r.get8());
  c.dbc = static_cast<uint16_t>(r.get16());
  c.dac = static_cast<uint16_t>(r.get16());
  c.pt = static_cast<uint16_t>(r.get16());
  c.wa = static_cast<uint16_t>(r.get16());
  c.ctrl0 = static_cast<uint8_t>(r.get8());
  c.ctrl1 = static_cast<uint8_t>(r.get8());
  r.bytes(c.head[0], 4);
  r.bytes(c.head[1], 4);
  r.bytes(c.stat, 4);
  c.reserved = r.get32();
  // Skipped here; mcd_snapshot_read takes the stopwatch origin from this word itself.
  r.get32();
  r.bytes(c.buffer_ram, sizeof c.buffer_ram);
  uint32_t target = r.get8();
  c.dma_worker = target < 6 ? dma_targets[target] : nullptr;
  return static_cast<size_t>(r.p - src);
}
