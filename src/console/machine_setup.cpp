// Machine set-up and the one reset sequence every path shares: game load,
// retro_reset, the options' re-initialisation and the save-state reader.
#include <cstring>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "console/bus68k.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/raster.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

alignas(16) constinit uint8_t system_ram[0x10000] = {};
constinit uint32_t line_start_clock = 0;
constinit uint16_t vdp_beam_line = 0;
constinit uint16_t vdp_frame_lines = 262;

// The start phase generator: the same sequence on every host and C library,
// never seeded, each value in 0..32767.
constinit uint32_t machine_random_state = 1;

// Unsigned wrap-around keeps the step modulo 2^32. From the initial state 1 the state becomes
// 1103527590, and bits 16-30 of that give 16838.
uint32_t machine_random() {
  machine_random_state = machine_random_state * 1103515245u + 12345u;
  return (machine_random_state >> 16) & 0x7FFF;
}

void machine_setup() {
  console_build_maps();
  io_attach_devices();
  // console_reset_all scales its start phase by this count, so set-up has to run before the first
  // reset.
  vdp_frame_lines = pal_timing ? 313 : 262;
  if (model_is_md_family(machine_model)) {
    vdp_irq_level_hook = cpu68k_store_irq_level;
    vdp_irq_raise_hook = cpu68k_raise_irq_late;
  } else {
    vdp_irq_level_hook = z80_drive_irq;
    vdp_irq_raise_hook = z80_drive_irq;
  }
  raster_build_tables();
  synth_select_chips();
}

void console_reset_all() {
  std::memset(system_ram, 0, sizeof system_ram);
  std::memset(z80_ram, 0, sizeof z80_ram);

  // The draw picks a point between 0 and one whole frame. Each CPU clock is then rounded down to
  // its own step, 7 for the 68000 and 15 for the Z80, so phase 100 gives 98 and 90.
  uint32_t r = machine_random();
  uint32_t phase = static_cast<uint32_t>(r / 32767.0 * vdp_frame_lines * MCLK_PER_LINE);
  cpu68k_main.clock = phase - phase % 7;
  z80_unit.clock = phase - phase % 15;

  if (model_is_md_family(machine_model)) {
    if (machine_model == MODEL_MCD) mcd_restart(1);
    cart16_restart();
    z80_bus_restart();
    cpu68k_restart();
  } else {
    if (machine_model == MODEL_MARK_III || (model_is_sms(machine_model) && console_region == REGION_JAPAN_NTSC))
      std::memset(system_ram, 0xF0, sizeof system_ram);
    cart8_restart();
    cpu68k_main.wait_state |= 2;
  }

  z80_restart();
  z80_cpu& z = z80_unit;
  // These values go in after z80_restart so that the CPU reset cannot overwrite them.
  if (machine_model == MODEL_MD_SMS) {
    z.hl = 0xE001;
    z.sp = 0xDFFF;
    z.r = 4;
  } else if (model_is_sms(machine_model)) {
    z.sp = 0xDFFF;
  }
}

// Every call draws one value from machine_random through console_reset_all. That is why
// snapshot_read saves machine_random_state beforehand and puts it back when an image is refused.
void machine_restart() {
  console_reset_all();
  io_restart();
  raster_clear();
  vdp_restart();
  synth_restart();
  pcmout_flush();
}
