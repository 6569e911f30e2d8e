// PCM chip: register file, wave RAM window, lazy rendering into the PCM pair.
#include "megacd/rf5c164.h"

#include <cstring>

#include "audio/bbuf.h"
#include "audio/pcmout.h"
#include "console/machine.h"
#include "console/snapshot_bytes.h"
#include "megacd/lc8951.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"

namespace {

constexpr uint32_t WINDOW_SIZE = 0x1000;
constexpr uint8_t LOOP_MARKER = 0xFF;

// The PCM pair: references kept from the audio output, which owns the buffers.
constinit bbuf* pcm_out[2] = {};

// Start of the 4 KB page that the bank register exposes; bank 3 begins at wave address 0x3000.
uint8_t* window() { return rf5c164.wave_ram + (rf5c164.bank & 0xF) * WINDOW_SIZE; }

// Renders the samples due by the sub CPU's present time, so that they still use the values from
// before the coming access. The count rounds up: 1537 sclk behind gives 2 samples. The chip's
// clock can then be ahead of the CPU, and the signed difference makes further calls do nothing
// until the CPU has passed it.
void catch_up() {
  int32_t d = static_cast<int32_t>(cpu68k_sub.clock - rf5c164.clock);
  if (d > 0)
    rf5c164_render(static_cast<int32_t>((static_cast<uint32_t>(d) + RF5C164_SAMPLE_SCLK - 1) / RF5C164_SAMPLE_SCLK));
}

void set_lo(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
void set_hi(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | v << 8); }

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

}  // namespace

// Needs the frame rate and sample rate in pcmout_record first. At 60 frames of 262 lines the chip
// side runs at 60 * 262 * 3184 / 1536 = 32586.25 samples per second. A frame rate of 0 falls back
// to 50 MHz, which keeps the ratio from becoming 0.
void rf5c164_audio_rate(bbuf* left, bbuf* right) {
  pcm_out[0] = left;
  pcm_out[1] = right;
  double fps = pcmout_record.frame_rate;
  double sclk_per_second = fps == 0 ? 50000000.0 : fps * (pal_timing ? 313 * 3184.0 : 262 * 3184.0);
  for (bbuf* b : pcm_out)
    if (b) bbuf_set_clock_ratio(b, sclk_per_second / RF5C164_SAMPLE_SCLK, pcmout_record.sample_rate);
}

// The buffers are emptied along with the record because pcm_last, now 0, must match the level they
// hold.
void rf5c164_clear() {
  std::memset(&rf5c164, 0, sizeof rf5c164);
  for (rf5c164_channel& ch : rf5c164.channels) ch.pan = 0xFF;
  for (bbuf* b : pcm_out)
    if (b) bbuf_clear(b);
}

void rf5c164_frame_rebase() { rf5c164.clock = 0; }

// Mixes count samples and enters only the changes of level as steps, measured against pcm_last,
// which carries over between calls. A negative count is treated as 0.
void rf5c164_render(int32_t count) {
  rf5c164_record& p = rf5c164;
  uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  // Without both buffers time still passes, but the channels do not advance.
  if (!pcm_out[0] || !pcm_out[1]) {
    p.clock += n * RF5C164_SAMPLE_SCLK;
    return;
  }
  // While disabled, the output drops to 0 once, at the start of the span, and the channels keep
  // their positions.
  if (!p.enable) {
    for (int side = 0; side < 2; ++side) {
      if (p.pcm_last[side]) bbuf_add_step_fast(pcm_out[side], -p.pcm_last[side], 0);
      p.pcm_last[side] = 0;
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      int32_t left = 0, right = 0;
      for (int j = 0; j < 8; ++j) {
        if (!(p.on_mask & (1u << j))) continue;
        rf5c164_channel& ch = p.channels[j];
        uint8_t v = p.wave_ram[(ch.addr >> 11) & 0xFFFF];
        // 0xFF is never played: it sends the channel to loop_addr, and the byte there sounds for
        // this sample with the address left on it. If that byte is a marker too, the channel adds
        // nothing and tries again at the next sample.
        if (v == LOOP_MARKER) {
          ch.addr = uint32_t(ch.loop_addr) << 11;
          v = p.wave_ram[ch.loop_addr];
          if (v == LOOP_MARKER) continue;
        } else {
          ch.addr += ch.step;
        }
        // Bit 7 set means positive: 0x85 is +5 and 0x05 is -5.
        int32_t s = (v & 0x80) ? (v & 0x7F) : -(v & 0x7F);
        // One channel reaches at most 15 * 255 * 127 >> 5 = 15180, so three loud ones can already
        // pass 16 bits; hence the clamp on the sums.
        left += ((ch.pan & 0x0F) * ch.env * s) >> 5;
        right += ((ch.pan >> 4) * ch.env * s) >> 5;
      }
      int32_t level[2] = {clamp16(left), clamp16(right)};
      for (int side = 0; side < 2; ++side) {
        if (level[side] == p.pcm_last[side]) continue;
        bbuf_add_step_fast(pcm_out[side], level[side] - p.pcm_last[side], k);
        p.pcm_last[side] = static_cast<int16_t>(level[side]);
      }
    }
  }
  // Both buffers end the span even when no step was entered, which keeps them level with the
  // clock.
  for (bbuf* b : pcm_out) bbuf_end_frame(b, n);
  p.clock += n * RF5C164_SAMPLE_SCLK;
}

// Index bit 12 selects the wave RAM window; below it, registers 0-6 act on the selected channel
// and 7-8 on the whole chip.
void rf5c164_store(uint8_t v, uint32_t i) {
  catch_up();
  rf5c164_record& p = rf5c164;
  if (i & 0x1000) {
    window()[i & 0xFFF] = v;
    return;
  }
  rf5c164_channel& ch = p.channels[p.selected & 7];
  switch (i) {
    case 0: ch.env = v; break;
    case 1: ch.pan = v; break;
    case 2: set_lo(ch.step, v); break;
    case 3: set_hi(ch.step, v); break;
    case 4: set_lo(ch.loop_addr, v); break;
    case 5: set_hi(ch.loop_addr, v); break;
    case 6:
      // The byte becomes the high byte of the wave address: 0x12 starts at 0x1200. A playing
      // channel keeps its position, while a stopped one moves at once.
      ch.start = uint32_t(v) << 19;
      if (!(p.on_mask & (1u << (p.selected & 7)))) ch.addr = ch.start;
      break;
    case 7:
      // Bit 6 decides what the low bits select: 0xC3 enables and picks channel 3, 0x83 enables and
      // picks bank 3.
      p.enable = v & 0x80;
      if (v & 0x40) p.selected = v & 7;
      else p.bank = v & 0xF;
      break;
    case 8:
      // The register has 1 for off, the reverse of on_mask. Switching off rewinds the channel, so
      // it later begins at its start address; channels left on are not disturbed.
      p.on_mask = static_cast<uint8_t>(~v);
      for (int j = 0; j < 8; ++j)
        if (v & (1u << j)) p.channels[j].addr = p.channels[j].start;
      break;
    default: break;
  }
}

uint8_t rf5c164_fetch(uint32_t i) {
  catch_up();
  rf5c164_record& p = rf5c164;
  if (i & 0x1000) return window()[i & 0xFFF];
  // Channel positions without the fraction, low byte at even indices: 0x13 is the high byte for
  // channel 1.
  if (i >= 0x10 && i <= 0x1F) {
    uint32_t a = p.channels[(i >> 1) & 7].addr >> 11;
    return static_cast<uint8_t>((i & 1) ? a >> 8 : a);
  }
  return 0xFF;
}

// The address register counts units of 4 bytes, or two words, so 1024 words advance it by 512.
// Both address registers are moved on first, and the copy runs from the offsets taken before. The
// source wraps in the 16 KB buffer and the destination inside the current 4 KB window, never into
// the next bank.
void rf5c164_dma_words(uint32_t count) {
  uint16_t& dma_addr = mcd_reg16(0x0A);
  uint32_t d = (dma_addr & 0x3FFu) * 4;
  dma_addr = static_cast<uint16_t>(dma_addr + (count >> 1));
  uint32_t s = lc8951.dac & 0x3FFE;
  lc8951.dac = static_cast<uint16_t>(lc8951.dac + 2 * count);
  uint8_t* bank = window();
  for (uint32_t k = 0; k < count; ++k) {
    bank[d] = lc8951.buffer_ram[s];
    bank[d + 1] = lc8951.buffer_ram[s + 1];
    s = (s + 2) & 0x3FFE;
    d = (d + 2) & 0xFFE;
  }
}

// Each channel is padded to 16 bytes. The clock is not part of the block, and loading leaves it
// alone.
size_t rf5c164_snapshot_write(uint8_t* dest) {
  const rf5c164_record& p = rf5c164;
  snapshot_writer w{dest};
  for (const rf5c164_channel& ch : p.channels) {
    w.put32(ch.addr);
    w.put32(ch.start);
    w.put16(ch.loop_addr);
    w.put16(ch.step);
    w.put8(ch.env);
    w.put8(ch.pan);
    w.put8(0);
    w.put8(0);
  }
  w.put16(static_cast<uint16_t>(p.pcm_last[0]));
  w.put16(static_cast<uint16_t>(p.pcm_last[1]));
  w.put8(p.bank & 0xF);
  w.put8(p.enable);
  w.put8(p.on_mask);
  w.put8(p.selected);
  w.bytes(p.wave_ram, sizeof p.wave_ram);
  return static_cast<size_t>(w.p - dest);
}

size_t rf5c164_snapshot_read(const uint8_t* src) {
  rf5c164_record& p = rf5c164;
  snapshot_reader r{src};
  for (rf5c164_channel& ch : p.channels) {
    ch.addr = r.get32();
    ch.start = r.get32();
    ch.loop_addr = static_cast<uint16_t>(r.get16());
    ch.step = static_cast<uint16_t>(r.get16());
    ch.env = static_cast<uint8_t>(r.get8());
    ch.pan = static_cast<uint8_t>(r.get8());
    r.get16();
    ch.reserved[0] = ch.reserved[1] = 0;
  }
  p.pcm_last[0] = static_cast<int16_t>(r.get16());
  p.pcm_last[1] = static_cast<int16_t>(r.get16());
  // Bank, enable and selected channel are cut to the values a register write can produce.
  p.bank = r.get8() & 0xF;
  p.enable = static_cast<uint8_t>(r.get8() & 0x80);
  p.on_mask = static_cast<uint8_t>(r.get8());
  p.selected = static_cast<uint8_t>(r.get8() & 7);
  r.bytes(p.wave_ram, sizeof p.wave_ram);
  // The reset before the load emptied the buffers: the levels the chip holds come back
  // as steps at the frame start, so the sound goes on from them rather than from 0.
  for (int side = 0; side < 2; ++side)
    if (pcm_out[side] && p.pcm_last[side]) bbuf_add_step_fast(pcm_out[side], p.pcm_last[side], 0);
  return static_cast<size_t>(r.p - src);
}
