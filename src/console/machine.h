#pragma once
// Machine-wide values every subsystem branches on, and the machine's verbs:
// set-up, the reset sequence, the three frame loops and the save-state image.
#include <cstddef>
#include <cstdint>

// machine_model values
inline constexpr uint8_t MODEL_NONE = 0x00;  // no game loaded yet
inline constexpr uint8_t MODEL_SG1000 = 0x10;
inline constexpr uint8_t MODEL_SG1000_II = 0x11;
inline constexpr uint8_t MODEL_MARK_III = 0x12;
inline constexpr uint8_t MODEL_SMS = 0x20;
inline constexpr uint8_t MODEL_SMS_II = 0x21;
inline constexpr uint8_t MODEL_GG = 0x40;
inline constexpr uint8_t MODEL_GG_SMS = 0x41;  // Game Gear in Master System mode
inline constexpr uint8_t MODEL_MD = 0x80;
inline constexpr uint8_t MODEL_MD_SMS = 0x81;  // Mega Drive running a Master System cartridge
inline constexpr uint8_t MODEL_PICO = 0x82;
inline constexpr uint8_t MODEL_MCD = 0x84;

// Machine families, from the model value's bits.
// Mega Drive, Pico, Mega CD: the 68000 machines.
constexpr bool model_is_md_family(uint8_t m) { return (m & 0x81) == 0x80; }
// Those and the Mega Drive running a Master System cartridge: the Mega Drive VDP.
constexpr bool model_has_md_vdp(uint8_t m) { return (m & 0x80) != 0; }
// Master System, Master System II.
constexpr bool model_is_sms(uint8_t m) { return (m & 0x20) != 0; }
// Game Gear, in its own mode or in Master System mode.
constexpr bool model_is_gg(uint8_t m) { return (m & 0x40) != 0; }
// SG-1000, SG-1000 II, Mark III.
constexpr bool model_is_sg_or_mark3(uint8_t m) { return (m & 0xF0) == 0x10; }
// Everything from the Mark III on: the VDP has Mode 4 (the SG-1000s have only the TMS9918 modes).
constexpr bool model_has_mode4(uint8_t m) { return m > MODEL_SG1000_II; }
// The later Mode 4 VDPs (Master System II, Game Gear, Mega Drive): 224- and
// 240-line modes, no first-VDP quirks.
constexpr bool model_has_sms2_vdp(uint8_t m) { return m > MODEL_SMS; }

// console_region values: bit 7 overseas, bit 6 PAL.
inline constexpr uint8_t REGION_JAPAN_NTSC = 0x00;
inline constexpr uint8_t REGION_JAPAN_PAL = 0x40;
inline constexpr uint8_t REGION_USA = 0x80;
inline constexpr uint8_t REGION_EUROPE = 0xC0;

inline constexpr uint32_t MCLK_NTSC = 53693175;
inline constexpr uint32_t MCLK_PAL = 53203424;
inline constexpr uint32_t MCLK_PER_LINE = 3420;

extern uint8_t machine_model;    // 0 until a game is loaded
extern uint8_t detected_model;   // before Mega CD promotion and the user's choice
extern uint8_t console_region;   // 0x80 before the first game
extern uint8_t detected_region;  // before the user's choice
extern uint8_t pal_timing;       // 1: 50 Hz, 313 lines; 0: 60 Hz, 262 lines
extern uint32_t mclk_hz;

// 68000 work RAM (host-order words) on the Mega Drive family; the 8-bit machines' work RAM.
extern uint8_t system_ram[0x10000];

// Frame-loop values shared with the VDP.
extern uint32_t line_start_clock;  // mclk at the start of the line being run
extern uint16_t vdp_beam_line;     // line being run; frame_lines - 1 for the first line of a frame
extern uint16_t vdp_frame_lines;   // 262 or 313

// Wires the machine machine_model names (maps, ports, lines per frame, IRQ hooks, renderer, FM
// chip).
void machine_setup();
// The reset sequence shared by load, retro_reset, option re-initialisation and the state reader.
void machine_restart();
// First step of machine_restart: RAMs, CPU start phases, CPU and cartridge resets.
void console_reset_all();

// Source of the CPUs' start phases: the same sequence on every host, never
// seeded, each value 0 to 32767.
extern uint32_t machine_random_state;
uint32_t machine_random();

void frame_run_md();   // Mega Drive and Pico
void frame_run_mcd();  // Mega CD
void frame_run_sms();  // every other model, including 0x81

inline constexpr size_t SNAPSHOT_SIZE = 0xFD000;            // 1,036,288 bytes for every machine
inline constexpr char SNAPSHOT_TAG[] = "QUENDELSYS 1.7.5";  // 16 bytes in the image, no terminator

// Writes the save-state image at dest (SNAPSHOT_SIZE bytes available); returns bytes used.
size_t snapshot_write(uint8_t* dest);
// Reads a save-state image of SNAPSHOT_SIZE bytes; 0 on failure (header refused: nothing changed).
int snapshot_read(const uint8_t* src);
