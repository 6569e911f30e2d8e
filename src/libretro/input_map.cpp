// The host's controllers into controller_inputs, once per frame: which host
// button or axis becomes which bit or value of each emulated device, and the
// light-gun crosshair drawn into the picture.
#include <cstdlib>

#include "console/bus68k.h"
#include "input/input.h"
#include "libretro/host.h"
#include "libretro/settings.h"

namespace {

// An id has meaning only together with its host device: 2 is Select on a joypad but the left
// button on a mouse. Each table must therefore be passed to collect with the device it was written
// for.
struct button_map {
  unsigned id;
  uint16_t bit;
};

constexpr button_map pad_directions[] = {
    {lr::JOYPAD_UP, PAD_UP}, {lr::JOYPAD_DOWN, PAD_DOWN}, {lr::JOYPAD_LEFT, PAD_LEFT}, {lr::JOYPAD_RIGHT, PAD_RIGHT}};
constexpr button_map pad2_buttons[] = {{lr::JOYPAD_B, PAD_B}, {lr::JOYPAD_A, PAD_C}, {lr::JOYPAD_START, PAD_START}};
// Holds just what a three-button pad has beyond pad2_buttons; pad6_extra adds to this in turn, and
// poll_player combines the layers.
constexpr button_map pad3_extra[] = {{lr::JOYPAD_Y, PAD_A}};
constexpr button_map pad6_extra[] = {
    {lr::JOYPAD_L, PAD_X}, {lr::JOYPAD_X, PAD_Y}, {lr::JOYPAD_R, PAD_Z}, {lr::JOYPAD_SELECT, PAD_MODE}};
constexpr button_map mouse_buttons[] = {
    {lr::MOUSE_LEFT, PAD_B}, {lr::MOUSE_RIGHT, PAD_C}, {lr::MOUSE_WHEELDOWN, PAD_A}, {lr::MOUSE_MIDDLE, PAD_START}};
constexpr button_map gun_buttons[] = {{lr::LIGHTGUN_TRIGGER, PAD_A},
                                      {lr::LIGHTGUN_TURBO, PAD_B},
                                      {lr::LIGHTGUN_PAUSE, PAD_C},
                                      {lr::LIGHTGUN_START, PAD_START}};
constexpr button_map paddle_buttons[] = {{lr::JOYPAD_B, PAD_B}, {lr::JOYPAD_START, PAD_START}};
constexpr button_map sportspad_buttons[] = {
    {lr::JOYPAD_B, PAD_B}, {lr::JOYPAD_A, PAD_C}, {lr::JOYPAD_START, PAD_START}};
constexpr button_map pico_buttons[] = {{lr::MOUSE_LEFT, PAD_START}, {lr::MOUSE_RIGHT, PAD_B}};
constexpr button_map tablet_buttons[] = {{lr::MOUSE_LEFT, PAD_B}, {lr::MOUSE_MIDDLE, PAD_START}};
// These are raw bits, not PAD_ names. The eight entries fill bits 4 to 11 with no overlap.
constexpr button_map xe1ap_buttons[] = {{lr::JOYPAD_R, 0x080},      {lr::JOYPAD_R2, 0x040},   {lr::JOYPAD_L, 0x020},
                                        {lr::JOYPAD_L2, 0x010},     {lr::JOYPAD_Y, 0x800},    {lr::JOYPAD_B, 0x400},
                                        {lr::JOYPAD_SELECT, 0x100}, {lr::JOYPAD_START, 0x200}};

constexpr int MOUSE_RANGE = 255;
constexpr int POINTER_SPAN = 0xFFFE;  // -0x7FFF..0x7FFF
// The crosshair colours are RGB565 values, matching the pixel format requested in retro_init.
constexpr uint16_t CROSSHAIR_WHITE = 0xFFFF;
constexpr uint16_t CROSSHAIR_EVEN = 0x001F;  // blue
constexpr uint16_t CROSSHAIR_ODD = 0xF800;   // red

// ORs together the bits of all held buttons, so two host buttons may share one bit. The callback
// is not tested here; host_poll_input has done that before any player is polled.
template <size_t N> uint16_t collect(unsigned port, unsigned device, const button_map (&map)[N]) {
  uint16_t word = 0;
  for (const button_map& m : map)
    if (host_input_query(port, device, 0, m.id)) word |= m.bit;
  return word;
}

int query(unsigned port, unsigned device, unsigned index, unsigned id) {
  return host_input_query(port, device, index, id);
}

// A pointer coordinate across [0, size]; the whole range of the host's
// pointer spans it, truncating toward zero.
int pointer_scaled(int v, int size) { return (v + 0x7FFF) * size / POINTER_SPAN; }
// Moves the signed axis to 0..255: -0x8000 gives 0, the centre gives 0x80 and 0x7FFF gives 0xFF.
int analog_byte(int v) { return (v + 0x8000) >> 8; }
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void crosshair_dot(int row, int col, uint16_t colour) {
  // Clips each dot on its own, so a crosshair near the edge loses its outer arms instead of
  // writing outside the buffer or wrapping to the next row.
  if (row < 0 || row >= FRAME_HEIGHT || col < 0 || col >= FRAME_WIDTH) return;
  frame_pixels[row * FRAME_WIDTH + col] = colour;
}

void crosshair_draw(unsigned player, int x, int y) {
  // Gun coordinates are relative to the active view, so the border offset is added to find the
  // place in the buffer.
  const int row = frame_surface.view_y + y;
  const int col = frame_surface.view_x + x;
  const uint16_t colour = (player & 1) ? CROSSHAIR_ODD : CROSSHAIR_EVEN;
  crosshair_dot(row, col, CROSSHAIR_WHITE);
  // Each arm is three dots long: coloured, white, coloured. The alternation keeps it visible on
  // both light and dark pictures.
  for (int d = 1; d <= 3; ++d) {
    const uint16_t c = d == 2 ? CROSSHAIR_WHITE : colour;
    crosshair_dot(row, col - d, c);
    crosshair_dot(row, col + d, c);
    crosshair_dot(row - d, col, c);
    crosshair_dot(row + d, col, c);
  }
}

// The first argument is the emulated player slot and the second the host port; they differ once an
// unused slot has been skipped.
void poll_player(unsigned i, unsigned port) {
  controller_inputs_record& in = controller_inputs;
  int16_t* axes = in.axes[i];
  uint16_t word = 0;
  switch (in.player_device[i]) {
    // Falls through on purpose: a six-button pad collects its own extras, then the three-button
    // extra, then the two-button set and the directions.
    case PLAYER_PAD6: word = collect(port, lr::DEVICE_JOYPAD, pad6_extra); [[fallthrough]];
    case PLAYER_PAD3: word |= collect(port, lr::DEVICE_JOYPAD, pad3_extra); [[fallthrough]];
    case PLAYER_PAD2:
      word |= collect(port, lr::DEVICE_JOYPAD, pad2_buttons) | collect(port, lr::DEVICE_JOYPAD, pad_directions);
      break;
    case PLAYER_MOUSE: {
      int y = query(port, lr::DEVICE_MOUSE, 0, lr::MOUSE_Y);
      if (!user_settings.mouse_y_invert) y = -y;  // the host's Y grows downwards, the mouse's upwards
      // Motion is limited to 255 either way after the sign change, so a host Y of 300 without
      // inversion is stored as -255.
      axes[0] = static_cast<int16_t>(clamp(query(port, lr::DEVICE_MOUSE, 0, lr::MOUSE_X), -MOUSE_RANGE, MOUSE_RANGE));
      axes[1] = static_cast<int16_t>(clamp(y, -MOUSE_RANGE, MOUSE_RANGE));
      word = collect(port, lr::DEVICE_MOUSE, mouse_buttons);
      break;
    }
    case PLAYER_LIGHTGUN: {
      // Scaled to the active view without borders. With a 320-wide view the pointer's centre, 0,
      // gives 32767 * 320 / 65534 = 160.
      const int x = pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_X), frame_surface.view_w);
      const int y = pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_Y), frame_surface.view_h);
      axes[0] = static_cast<int16_t>(x);
      axes[1] = static_cast<int16_t>(y);
      if (user_settings.gun_crosshair) crosshair_draw(i, x, y);
      word = collect(port, lr::DEVICE_LIGHTGUN, gun_buttons);
      break;
    }
    case PLAYER_PADDLE:
      axes[0] = static_cast<int16_t>(analog_byte(query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_X)));
      word = collect(port, lr::DEVICE_JOYPAD, paddle_buttons);
      break;
    case PLAYER_SPORTS_PAD:
      axes[0] = static_cast<int16_t>(analog_byte(query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_X)));
      axes[1] = static_cast<int16_t>(analog_byte(query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_Y)));
      word = collect(port, lr::DEVICE_JOYPAD, sportspad_buttons);
      break;
    case PLAYER_PICO:
      // Maps the pointer to x from 60 to 380 and y from 508 to 759; the centre lands on 220 and
      // 633.
      axes[0] = static_cast<int16_t>(pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_X), 320) + 60);
      axes[1] = static_cast<int16_t>(pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_Y), 251) + 508);
      word = collect(port, lr::DEVICE_MOUSE, pico_buttons) | collect(port, lr::DEVICE_JOYPAD, pad_directions);
      // The mask wraps the page within 0 to 7: one back from 0 is 7, and one on from 7 is 0.
      if (query(port, lr::DEVICE_MOUSE, 0, lr::MOUSE_WHEELUP)) pico_page = (pico_page - 1) & 7;
      if (query(port, lr::DEVICE_MOUSE, 0, lr::MOUSE_WHEELDOWN)) pico_page = (pico_page + 1) & 7;
      break;
    case PLAYER_GRAPHIC_BOARD:
      // The centre gives 125. A raw -0x8000, one below the pointer's span, still gives 0 because
      // the division truncates toward zero.
      axes[0] =
          static_cast<int16_t>(clamp(pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_X), 250), 0, 250));
      axes[1] =
          static_cast<int16_t>(clamp(pointer_scaled(query(port, lr::DEVICE_POINTER, 0, lr::POINTER_Y), 250), 0, 250));
      word = collect(port, lr::DEVICE_MOUSE, tablet_buttons);
      break;
    case PLAYER_XE1AP: {
      const int a = query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_RIGHT, lr::ANALOG_X);
      // The right stick axis pushed further sets the throttle, with Y winning a tie. Y is
      // reversed, so fully up (-0x8000) gives 0xFF and fully down gives 0. In slot 7 there is no
      // next slot, so no throttle is stored.
      const int b = query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_RIGHT, lr::ANALOG_Y);
      // the throttle lives in the next player slot, which has no device of its own
      if (i + 1 < 8)
        in.axes[i + 1][0] = static_cast<int16_t>(std::abs(a) > std::abs(b) ? analog_byte(a) : (0x7FFF - b) >> 8);
      axes[0] = static_cast<int16_t>(analog_byte(query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_X)));
      axes[1] = static_cast<int16_t>(analog_byte(query(port, lr::DEVICE_ANALOG, lr::ANALOG_INDEX_LEFT, lr::ANALOG_Y)));
      word = collect(port, lr::DEVICE_JOYPAD, xe1ap_buttons);
      break;
    }
    default: break;
  }
  // Replaces the whole word, so released buttons clear themselves and a kind without a case reads
  // as nothing pressed.
  in.buttons[i] = word;
}

}  // namespace

void host_poll_input() {
  // Without both callbacks the inputs keep their last values.
  if (!host_input_poll || !host_input_query) return;
  // The host refreshes its state in this call, so it has to precede every query of the frame.
  host_input_poll();
  unsigned port = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const uint8_t kind = controller_inputs.player_device[i];
    // Relies on the order of the device constants: every kind that reads a host port must be
    // numbered no higher than PLAYER_XE1AP.
    if (kind > PLAYER_XE1AP) {
      controller_inputs.buttons[i] = 0;  // the Activator and empty slots use no host port
      continue;
    }
    // Host ports are given out in slot order without gaps: with players only in slots 0 and 4,
    // slot 4 reads host port 1.
    poll_player(i, port++);
  }
}
