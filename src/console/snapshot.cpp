// The save-state image: a 16-byte header, then the machine's blocks back to
// back, every multi-byte value little-endian.
//
//   header "QUENDELSYS 1.7.5"
//   RAM     Mega Drive family: work RAM 64 KB (words), then z80_bus_snapshot_write
//           (Z80 RAM 8 KB, bus state u8, bank register u32); 8-bit machines:
//           the first 8 KB of work RAM
//   I/O     io_snapshot_write (16 registers)
//   VDP     vdp_snapshot_write (66,885; 66,871 for version digits up to '4')
//   sound   synth_snapshot_write (3,572 YM2612 / 6,172 YM2413)
//   68000   cpu68k_snapshot_write (90), Mega Drive family only
//   Z80     z80_snapshot_write (76)
//   tail    Mega CD: "SCD!" + mcd_snapshot_write; other Mega Drive family
//           models: cart16_snapshot_write; 8-bit: cart8_snapshot_write (4)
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
constexpr size_t WORK_RAM_SIZE = 0x10000;
constexpr size_t SMS_RAM_SIZE = 0x2000;
constexpr uint8_t MCD_TAG[4] = {'S', 'C', 'D', '!'};

// Every machine path's image from the blocks' named sizes: the blocks that
// come before the machine's last one, and the most that last one can write.
// Whatever the cartridge carries (board, EEPROM, lock-on, SVP) or whether a
// cartridge boots the Mega CD, the image stays inside the host's buffer.
constexpr size_t MD_BEFORE_CART = HEADER_SIZE + WORK_RAM_SIZE + Z80_BUS_SNAPSHOT_SIZE + IO_SNAPSHOT_SIZE +
                                  VDP_SNAPSHOT_SIZE + SYNTH_SNAPSHOT_MD + CPU68K_SNAPSHOT_SIZE + Z80_SNAPSHOT_SIZE;
constexpr size_t MCD_BEFORE_CART = MD_BEFORE_CART + sizeof MCD_TAG + MCD_SNAPSHOT_SIZE;
constexpr size_t SMS_BEFORE_BANKS =
    HEADER_SIZE + SMS_RAM_SIZE + IO_SNAPSHOT_SIZE + VDP_SNAPSHOT_SIZE + SYNTH_SNAPSHOT_SMS + Z80_SNAPSHOT_SIZE;

static_assert(MD_BEFORE_CART + CART16_SNAPSHOT_MAX <= SNAPSHOT_SIZE, "Mega Drive and Pico, with the SVP");
// The Mega CD's most holds a cartridge block without the SVP's areas: the
// cartridge set-up fits no SVP on the Mega CD.
static_assert(MD_BEFORE_CART + sizeof MCD_TAG + MCD_SNAPSHOT_MAX <= SNAPSHOT_SIZE, "Mega CD, a cartridge booting it");
static_assert(SMS_BEFORE_BANKS + CART8_SNAPSHOT_SIZE <= SNAPSHOT_SIZE, "8-bit machines");
// The reader consumes what the writer wrote, or less with the older VDP layout.
static_assert(VDP_SNAPSHOT_SIZE_OLD <= VDP_SNAPSHOT_SIZE);
// The sums are the format's image sizes, which the state tests see the writers
// give: the named sizes are the writers' own.
static_assert(MD_BEFORE_CART + CART16_SNAPSHOT_SIZE == 144456 && MD_BEFORE_CART + CART16_SNAPSHOT_MAX == 278856);
static_assert(MCD_BEFORE_CART == 1015956 && MCD_BEFORE_CART + CART16_SNAPSHOT_SIZE == 1016024);
static_assert(SMS_BEFORE_BANKS + CART8_SNAPSHOT_SIZE == 81361);

// Work RAM holds host-order words; the image holds them little-endian.
size_t work_ram_snapshot_write(uint8_t* dest) {
  snapshot_writer w{dest};
  for (size_t i = 0; i < WORK_RAM_SIZE; i += 2) {
    uint16_t word;
    std::memcpy(&word, system_ram + i, 2);
    w.put16(word);
  }
  return WORK_RAM_SIZE;
}

size_t work_ram_snapshot_read(const uint8_t* src) {
  snapshot_reader r{src};
  for (size_t i = 0; i < WORK_RAM_SIZE; i += 2) {
    uint16_t word = static_cast<uint16_t>(r.get16());
    std::memcpy(system_ram + i, &word, 2);
  }
  return WORK_RAM_SIZE;
}

bool snapshot_header_ok(const uint8_t* src) {
  if (std::memcmp(src, SNAPSHOT_TAG, 11) != 0) return false;
  auto digit = [&](int at) { return static_cast<int8_t>(src[at]); };
  return digit(11) >= '1' && digit(13) >= '7' && digit(15) >= '1';
}

// Where the Mega CD tag must stand: every block before it has a fixed length.
size_t snapshot_mcd_tag_offset(uint8_t version_digit) {
  const bool older = static_cast<int8_t>(version_digit) <= '4';
  return MD_BEFORE_CART - (older ? VDP_SNAPSHOT_SIZE - VDP_SNAPSHOT_SIZE_OLD : 0);
}

// A machine state to fall back on when a block deep in the image is refused.
alignas(8) uint8_t snapshot_rollback[SNAPSHOT_SIZE];

void snapshot_attach_psg() {
  if (model_is_md_family(machine_model)) {
    sn_attach(pcmout_record.main_left, pcmout_record.main_right, 1);
    sn_set_stereo_mix(0xFF, user_settings.psg_gain, 0, user_settings.psg_noise_boost);
  } else {
    sn_attach(pcmout_record.main_left, pcmout_record.main_right, machine_model != MODEL_SG1000);
    sn_set_stereo_mix(io_chip_regs[6], user_settings.psg_gain, 0, user_settings.psg_noise_boost);
  }
}

size_t snapshot_read_blocks(const uint8_t* src) {
  const bool md = model_is_md_family(machine_model);
  // A start phase near the frame's end plus the 68000 reset's cost puts a
  // clock past one frame, never past two; anything later reads as 0.
  const uint32_t clock_limit = 2 * vdp_frame_lines * MCLK_PER_LINE;
  const uint8_t* p = src + HEADER_SIZE;

  machine_restart();
  bus68k_map_vdp_ports();  // a restored machine always reaches its VDP
  if (md) {
    p += work_ram_snapshot_read(p);
    p += z80_bus_snapshot_read(p);
  } else {
    std::memcpy(system_ram, p, SMS_RAM_SIZE);
    p += SMS_RAM_SIZE;
  }
  p += io_snapshot_read(p);
  p += vdp_snapshot_read(p, src[15]);
  p += synth_snapshot_read(p);
  snapshot_attach_psg();
  if (md) p += cpu68k_snapshot_read(p, clock_limit, machine_model == MODEL_MCD);
  p += z80_snapshot_read(p);
  if (z80_unit.clock >= clock_limit) z80_unit.clock = 0;

  if (machine_model == MODEL_MCD) {
    p += sizeof MCD_TAG;
    const size_t n = mcd_snapshot_read(p);
    if (n == 0) return 0;
    p += n;
  } else if (md) {
    const size_t n = cart16_snapshot_read(p);
    if (n == 0) return 0;
    p += n;
  } else {
    p += cart8_snapshot_read(p);
  }
  return static_cast<size_t>(p - src);
}

}  // namespace

size_t snapshot_write(uint8_t* dest) {
  const bool md = model_is_md_family(machine_model);
  uint8_t* p = dest;
  std::memcpy(p, SNAPSHOT_TAG, HEADER_SIZE);
  p += HEADER_SIZE;
  if (md) {
    p += work_ram_snapshot_write(p);
    p += z80_bus_snapshot_write(p);
  } else {
    std::memcpy(p, system_ram, SMS_RAM_SIZE);
    p += SMS_RAM_SIZE;
  }
  p += io_snapshot_write(p);
  p += vdp_snapshot_write(p);
  p += synth_snapshot_write(p);
  if (md) p += cpu68k_snapshot_write(p);
  p += z80_snapshot_write(p);
  if (machine_model == MODEL_MCD) {
    std::memcpy(p, MCD_TAG, sizeof MCD_TAG);
    p += sizeof MCD_TAG;
    p += mcd_snapshot_write(p);
  } else if (md) {
    p += cart16_snapshot_write(p);
  } else {
    p += cart8_snapshot_write(p);
  }
  return static_cast<size_t>(p - dest);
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
