/*
 * Builds the tables that route each 64 KB slot of the 68000's address space, and the Z80's window
 * onto it, to handlers or to host memory. console_build_maps is the entry: it sets up the Z80,
 * then fills either the 16-bit maps or the 8-bit port hooks, as machine_model decides. Order
 * matters, because later steps overwrite slots that earlier ones filled with defaults. The
 * open-bus handlers depend on each slot's host_mem, since they fetch the word at pc through it.
 */
#include "console/bus68k.h"

#include <cstring>

#include "audio/sound.h"
#include "cartridge/cart16.h"
#include "cartridge/cart8.h"
#include "console/machine.h"
#include "console/settings.h"
#include "console/z80_bus.h"
#include "console/z80_ports.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "megacd/megacd.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

constinit uint8_t pico_page = 0;
constinit uint8_t startup_lock[4]{};

namespace {

inline void halt_68000() {
  if (user_settings.never_lockup) return;
  cpu68k_main.wait_state |= 2;
  // Moving the clock to the slice's end leaves no time in the current run, so the wait bit takes
  // effect at once.
  cpu68k_main.clock = cpu68k_main.slice_end;
}

}  // namespace

uint32_t bus68k_openbus_read8(uint32_t address) {
  const uint32_t pc = cpu68k_main.pc;
  const uint8_t* mem = cpu68k_main.map[(pc >> 16) & 0xFF].host_mem;
  // Words sit in host order with the low byte first, hence the ^ 1. With pc 0x200, an even address
  // picks byte 0x201, the high half, and an odd one picks 0x200, the low half.
  return mem[((pc | (address & 1)) ^ 1) & 0xFFFF];
}

uint32_t bus68k_openbus_read16(uint32_t) { return bus68k_pc_word(); }

uint32_t bus68k_halting_read8(uint32_t address) {
  halt_68000();
  return bus68k_openbus_read8(address);
}

uint32_t bus68k_halting_read16(uint32_t address) {
  halt_68000();
  return bus68k_openbus_read16(address);
}

void bus68k_halting_write(uint32_t, uint32_t) { halt_68000(); }

uint32_t bus_read_ff(uint32_t) { return 0xFF; }

void empty_handler(uint32_t, uint32_t) {}

// --- Pico I/O block (slot 0x80 on the Pico) --------------------------------

uint32_t pico_io_read8(uint32_t address) {
  const uint32_t low = address & 0xFF;
  // The cast to unsigned keeps the high-byte reads below within 8 bits: an axis of -1 gives 0xFF,
  // not a sign-extended value.
  const uint16_t pen_x = uint16_t(controller_inputs.axes[0][0]);
  const uint16_t pen_y = uint16_t(controller_inputs.axes[0][1]);
  switch (low) {
    case 0x01: return console_region >> 1;
    // Inverted, so a set button bit reads as 0.
    case 0x03: return ~controller_inputs.buttons[0] & 0xFF;
    case 0x05: return pen_x >> 8;
    case 0x07: return pen_x & 0xFF;
    case 0x09: return pen_y >> 8;
    case 0x0B: return pen_y & 0xFF;
    // One bit is set per page turned: page 0 gives 0, page 3 gives 0x07, page 7 gives 0x7F.
    case 0x0D: return (1u << (pico_page & 7)) - 1;
    case 0x10:
    case 0x11: return 0xFF;
    case 0x12: return 0x80;
    default: return bus68k_openbus_read8(address);
  }
}

uint32_t pico_io_read16(uint32_t address) {
  // Each half is decoded on its own, so a word at 0x04 has open bus above and the pen's high x
  // byte below.
  return ((pico_io_read8(address) & 0xFF) << 8) | (pico_io_read8(address | 1) & 0xFF);
}

// --- Start-up lock and boot-ROM switch --------------------------------------

namespace {

void map_set(uint32_t slot, uint32_t (*r8)(uint32_t), uint32_t (*r16)(uint32_t), void (*w8)(uint32_t, uint32_t),
             void (*w16)(uint32_t, uint32_t), z80win_read_fn zr, z80win_write_fn zw) {
  // host_mem is left alone; callers set it separately.
  cpu68k_map_slot& s = cpu68k_main.map[slot];
  s.on_read8 = r8;
  s.on_read16 = r16;
  s.on_write8 = w8;
  s.on_write16 = w16;
  z80_window_map[slot] = {zr, zw};
}

constexpr uint32_t VDP_SLOTS[4] = {0xC0, 0xC8, 0xD0, 0xD8};

void map_halting(uint32_t slot) {
  map_set(slot, bus68k_halting_read8, bus68k_halting_read16, bus68k_halting_write, bus68k_halting_write,
          z80win_halting_read, z80win_halting_write);
}

}  // namespace

void bus68k_map_vdp_ports() {
  for (uint32_t slot : VDP_SLOTS)
    map_set(slot, bus68k_vdp_read8, bus68k_vdp_read16, bus68k_vdp_write8, bus68k_vdp_write16, z80win_vdp_read,
            z80win_vdp_write);
}

void startup_lock_write(uint32_t word, uint32_t index) {
  index &= 3;
  startup_lock[index] = uint8_t(word >> 8);
  // A word at index 3 has no room for its low byte, which is dropped. Writing 0x5345 at 0 and then
  // 0x4741 at 2 spells the key.
  if (index + 1 < 4) startup_lock[index + 1] = uint8_t(word);
  if (std::memcmp(startup_lock, "SEGA", 4) == 0) {
    bus68k_map_vdp_ports();
  } else {
    // Any write that leaves the four bytes different closes the ports again, even after they were
    // open.
    for (uint32_t slot : VDP_SLOTS) map_halting(slot);
  }
}

// No boot ROM image is ever held, so the switch has nothing to map and the
// status reads as "cartridge".
void bootrom_switch_write(uint32_t) {}

uint8_t bootrom_status_read() { return 0xFF; }

// --- Building the maps -------------------------------------------------------

namespace {

void build_md_family() {
  // The reset keeps D0-D7 and A0-A6: a new machine starts with them cleared, as the
  // Z80's set-up clears its own, not with what an earlier game left.
  cpu68k_main = cpu68k_state{};
  // Must follow the wholesale reset above, which would clear it.
  cpu68k_main.fault_enabled = user_settings.addr_errors_on;
  std::memset(z80_window_map, 0, sizeof z80_window_map);

  // Until the cartridge set-up fills them, the cartridge slots show storage
  // and answer as an empty bus, so no slot is left without memory.
  for (uint32_t slot = 0x00; slot < 0x80; ++slot) {
    cpu68k_main.map[slot].host_mem = cart16.rom_image + (slot << 16);
    map_set(slot, bus68k_openbus_read8, bus68k_openbus_read16, empty_handler, empty_handler, bus_read_ff,
            empty_handler);
  }
  for (uint32_t slot = 0x80; slot < 0xE0; ++slot) {
    // These slots hold no memory of their own, but open-bus reads still need a valid pointer if pc
    // lands here.
    cpu68k_main.map[slot].host_mem = system_ram;
    map_halting(slot);
  }
  // Replaces four of the halting slots just made, so it has to come after the loop.
  bus68k_map_vdp_ports();
  for (uint32_t slot = 0xE0; slot < 0x100; ++slot) {
    cpu68k_main.map[slot].host_mem = system_ram;
    // Null handlers mean direct access to host_mem. Through the Z80's window, reads give 0xFF
    // while writes still land in RAM. All 32 slots share the same 64 KB.
    map_set(slot, nullptr, nullptr, nullptr, nullptr, bus_read_ff, nullptr);
  }

  if (machine_model == MODEL_PICO) {
    map_set(0x80, pico_io_read8, pico_io_read16, empty_handler, empty_handler, z80win_halting_read,
            z80win_halting_write);
    // Only the 68000's handlers change here; the window entry stays halting from the loop above.
    cpu68k_map_slot& io = cpu68k_main.map[0xA1];
    io.on_read8 = bus68k_openbus_read8;
    io.on_read16 = bus68k_openbus_read16;
    io.on_write8 = empty_handler;
    io.on_write16 = empty_handler;
    pico_page = 0;
    cart16_setup();
    return;
  }

  map_set(0xA1, bus68k_io_read8, bus68k_io_read16, bus68k_io_write8, bus68k_io_write16, z80win_io_read,
          z80win_io_write);
  // Eight 1 KB pages repeat across the 64 entries, so page 9 is again z80_ram + 0x400.
  for (uint32_t i = 0; i < 64; ++i) z80_fetch_pages[i] = z80_ram + (i & 7) * 0x400;
  z80_load_byte = z80md_mem_read;
  z80_store_byte = z80md_mem_write;
  z80_read_plain = z80md_read_plain;
  z80_port_out = empty_handler;
  z80_port_in = z80ports_openbus_in;
  if (machine_model == MODEL_MCD) {
    mcd_power_on();
  } else {
    cart16_setup();
  }
}

void install_8bit_ports() {
  switch (machine_model) {
    case MODEL_SG1000:
    case MODEL_SG1000_II:
      z80_port_out = z80ports_sg_out;
      z80_port_in = z80ports_sg_in;
      break;
    case MODEL_MARK_III:
      z80_port_out = z80ports_mark3_out;
      z80_port_in = z80ports_mark3_in;
      break;
    case MODEL_GG:
    case MODEL_GG_SMS:
      z80_port_out = z80ports_gg_out;
      z80_port_in = z80ports_gg_in;
      break;
    case MODEL_MD_SMS:
      z80_port_out = z80ports_pbc_out;
      z80_port_in = z80ports_pbc_in;
      break;
    default:
      z80_port_out = z80ports_sms_out;
      z80_port_in = z80ports_sms_in;
      break;
  }
}

}  // namespace

void console_build_maps() {
  z80_setup();
  if (model_is_md_family(machine_model)) {
    build_md_family();
    return;
  }
  // An 8-bit game's image overwrites the storage an earlier cartridge's SVP and
  // board lived in.
  cart16_detach();
  cart8_setup();
  if (model_is_gg(machine_model)) cart8_setup();
  install_8bit_ports();
}
