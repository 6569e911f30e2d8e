// The Mega CD block of the save state: gate array, line and timer state, the chips'
// sub-blocks, PRG-RAM, word RAM in its current layout, both CPUs' poll records, the
// H-INT vector word and the sub CPU's registers; the cartridge block when a cartridge
// boots. The reader rebuilds the mappings that follow the restored memory mode.
#include <cstring>
#include <iterator>

#include "cartridge/cart16.h"
#include "console/machine.h"
#include "console/snapshot_bytes.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_instance.h"
#include "cpu68k/cpu68k_sub_traits.h"
#include "megacd/gate_array.h"
#include "megacd/megacd.h"
#include "megacd/sub68k.h"
#include "megacd/word_ram.h"

namespace {

constexpr uint32_t REG_MEMORY_MODE = 0x03;
constexpr uint32_t MODE_1M = 0x04;
constexpr uint32_t HINT_VECTOR_AT = 0x72;  // in the BIOS, through main slot b
// The CDC sub-block's two spare words (bytes 24-31) carry nothing the CDC needs; they
// hold the CD audio's read position and the stopwatch's origin, so that a loaded state
// plays and counts on from the same sample. A state without them (zeros there, or
// whatever another writer left in the second word) loads as the block alone gives it:
// the position is stored plus one, so 0 means none and the drive's LBA places the
// audio; an origin outside the range a frame end leaves reads as 0.
constexpr size_t CDC_SPARE_AUDIO = 24;
constexpr size_t CDC_SPARE_STOPWATCH = 28;
static_assert(CDDRV_NO_AUDIO_POSITION + 1 == 0);

// Between frames the origin lies at most one count before the frame start.
uint32_t stopwatch_base_in_range(uint32_t base) {
  const int32_t b = static_cast<int32_t>(base);
  return b <= 0 && b > -static_cast<int32_t>(MCD_STOPWATCH_SCLK) ? base : 0;
}

void put_words(snapshot_writer& w, const uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) w.put16(words[i]);
}
void get_words(snapshot_reader& r, uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(r.get16());
}

void put_poll(snapshot_writer& w, const cpu68k_state& c) {
  w.put32(c.spin_pc);
  w.put32(c.spin_until);
  w.put32(c.spin_regs);
}
void get_poll(snapshot_reader& r, cpu68k_state& c) {
  c.spin_pc = r.get32();
  c.spin_until = r.get32();
  c.spin_regs = r.get32();
}

uint16_t* hint_vector() {
  uint8_t* mem = cpu68k_main.map[mcd_unit.mcd_boot_slot].host_mem;
  return mem ? reinterpret_cast<uint16_t*>(mem + HINT_VECTOR_AT) : nullptr;
}

constexpr size_t WORD_RAM_WORDS = sizeof mcd_record::mcd_word_ram / 2;
constexpr size_t BANK_WORDS = WORD_RAM_WORDS / 2;

}  // namespace

size_t mcd_snapshot_write(uint8_t* dest) {
  const mcd_record& u = mcd_unit;
  snapshot_writer w{dest};
  put_words(w, u.mcd_gate_regs, std::size(u.mcd_gate_regs));
  w.put32(u.mcd_line_base);
  w.put32(u.mcd_timer_left);
  w.put8(u.mcd_irq_pending_bits);
  w.put8(u.mcd_dmna_pending);
  w.p += stamp_snapshot_write(w.p);
  uint8_t* cdc = w.p;
  w.p += lc8951_snapshot_write(w.p);
  snapshot_writer{cdc + CDC_SPARE_AUDIO}.put32(cddrv_audio_position() + 1);  // none (all ones) gives 0
  snapshot_writer{cdc + CDC_SPARE_STOPWATCH}.put32(u.mcd_stopwatch_base);
  w.p += cddrv_snapshot_write(w.p);
  w.p += rf5c164_snapshot_write(w.p);
  put_words(w, u.mcd_prg_ram, std::size(u.mcd_prg_ram));
  if (mcd_reg8(REG_MEMORY_MODE) & MODE_1M) {
    put_words(w, u.mcd_word_ram_banks[0], BANK_WORDS);
    put_words(w, u.mcd_word_ram_banks[1], BANK_WORDS);
  } else {
    put_words(w, u.mcd_word_ram, WORD_RAM_WORDS);
  }
  put_poll(w, cpu68k_main);
  put_poll(w, cpu68k_sub);
  const uint16_t* hint = hint_vector();
  w.put16(hint ? *hint : 0);
  w.put32(cpu68k_sub.clock);
  w.put32(cpu68k_sub.irq_level);
  w.put32(cpu68k_sub.wait_state);
  cpu68k_registers_snapshot_write<cpu68k_sub_traits>(w);
  if (u.mcd_boot_slot) w.p += cart16_snapshot_write(w.p);
  return static_cast<size_t>(w.p - dest);
}

size_t mcd_snapshot_read(const uint8_t* src) {
  mcd_record& u = mcd_unit;
  snapshot_reader r{src};
  get_words(r, u.mcd_gate_regs, std::size(u.mcd_gate_regs));
  u.mcd_line_base = r.get32();
  u.mcd_timer_left = r.get32();
  u.mcd_irq_pending_bits = static_cast<uint8_t>(r.get8() & 0x7E);
  u.mcd_dmna_pending = static_cast<uint8_t>(r.get8() & 1);
  r.p += stamp_snapshot_read(r.p);
  const uint32_t audio_position = snapshot_reader{r.p + CDC_SPARE_AUDIO}.get32() - 1;
  u.mcd_stopwatch_base = stopwatch_base_in_range(snapshot_reader{r.p + CDC_SPARE_STOPWATCH}.get32());
  r.p += lc8951_snapshot_read(r.p);
  lc8951.reserved = 0;
  r.p += cddrv_snapshot_read(r.p);
  cddrv_audio_seek(audio_position);
  r.p += rf5c164_snapshot_read(r.p);

  get_words(r, u.mcd_prg_ram, std::size(u.mcd_prg_ram));
  const uint8_t mode = mcd_reg8(REG_MEMORY_MODE);
  mcd_prg_window(mode >> 6);
  // The saved bytes go straight into the storage of the saved layout, unconverted.
  if (mode & MODE_1M) {
    get_words(r, u.mcd_word_ram_banks[0], BANK_WORDS);
    get_words(r, u.mcd_word_ram_banks[1], BANK_WORDS);
    wram_map_1m(mode & 1);
  } else {
    wram_set_layout(0);
    get_words(r, u.mcd_word_ram, WORD_RAM_WORDS);
  }

  get_poll(r, cpu68k_main);
  get_poll(r, cpu68k_sub);
  const uint16_t hint = static_cast<uint16_t>(r.get16());
  if (uint16_t* at = hint_vector()) *at = hint;
  // As the shell bounds the other CPUs' clocks: past two frames of sclk reads as 0.
  const uint32_t clock = r.get32();
  cpu68k_sub.clock = clock < 2u * vdp_frame_lines * MCD_LINE_SCLK ? clock : 0;
  cpu68k_sub.irq_level = r.get32() & 0x700;
  cpu68k_sub.wait_state = r.get32();
  cpu68k_registers_snapshot_read<cpu68k_sub_traits>(r);
  if (u.mcd_boot_slot) {
    const size_t n = cart16_snapshot_read(r.p);
    if (n == 0) return 0;
    r.p += n;
  }
  return static_cast<size_t>(r.p - src);
}
