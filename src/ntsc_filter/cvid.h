#pragma once
// Composite-video filters: a model of an NTSC composite (or S-video, or RGB)
// path applied to each output line. Two variants share the maths: cvid_md for
// 320-pixel lines (4 input pixels to 8 output pixels, 512 colours of 3-bit
// components) and cvid_sms for 256-pixel lines (3 to 7, 4096 colours of 4-bit
// components). A set-up record becomes derived parameters and kernels, those
// become a table of pre-filtered contributions per colour, and filtering a
// line only adds table values.
#include <cstddef>
#include <cstdint>

struct cvid_setup {
  double hue_adj;         // half turns
  double saturation_adj;  // chroma scale minus 1 (-1: no colour)
  double contrast_adj;
  double brightness_adj;
  double sharpness_adj;
  double gamma_adj;
  double detail_adj;
  double artifact_adj;      // chroma leaking into luma
  double fringe_adj;        // luma leaking into chroma
  double spread_adj;        // chroma kernel width
  const float* yiq_matrix;  // 6 values I_R, Q_R, I_G, Q_G, I_B, Q_B in place of the built-in ones; none in the presets
  uint8_t* rgb_dump;        // receives red, green, blue bytes of every colour's flat value; none in the presets
};

// Presets in option order; each has one record per variant.
enum cvid_preset_id : int { CVID_MONOCHROME, CVID_COMPOSITE, CVID_SVIDEO, CVID_RGB, CVID_PRESET_COUNT };
extern const cvid_setup cvid_md_presets[CVID_PRESET_COUNT];
extern const cvid_setup cvid_sms_presets[CVID_PRESET_COUNT];

inline constexpr int CVID_KERNEL_SET = 66;  // 33 chroma taps, then 33 luma taps
inline constexpr int CVID_SMS_COPIES = 7;   // shifted by 1/8 .. 7/8 tap

// Derived parameters, single precision. cvid_md uses levels 0-7 and the first
// kernel set; cvid_sms all 16 levels and the seven shifted copies.
struct cvid_params {
  float rgb_matrix[6];  // I_R, Q_R, I_G, Q_G, I_B, Q_B
  float levels[16];     // signal level of each component value
  float level_scale;
  float level_bias;
  float artifact_gain;
  float fringe_gain;
  float kernels[CVID_SMS_COPIES * CVID_KERNEL_SET];
};

// The luma and chroma kernel shape a set-up record gives (before the taps).
struct cvid_kernel_shape {
  float r;         // luma roll-off per tap
  float r32;       // r to the 32nd
  float step;      // luma kernel step
  float chroma_o;  // Gaussian exponent factor of the chroma kernel
};

cvid_kernel_shape cvid_md_kernel_shape(const cvid_setup* setup);
cvid_kernel_shape cvid_sms_kernel_shape(const cvid_setup* setup);
void cvid_md_make_kernels(cvid_params* params, const cvid_setup* setup);
void cvid_sms_make_kernels(cvid_params* params, const cvid_setup* setup);
void cvid_md_prepare(cvid_params* params, const cvid_setup* setup);
void cvid_sms_prepare(cvid_params* params, const cvid_setup* setup);

// Tables: entry col of cvid_md (col = red + 8 green + 64 blue) holds 2 rows of
// 16 values, entry col of cvid_sms (col = red + 16 green + 256 blue) 3 rows of
// 14. A value is a packed difference: 2 x ((R << 20) | (G << 10) | B) minus
// 0x40100400, each channel offset by 512 (512 black, 767 full level).
inline constexpr int CVID_MD_COLOURS = 512;
inline constexpr int CVID_MD_ENTRY = 32;
inline constexpr int CVID_SMS_COLOURS = 4096;
inline constexpr int CVID_SMS_ENTRY = 42;
inline constexpr size_t CVID_MD_TABLE_SIZE = size_t{CVID_MD_COLOURS} * CVID_MD_ENTRY * 4;     // 65,536 bytes
inline constexpr size_t CVID_SMS_TABLE_SIZE = size_t{CVID_SMS_COLOURS} * CVID_SMS_ENTRY * 4;  // 688,128 bytes

// Allocated zero-filled by retro_init, freed by retro_deinit; a build skips a
// missing table.
extern int32_t* cvid_md_table;
extern int32_t* cvid_sms_table;

void cvid_md_colour_row(int32_t* entry, const cvid_params* params, float y, float i, float q);
void cvid_sms_colour_row(int32_t* entry, const cvid_params* params, float y, float i, float q);
void cvid_sms_fix_sums(int32_t* entry, uint32_t flat);
void cvid_md_build(const cvid_setup* setup);
void cvid_sms_build(const cvid_setup* setup);
// Both variants from one preset, cvid_sms first; an id outside the list builds nothing.
void cvid_build_preset(int preset);

// RGB565 of a packed sum: each channel clamped to 512..767.
uint16_t cvid_pack(uint32_t sum);

// Output pixels a filtered line of w input pixels fills: 8 x (w / 4) and
// 7 x (w / 3 + 1), with w bounded so that the line fits a 720-pixel row.
int cvid_md_output_width(int width);
int cvid_sms_output_width(int width);

// Filter one line of line pixels (through raster_rgb565_map) into frame row
// `row`. A row outside the picture is skipped; without its table a variant
// writes black.
void cvid_md_filter_line(const uint8_t* pixels, int width, int row);
void cvid_sms_filter_line(int width, const uint8_t* pixels, int row);
