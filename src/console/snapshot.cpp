// The save-state image: a 16-byte header, then the machine's blocks back to
// back, every multi-byte value little-endian.
//
//   header "QUENDELSYS 1.7.5"
//   RAM     Mega Drive family: work RAM 64 KB (words), Z80 RAM 8 KB, bus state u8,
//           bank register u32; 8-bit machines: the first 8 KB of work RAM
//   I/O     16 registers
//   VDP     vdp_snapshot_write (66,885; 66,871 for version digits up to '4')
//   sound   synth_snapshot_write (3,572 YM2612 / 6,172 YM2413)
//   68000   90 bytes, Mega Drive family only
//   Z80     76 bytes
//   tail    Mega CD: "SCD!" + mcd_snapshot_write; other Mega Drive family
//           models: cart16_snapshot_write; 8-bit: four bank registers
#include <cstring>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "console/bus68k.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/snapshot_bytes.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

namespace {

constexpr size_t HEADER_SIZE = 16;
constexpr size_t MD_RAM_SIZE = 0x10000 + 0x2000 + 1 + 4;
constexpr size_t SMS_RAM_SIZE = 0x2000;
constexpr uint8_t MCD_TAG[4] = {'S', 'C', 'D', '!'};

// Work RAM holds host-order words; the image holds them little-endian.
void snapshot_put_words(snapshot_writer& w, const uint8_t* mem, size_t n) {
  for (size_t i = 0; i < n; i += 2) {
    uint16_t word;
    std::memcpy(&word, mem + i, 2);
    w.put16(word);
  }
}

void snapshot_get_words(snapshot_reader& r, uint8_t* mem, size_t n) {
  for (size_t i = 0; i < n; i += 2) {
    uint16_t word = static_cast<uint16_t>(r.get16());
    std::memcpy(mem + i, &word, 2);
  }
}

bool snapshot_header_ok(const uint8_t* src) {
  if (std::memcmp(src, SNAPSHOT_TAG, 11) != 0) return false;
  auto digit = [&](int at) { return static_cast<int8_t>(src[at]); };
  return digit(11) >= '1' && digit(13) >= '7' && digit(15) >= '1';
}

// Where the Mega CD tag must stand: every block before it has a fixed length.
size_t snapshot_mcd_tag_offset(uint8_t version_digit) {
  size_t vdp = static_cast<int8_t>(version_digit) <= '4' ? VDP_SNAPSHOT_SIZE_OLD : VDP_SNAPSHOT_SIZE;
  return HEADER_SIZE + MD_RAM_SIZE + 16 + vdp + SYNTH_SNAPSHOT_MD + CPU68K_SNAPSHOT_SIZE + Z80_SNAPSHOT_SIZE;
}

// A machine state to fall back on when a block deep in the image is refused.
alignas(8) uint8_t snapshot_rollback[SNAPSHOT_SIZE];

void snapshot_attach_psg() {
  if (model_is_md_family(machine_model)) {
    sn_attach(pcmout_record.buffers[0], pcmout_record.buffers[1], 1);
    sn_set_stereo_mix(0xFF, user_settings.psg_gain, 0, user_settings.psg_noise_boost);
  } else {
    sn_attach(pcmout_record.buffers[0], pcmout_record.buffers[1], machine_model != MODEL_SG1000);
    sn_set_stereo_mix(io_chip_regs[6], user_settings.psg_gain, 0, user_settings.psg_noise_boost);
  }
}

void snapshot_vdp_reachable() {
  static constexpr unsigned vdp_slots[4] = {0xC0, 0xC8, 0xD0, 0xD8};
  for (unsigned s : vdp_slots) {
    cpu68k_map_slot& slot = cpu68k_main.map[s];
    slot.on_read8 = bus68k_vdp_read8;
    slot.on_read16 = bus68k_vdp_read16;
    slot.on_write8 = bus68k_vdp_write8;
    slot.on_write16 = bus68k_vdp_write16;
    z80_window_map[s].on_read8 = z80win_vdp_read;
    z80_window_map[s].on_write8 = z80win_vdp_write;
  }
}

size_t snapshot_read_blocks(const uint8_t* src) {
  const bool md = model_is_md_family(machine_model);
  const uint8_t version_digit = src[15];

  machine_restart();
  snapshot_vdp_reachable();

  snapshot_reader r{src + HEADER_SIZE};
  if (md) {
    snapshot_get_words(r, system_ram, 0x10000);
    r.bytes(z80_ram, sizeof z80_ram);
    z80_bus_state = static_cast<uint8_t>(r.get8() & 3);
    z80_bank_reg = r.get32() & 0xFF8000;
    if (z80_bus_state == Z80_BUS_GRANTED) z80_area_open();
    else z80_area_close();
  } else {
    r.bytes(system_ram, SMS_RAM_SIZE);
  }

  r.bytes(io_chip_regs, sizeof io_chip_regs);
  if (md)
    io_chip_regs[0] = static_cast<uint8_t>(console_region | (user_settings.boot_rom_mode & 1) |
                                           (machine_model == MODEL_MCD ? 0 : 0x20));
  else io_chip_regs[0] = static_cast<uint8_t>((console_region >> 1) | 0x80);

  r.p += vdp_snapshot_read(r.p, version_digit);
  r.p += synth_snapshot_read(r.p);
  snapshot_attach_psg();

  if (md) r.p += cpu68k_snapshot_read(r.p, vdp_frame_lines * MCLK_PER_LINE, machine_model == MODEL_MCD);

  r.p += z80_snapshot_read(r.p);
  z80_unit.irq_ack = z80_irq_ack_default;
  uint32_t frame_length = vdp_frame_lines * MCLK_PER_LINE;
  if (z80_unit.clock >= frame_length) z80_unit.clock = 0;

  if (machine_model == MODEL_MCD) {
    r.p += sizeof MCD_TAG;
    size_t n = mcd_snapshot_read(r.p);
    if (n == 0) return 0;
    r.p += n;
  } else if (md) {
    size_t n = cart16_snapshot_read(r.p);
    if (n == 0) return 0;
    r.p += n;
  } else {
    if (cart8_current.bank_regs_ptr) {
      r.bytes(cart8_current.bank_regs_ptr, 4);
    } else {
      r.p += 4;
    }
    cart8_slot_select(static_cast<uint8_t>(~io_chip_regs[14]));
  }
  return static_cast<size_t>(r.p - src);
}

}  // namespace

size_t snapshot_write(uint8_t* dest) {
  const bool md = model_is_md_family(machine_model);
  snapshot_writer w{dest};
  w.bytes(reinterpret_cast<const uint8_t*>(SNAPSHOT_TAG), HEADER_SIZE);
  if (md) {
    snapshot_put_words(w, system_ram, 0x10000);
    w.bytes(z80_ram, sizeof z80_ram);
    w.put8(z80_bus_state);
    w.put32(z80_bank_reg);
  } else {
    w.bytes(system_ram, SMS_RAM_SIZE);
  }
  w.bytes(io_chip_regs, sizeof io_chip_regs);
  w.p += vdp_snapshot_write(w.p);
  w.p += synth_snapshot_write(w.p);
  if (md) w.p += cpu68k_snapshot_write(w.p);
  w.p += z80_snapshot_write(w.p);
  if (machine_model == MODEL_MCD) {
    w.bytes(MCD_TAG, sizeof MCD_TAG);
    w.p += mcd_snapshot_write(w.p);
  } else if (md) {
    w.p += cart16_snapshot_write(w.p);
  } else if (cart8_current.bank_regs_ptr) {
    w.bytes(cart8_current.bank_regs_ptr, 4);
  } else {
    for (int i = 0; i < 4; ++i) w.put8(0);
  }
  return static_cast<size_t>(w.p - dest);
}

int snapshot_read(const uint8_t* src) {
  if (!snapshot_header_ok(src)) return 0;
  if (machine_model == MODEL_MCD && std::memcmp(src + snapshot_mcd_tag_offset(src[15]), MCD_TAG, 4) != 0) return 0;

  // A block refused after the reset must not leave a half-loaded machine,
  // nor move the start-phase sequence on.
  snapshot_write(snapshot_rollback);
  const uint32_t random_state = machine_random_state;
  size_t n = snapshot_read_blocks(src);
  if (n == 0) {
    snapshot_read_blocks(snapshot_rollback);
    machine_random_state = random_state;
    return 0;
  }
  return static_cast<int>(n);
}
