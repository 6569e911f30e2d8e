// Programs of ours read the controller ports while the headless host plays
// scripted input into them; the tests read what they stored from the host's
// save state. The 68000 probe and the 8-bit probe play a per-frame port
// script that each test puts into its copy of the image; the Mega Drive's Z80
// reads port A through its bank window.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libretro/host_process.h"

namespace {

namespace ht = host_test;
using bytes = std::vector<uint8_t>;

constexpr int FRAMES = 12;

bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of one of our programs, at least size bytes, with the port script
// (and a Z80 program) put in.
bytes image_of(const char* program, size_t size, const bytes& script, size_t script_at, const bytes& z80 = {}) {
  bytes image = read_all(std::string(QUENDEL_BINARY_DIR) + "/tests/input/" + program + ".bin");
  EXPECT_FALSE(image.empty()) << program;
  if (image.size() < size) image.resize(size, 0);
  std::copy(script.begin(), script.end(), image.begin() + script_at);
  std::copy(z80.begin(), z80.end(), image.begin() + 0x2000);
  return image;
}

// Runs the image FRAMES frames in the headless host with the input script and
// host arguments given; the save state afterwards.
bytes run(const bytes& image, const char* extension, const std::string& input, std::vector<std::string> args = {}) {
  ht::temp_dir dir;
  const std::string game = dir.write(std::string("probe.") + extension, image);
  std::ofstream(dir.file("input")) << input;
  args.insert(args.end(), {"--no-log", "--frames", std::to_string(FRAMES), "--input-file", dir.file("input"),
                           "--save-state", dir.file("state")});
  const ht::host_result r = ht::run_host(args, game);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_all(dir.file("state"));
}

// Mega Drive work RAM (FF0000 + a) from a state image: host-order words.
uint8_t md_ram(const bytes& s, uint32_t a) {
  const size_t at = 0x10 + (a & 0xFFFE);
  return (a & 1) ? s[at] : s[at + 1];
}
uint16_t md_ram_word(const bytes& s, uint32_t a) { return uint16_t(md_ram(s, a) << 8 | md_ram(s, a + 1)); }

// The 68000 probe's record of host frame f (the program counts the frame
// interrupts it has seen; it may have started after the first one).
bytes md_record(const bytes& s, int f, size_t n) {
  const int first = FRAMES - md_ram_word(s, 0);
  EXPECT_GE(f, first);
  bytes r;
  for (size_t i = 0; i < n; ++i) r.push_back(md_ram(s, 0x100 + 64 * ((f - first) & 31) + uint32_t(i)));
  return r;
}

// The 8-bit probe's record of host frame f, from the 8 KB work RAM.
bytes sms_record(const bytes& s, int f, size_t n) {
  const int first = FRAMES - s[0x10];
  EXPECT_GE(f, first);
  const size_t at = 0x10 + 0x100 + 32 * ((f - first) & 31);
  return bytes(s.begin() + at, s.begin() + at + n);
}

// Script commands of the 68000 probe.
void io_write(bytes& s, uint8_t reg, uint8_t v) { s.insert(s.end(), {1, reg, v}); }
void io_read(bytes& s, uint8_t reg) { s.insert(s.end(), {2, reg}); }
void vdp_reg(bytes& s, uint8_t reg, uint8_t v) { s.insert(s.end(), {4, reg, v}); }
// ... and of the 8-bit probe.
void port_out(bytes& s, uint8_t port, uint8_t v) { s.insert(s.end(), {1, port, v}); }
void port_in(bytes& s, uint8_t port) { s.insert(s.end(), {2, port}); }

constexpr uint8_t DATA_A = 1, DATA_B = 2, CTRL_A = 4, CTRL_B = 5;

bytes md_probe(const bytes& script, const bytes& z80 = {}) {
  bytes s = script;
  s.push_back(0);
  return image_of("io_probe", 0x8000, s, 0x1000, z80);
}

TEST(PortPrograms, ThreeAndSixButtonPadPhases) {
  bytes script;
  io_read(script, 0);  // version
  io_write(script, CTRL_A, 0x40);
  io_write(script, CTRL_B, 0x40);
  io_read(script, CTRL_A);
  for (uint8_t k = 0; k < 8; ++k) {
    const uint8_t th = (k & 1) ? 0x40 : 0x00;
    io_write(script, DATA_A, th);
    io_read(script, DATA_A);
    io_write(script, DATA_B, th);
    io_read(script, DATA_B);
  }
  const bytes s = run(md_probe(script), "md", "5:0:up+b\n5:1:x+select+down\n",
                      {"--controller", "0=0x101", "--controller", "1=0x201"});
  ASSERT_FALSE(s.empty());
  // USA console, no expansion unit; the control register reads back.
  EXPECT_EQ(md_record(s, 5, 2), (bytes{0xA0, 0x40}));
  // Port A, 3-button, Up and B: the two forms alternate. Port B, 6-button,
  // Down, Y and Mode: the eight phases of the sequence.
  EXPECT_EQ(md_record(s, 5, 18), (bytes{0xA0, 0x40, 0x32, 0x31, 0x6E, 0x7D, 0x32, 0x31, 0x6E, 0x7D, 0x32, 0x30, 0x6E,
                                        0x75, 0x32, 0x3F, 0x6E, 0x7D}));
  // Nothing held in the next frame; the 6-button sequence starts over after
  // its time-out between the frames.
  EXPECT_EQ(md_record(s, 6, 18), (bytes{0xA0, 0x40, 0x33, 0x33, 0x7F, 0x7F, 0x33, 0x33, 0x7F, 0x7F, 0x33, 0x30, 0x7F,
                                        0x7F, 0x33, 0x3F, 0x7F, 0x7F}));
}

TEST(PortPrograms, Z80ReadsThePadThroughItsBankWindow) {
  const bytes z80 = read_all(std::string(QUENDEL_BINARY_DIR) + "/tests/input/io_probe_z80.bin");
  ASSERT_FALSE(z80.empty());
  const bytes s = run(md_probe({}, z80), "md", "6:0:x+select+down\n", {"--controller", "0=0x201"});
  ASSERT_FALSE(s.empty());
  const size_t z80_ram = 0x10 + 0x10000;
  const int first = FRAMES - (s[z80_ram + 0xFFE] | s[z80_ram + 0xFFF] << 8);
  auto record = [&](int f) {
    const size_t at = z80_ram + 0x1000 + 16 * ((f - first) & 31);
    return bytes(s.begin() + at, s.begin() + at + 9);
  };
  EXPECT_EQ(record(6), (bytes{0xA0, 0x31, 0x7D, 0x31, 0x7D, 0x30, 0x75, 0x3F, 0x7D}));
  EXPECT_EQ(record(7), (bytes{0xA0, 0x33, 0x7F, 0x33, 0x7F, 0x30, 0x7F, 0x3F, 0x7F}));
}

TEST(PortPrograms, TeamPlayerStream) {
  bytes script;
  io_write(script, DATA_A, 0x60);
  io_write(script, CTRL_A, 0x60);
  io_read(script, DATA_A);
  uint8_t out = 0x00;
  for (int step = 1; step < 16; ++step) {
    io_write(script, DATA_A, out);
    io_read(script, DATA_A);
    out ^= 0x20;
  }
  io_write(script, DATA_A, 0x60);
  const bytes s =
      run(md_probe(script), "md", "4:0:up\n4:1:start+a\n4:2:y\n4:3:left+right+b\n", {"--controller", "0=0x601"});
  ASSERT_FALSE(s.empty());
  // Header, four 3-button pads, then Up-Down-Left-Right and B-C-A-Start of each;
  // bits 6-5 read back the lines driven, TL echoes TR.
  const uint8_t nibbles[16] = {0x3, 0xF, 0x0, 0x0, 0, 0, 0, 0, 0xE, 0xF, 0xF, 0x5, 0xF, 0xB, 0x3, 0xE};
  bytes expect;
  for (int step = 0; step < 16; ++step) {
    const uint8_t lines = step == 0 ? 0x60 : (step & 1) ? 0x00 : 0x20;
    expect.push_back(uint8_t(lines | (lines & 0x20) >> 1 | nibbles[step]));
  }
  EXPECT_EQ(md_record(s, 4, 16), expect);
}

TEST(PortPrograms, MouseTransfer) {
  bytes script;
  io_write(script, DATA_A, 0x60);
  io_write(script, CTRL_A, 0x60);
  io_read(script, DATA_A);
  uint8_t out = 0x20;  // TH low starts a transfer, then TR toggles
  for (int i = 0; i < 10; ++i) {
    io_write(script, DATA_A, out);
    io_read(script, DATA_A);
    out ^= 0x20;
  }
  io_write(script, DATA_A, 0x60);
  const bytes s = run(md_probe(script), "md", "4:0:mx=-1+my=20+mouse.left\n", {"--controller", "0=0x002"});
  ASSERT_FALSE(s.empty());
  // 0xB 0xF 0xF, signs (X and Y negative: the host's Y is turned), buttons,
  // X 0xFF, Y 0xEC, 0x0; each first read after a TR change acknowledges it on
  // TL, the idle read too after the last frame's TH rise with TR.
  EXPECT_EQ(md_record(s, 4, 11), (bytes{0x60, 0x3B, 0x1F, 0x2F, 0x13, 0x21, 0x1F, 0x2F, 0x1E, 0x2C, 0x10}));
  EXPECT_EQ(md_record(s, 5, 11), (bytes{0x60, 0x3B, 0x1F, 0x2F, 0x10, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10}));
}

TEST(PortPrograms, Xe1apGroups) {
  bytes script;
  io_write(script, CTRL_A, 0x40);
  io_write(script, DATA_A, 0x40);
  io_write(script, DATA_A, 0x00);  // TH falls: back to the first group
  for (int group = 0; group < 5; ++group) {
    for (int sub = 0; sub < 8; ++sub) io_read(script, DATA_A);
    io_write(script, DATA_A, 0x00);  // after three reads a write moves one group on
  }
  const bytes s = run(md_probe(script), "md", "3:0:lx=0x1000+ly=-0x1000+ry=0x4000+y+l2\n", {"--controller", "0=0x305"});
  ASSERT_FALSE(s.empty());
  // Buttons (inverted) 0xF7EF, stick 0x90 / 0x70, throttle 0x3F, by slot.
  const uint8_t slots[10] = {0x7, 0xE, 0x9, 0x7, 0x0, 0x3, 0x0, 0x0, 0x0, 0xF};
  bytes expect;
  for (int group = 0; group < 5; ++group)
    for (int sub = 0; sub < 8; ++sub)
      expect.push_back(uint8_t(slots[2 * group + sub / 4] | (sub % 4 == 0 ? 0x20 : 0) | (sub >= 4 ? 0x10 : 0)));
  EXPECT_EQ(md_record(s, 3, 40), expect);
}

TEST(PortPrograms, WayPlayAndJCart) {
  bytes script;
  io_write(script, CTRL_A, 0x40);
  io_write(script, CTRL_B, 0x70);
  for (uint8_t pad = 0; pad < 5; ++pad) {
    io_write(script, DATA_B, uint8_t(pad << 4));
    io_write(script, DATA_A, 0x40);
    io_read(script, DATA_A);
  }
  const bytes s = run(md_probe(script), "md", "4:0:up\n4:1:down\n4:2:left\n4:3:right\n", {"--controller", "0=0x401"});
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(md_record(s, 4, 5), (bytes{0x7E, 0x7D, 0x7B, 0x77, 0x7C}));

  // A J-Cart (known by its product code): its two pads are players 5 and 6
  // behind host ports 2 and 3, read at 0x380000.
  bytes jcart = md_probe({7, 1, 8, 7, 0, 8});
  const char code[] = "GM T-120096-00";
  for (size_t i = 0; i < 14; ++i) jcart[0x180 + i] = uint8_t(code[i]);
  const bytes j = run(jcart, "md", "4:2:up+a\n4:3:b+start\n");
  ASSERT_FALSE(j.empty());
  EXPECT_EQ(md_record(j, 4, 4), (bytes{0x2F, 0x5E, 0x13, 0x32}));
}

TEST(PortPrograms, MegaDriveGunsLatchTheBeam) {
  bytes script;
  vdp_reg(script, 0, 0x06);   // HV counter latching on
  vdp_reg(script, 11, 0x08);  // external interrupt on
  io_write(script, CTRL_B, 0x80);
  io_read(script, DATA_B);
  script.push_back(6);
  // The Menacer at the picture's centre, then at (240, 55) of the 320 x 224
  // picture; each frame's beam match uses the position of the frame before.
  const bytes s = run(md_probe(script), "md", "0-5:1:px=0+py=0\n6-11:1:px=16384+py=-16384+gun.trigger\n",
                      {"--controller", "1=0x204"});
  ASSERT_FALSE(s.empty());
  // x scaled by 289 / 320, halved, plus the Menacer's correction of 64
  // (chosen after the load, as RetroArch chooses it), through the 320-pixel
  // H counter.
  const bytes early = md_record(s, 4, 4);
  EXPECT_EQ(early[0], 0x40);
  EXPECT_EQ(early[2], 0x70);
  EXPECT_EQ(early[3], 72 + 64);
  const bytes late = md_record(s, 9, 4);
  EXPECT_EQ(late[0], 0x42);  // the trigger, active high
  EXPECT_EQ(late[2], 0x37);
  EXPECT_EQ(late[3], 108 + 64);
  EXPECT_EQ(uint8_t(late[1] - early[1]), 5);  // one interrupt per frame

  // The Justifiers: TR chooses the gun read and followed by the beam match.
  bytes just;
  vdp_reg(just, 0, 0x06);
  vdp_reg(just, 11, 0x08);
  io_write(just, CTRL_B, 0xE0);
  for (uint8_t out : {0x00, 0x20, 0x60, 0x20}) {
    io_write(just, DATA_B, out);
    io_read(just, DATA_B);
  }
  just.push_back(6);
  const bytes j = run(md_probe(just), "md", "0-11:1:px=0+py=0+gun.trigger\n0-11:2:px=-16384+py=16384+gun.start\n",
                      {"--controller", "1=0x304"});
  ASSERT_FALSE(j.empty());
  const bytes r = md_record(j, 6, 7);
  EXPECT_EQ(bytes(r.begin(), r.begin() + 4), (bytes{0x12, 0x31, 0x70, 0x31}));
  EXPECT_EQ(r[5], 0xA8);  // the second gun at (79, 168)
  EXPECT_EQ(r[6], 0x27);
}

// A line interrupt on the line where the Menacer's beam match raises level 2:
// the 68000 takes level 4, the higher of the two, and never a frame
// interrupt that nothing raised (levels 2 and 4 are not combined into 6).
TEST(PortPrograms, GunMatchOnALineInterruptsLineTakesLevelFour) {
  bytes script;
  vdp_reg(script, 10, 0x00);  // a line interrupt on every line
  vdp_reg(script, 0, 0x16);   // line interrupts on, HV counter latching on
  vdp_reg(script, 11, 0x08);  // external interrupt on
  io_write(script, CTRL_B, 0x80);
  script.push_back(0);
  // The program's first frame writes the registers, so the following frames
  // see the line interrupts.
  const bytes s =
      run(image_of("io_probe", 0x8000, script, 0x1000), "md", "0-11:1:px=0+py=0\n", {"--controller", "1=0x204"});
  ASSERT_FALSE(s.empty());
  EXPECT_LE(md_ram_word(s, 0), FRAMES);  // frame interrupts: one per frame at most
}

bytes sms_probe(const bytes& script) {
  bytes s = script;
  s.push_back(0);
  return image_of("sms_probe", 0x8000, s, 0x1000);
}

TEST(PortPrograms, EightBitPortsWithPadsAndMultitap) {
  bytes script;
  port_in(script, 0xDC);
  port_in(script, 0xDD);
  const bytes s = run(sms_probe(script), "sms", "4:0:up+b\n4:1:left+a\n");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(sms_record(s, 4, 2), (bytes{0xEE, 0xF6}));
  EXPECT_EQ(sms_record(s, 5, 2), (bytes{0xFF, 0xFF}));

  // The Master Tap: every TH fall driven through port 3F moves to the next pad.
  bytes tap;
  port_out(tap, 0x3F, 0xFD);  // TH-A an output, high
  for (int pad = 0; pad < 4; ++pad) {
    port_out(tap, 0x3F, 0xDD);
    port_in(tap, 0xDC);
    port_out(tap, 0x3F, 0xFD);
  }
  const bytes t = run(sms_probe(tap), "sms", "4:0:up\n4:1:down\n4:2:left\n4:3:right\n", {"--controller", "0=0x801"});
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(sms_record(t, 4, 4), (bytes{0xFE, 0xFD, 0xFB, 0xF7}));
}

TEST(PortPrograms, GameGearStartAndPad) {
  bytes script;
  port_in(script, 0x00);
  port_in(script, 0xDC);
  port_in(script, 0x01);  // parallel data: every line an input after reset
  const bytes s = run(sms_probe(script), "gg", "4:0:start+right+a\n");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(sms_record(s, 4, 3), (bytes{0x40, 0xD7, 0x7F}));  // overseas NTSC, Start on port 0's bit 7
  EXPECT_EQ(sms_record(s, 5, 3), (bytes{0xC0, 0xFF, 0x7F}));
}

TEST(PortPrograms, PaddleAndSportsPad) {
  bytes script;
  for (int i = 0; i < 4; ++i) port_in(script, 0xDC);
  // A Japanese console's paddle answers its two nibbles in turn by itself.
  const bytes s = run(sms_probe(script), "sms", "0-11:0:lx=0x2500\n",
                      {"--controller", "0=0x105", "--option", "region_detect=ntsc-j"});
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(sms_record(s, 5, 4), (bytes{0xD5, 0xFA, 0xD5, 0xFA}));

  bytes sports;
  port_out(sports, 0x3F, 0xFD);
  for (uint8_t v : {0xDD, 0xFD, 0xDD, 0xFD}) {
    port_out(sports, 0x3F, v);
    port_in(sports, 0xDC);
  }
  const bytes p = run(sms_probe(sports), "sms", "0-11:0:lx=-0x6E00+ly=-0x4C00+b\n", {"--controller", "0=0x205"});
  ASSERT_FALSE(p.empty());
  // X high, X low, Y high, Y low of (0x12, 0x34), button 1 held.
  EXPECT_EQ(sms_record(p, 5, 4), (bytes{0xE1, 0xE2, 0xE3, 0xE4}));
}

TEST(PortPrograms, LightPhaserSeesTheBeam) {
  bytes script;
  port_in(script, 0xDD);  // in the vertical blank: no beam
  script.insert(script.end(), {3, 166});
  for (int i = 0; i < 24; ++i) port_in(script, 0xDD);
  port_in(script, 0x7F);
  port_in(script, 0xDC);
  const bytes s = run(sms_probe(script), "sms", "0-11:0:px=0+py=0\n4-11:0:gun.trigger\n", {"--controller", "0=0x104"});
  ASSERT_FALSE(s.empty());
  const bytes r = sms_record(s, 8, 27);
  EXPECT_EQ(r[0] & 0x40, 0x40);
  int seen = 0;
  for (int i = 1; i <= 24; ++i) seen += (r[i] & 0x40) == 0;
  EXPECT_GT(seen, 0);
  EXPECT_LT(seen, 24);
  EXPECT_EQ(r[25], (128 >> 1) + 20);  // the H counter latched at the aimed column
  EXPECT_EQ(r[26] & 0x10, 0);         // the trigger on TL
}

}  // namespace
