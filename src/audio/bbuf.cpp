/*
 * Turns level changes stamped with source clock times into 16-bit audio at the output rate. Each
 * change is added to the buffer as a 16-tap smoothed step, stored as differences, so overlapping
 * changes simply sum in whatever order they arrive. Draining runs an integrator over those
 * differences to recover the level, then shifts the used samples out. The offset and integrator
 * carry over between drains, so consecutive blocks join without a jump.
 */
#include "audio/bbuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Each row is half a kernel; the other half is row 32 - p read backwards, which is why 32 phases
// need 33 rows. The 16 taps of phase 0 sum to 26895 + 5873 = 32768, so a step of delta ends up
// raising the integrator by delta << 15.
static constexpr int16_t bbuf_step_table_init[33][8] = {
    {43, -115, 350, -488, 1136, -914, 5861, 21022}, {44, -118, 348, -473, 1076, -799, 5274, 21001},
    {45, -121, 344, -454, 1011, -677, 4706, 20936}, {46, -122, 336, -431, 942, -549, 4156, 20829},
    {47, -123, 327, -404, 868, -418, 3629, 20679},  {47, -122, 316, -375, 792, -285, 3124, 20488},
    {47, -120, 303, -344, 714, -151, 2644, 20256},  {46, -117, 289, -310, 634, -17, 2188, 19985},
    {46, -114, 273, -275, 553, 117, 1758, 19675},   {44, -108, 255, -237, 471, 247, 1356, 19327},
    {43, -103, 237, -199, 390, 373, 981, 18944},    {42, -98, 218, -160, 310, 495, 633, 18527},
    {40, -91, 198, -121, 231, 611, 314, 18078},     {38, -84, 178, -81, 153, 722, 22, 17599},
    {36, -76, 157, -43, 80, 824, -241, 17092},      {34, -68, 135, -3, 8, 919, -476, 16558},
    {32, -61, 115, 34, -60, 1006, -683, 16001},     {29, -52, 94, 70, -123, 1083, -862, 15422},
    {27, -44, 73, 106, -184, 1152, -1015, 14824},   {25, -36, 53, 139, -239, 1211, -1142, 14210},
    {22, -27, 34, 170, -290, 1261, -1244, 13582},   {20, -20, 16, 199, -335, 1301, -1322, 12942},
    {18, -12, -3, 226, -375, 1331, -1376, 12293},   {15, -4, -19, 250, -410, 1351, -1408, 11638},
    {13, 3, -35, 272, -439, 1361, -1419, 10979},    {11, 9, -49, 292, -464, 1362, -1410, 10319},
    {9, 16, -63, 309, -483, 1354, -1383, 9660},     {7, 22, -75, 322, -496, 1337, -1339, 9005},
    {6, 26, -85, 333, -504, 1312, -1280, 8355},     {4, 31, -94, 341, -507, 1278, -1205, 7713},
    {3, 35, -102, 347, -506, 1238, -1119, 7082},    {1, 40, -110, 350, -499, 1190, -1021, 6464},
    {0, 43, -115, 350, -488, 1136, -914, 5861},
};
const int16_t (&bbuf_step_table)[33][8] = bbuf_step_table_init;

// The accumulators and the integrator wrap instead of overflowing: a level near
// full scale plus the kernel's overshoot can pass 2^31 for a moment.
static inline void bbuf_accumulate(int32_t& acc, int64_t add) { acc = int32_t(uint32_t(acc) + uint32_t(add)); }

bbuf* bbuf_create() {
  auto* buf = static_cast<bbuf*>(std::calloc(1, sizeof(bbuf)));
  if (!buf) return nullptr;
  buf->factor = uint64_t(1) << 32;
  buf->offset = uint64_t(1) << 31;
  buf->size = BBUF_SIZE;
  return buf;
}

void bbuf_free(bbuf* buf) { std::free(buf); }

void bbuf_set_clock_ratio(bbuf* buf, double clock_rate, double sample_rate) {
  const double q = double(uint64_t(1) << BBUF_FRAC_BITS) * sample_rate / clock_rate;
  uint64_t f = uint64_t(q);
  // Rounding up keeps truncation from leaving the last due sample just short.
  if (double(f) < q) ++f;
  buf->factor = f;
}

// Starts half a clock in, using the current factor, so a new ratio has to be set first.
void bbuf_clear(bbuf* buf) {
  buf->offset = buf->factor >> 1;
  buf->integrator = 0;
  std::memset(buf->samples, 0, sizeof buf->samples);
}

// The 16 taps of every phase laid out in order, and the difference to the next
// phase: taps x d + next x e = taps x delta + diff x e. The accumulators wrap
// modulo 2^32, so 32-bit products give the same sums as wider ones.
struct bbuf_kernels {
  uint32_t taps[32][16];
  uint32_t diff[32][16];
};

static constexpr bbuf_kernels bbuf_make_kernels() {
  bbuf_kernels k{};
  for (int p = 0; p < 32; ++p)
    for (int t = 0; t < 16; ++t) {
      const int32_t a = t < 8 ? bbuf_step_table_init[p][t] : bbuf_step_table_init[32 - p][15 - t];
      const int32_t b = t < 8 ? bbuf_step_table_init[p + 1][t] : bbuf_step_table_init[31 - p][15 - t];
      k.taps[p][t] = uint32_t(a);
      k.diff[p][t] = uint32_t(b - a);
    }
  return k;
}
alignas(64) static constexpr bbuf_kernels bbuf_kernel = bbuf_make_kernels();

// Built twice, the second time for processors with 8-lane 32-bit multiplies.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BBUF_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BBUF_CLONES
#endif

BBUF_CLONES void bbuf_add_step(bbuf* buf, int32_t delta, uint32_t time) {
  // The caller keeps time low enough that all 16 slots lie inside samples.
  const uint64_t pos = uint64_t(time) * buf->factor + buf->offset;
  uint32_t* out = reinterpret_cast<uint32_t*>(buf->samples) + (pos >> BBUF_FRAC_BITS);
  const int phase = int((pos >> 47) & 31);
  const int64_t w = int64_t((pos >> 32) & 0x7FFF);
  // Weight towards the next phase: with delta 100 and w 0x4000, e is 50, and tap 7 of phase 0 adds
  // 21022 * 100 - 21 * 50 = 2101150, halfway between the rows.
  const uint32_t e = uint32_t((int64_t(delta) * w) >> 15);
  const uint32_t d = uint32_t(delta);
  const uint32_t* taps = bbuf_kernel.taps[phase];
  const uint32_t* diff = bbuf_kernel.diff[phase];
  for (int k = 0; k < 16; ++k) out[k] += taps[k] * d + diff[k] * e;
}

void bbuf_remove(bbuf* buf, int32_t count) {
  // Has to be read before the offset moves back; count must not exceed it.
  const int32_t avail = bbuf_samples_ready(buf);
  buf->offset -= uint64_t(count) << BBUF_FRAC_BITS;
  // The extra BBUF_REACH slots hold the tails of steps that run into samples not yet due.
  const int32_t keep = avail - count + BBUF_REACH;
  std::memmove(buf->samples, buf->samples + count, sizeof(int32_t) * size_t(keep));
  // Vacated slots must be zero because later steps add to them.
  std::memset(buf->samples + keep, 0, sizeof(int32_t) * size_t(count));
}

int32_t bbuf_drain_set(int16_t* out, bbuf* buf, int32_t count) {
  int32_t s = buf->integrator;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t v = std::clamp(s >> 15, -32768, 32767);
    out[2 * k] = int16_t(v);
    // Subtracting v * 64 leaks about 1/512 of the level per sample, so a constant level decays to
    // silence: at v = 1000 it takes 64000 from 32768000.
    bbuf_accumulate(s, int64_t(buf->samples[k]) - v * 64);
  }
  buf->integrator = s;
  bbuf_remove(buf, count);
  return count;
}

// Mixes into what out already holds, so those slots must be filled first. Only the sum is clamped;
// the leak uses the unclamped level.
int32_t bbuf_drain_add(int16_t* out, bbuf* buf, int32_t count) {
  int32_t s = buf->integrator;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t v = s >> 15;
    out[2 * k] = int16_t(std::clamp(out[2 * k] + v, -32768, 32767));
    bbuf_accumulate(s, int64_t(buf->samples[k]) - v * 64);
  }
  buf->integrator = s;
  bbuf_remove(buf, count);
  return count;
}
