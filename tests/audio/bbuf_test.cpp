/*
 * Checks the band-limited step buffer by adding steps at clock times, closing a frame to make
 * samples ready, then draining them as 16-bit levels. Most cases also read or set its fields
 * directly: positions carry 52 fraction bits, levels 15. The clock ratio is set and the buffer
 * cleared before any step, and a frame must end before its samples are drained.
 */
#include "audio/bbuf.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

struct bbuf_deleter {
  void operator()(bbuf* b) const { bbuf_free(b); }
};
using bbuf_ptr = std::unique_ptr<bbuf, bbuf_deleter>;

// A buffer at one output sample per input clock, starting at position 0.
bbuf_ptr unit_buffer() {
  // The offset is zeroed after the clear, so clock t lands exactly on sample t at phase 0,
  // whatever start the clear leaves.
  bbuf_ptr b(bbuf_create());
  bbuf_set_clock_ratio(b.get(), 44100, 44100);
  bbuf_clear(b.get());
  b->offset = 0;
  return b;
}

// The read-out writes every second element of an interleaved stereo array, so n samples need 2n
// elements and the left side sits at the even indexes.
std::vector<int16_t> drain(bbuf* b, int n) {
  std::vector<int16_t> out(2 * size_t(n), 0);
  bbuf_drain_set(out.data(), b, n);
  std::vector<int16_t> left;
  for (int k = 0; k < n; ++k) left.push_back(out[2 * size_t(k)]);
  return left;
}

TEST(Bbuf, FullStepReadsOutAsTheKernelIntegrated) {
  bbuf_ptr b = unit_buffer();
  EXPECT_EQ(b->factor, uint64_t(1) << 52);
  bbuf_add_step(b.get(), 1000, 0);
  bbuf_end_frame(b.get(), 40);
  // A sample is read before its own delta is added, hence the leading 0. Next comes 43 x 1000 /
  // 32768 = 1.3, giving 1, then (43 - 115) x 1000 / 32768 = -2.2, rounded down to -3.
  const std::vector<int16_t> want = {0,   1,    -3,  8,   -7,  28,  0,   179, 820, 997,
                                     967, 1000, 983, 992, 987, 986, 984, 982, 980, 978};
  std::vector<int16_t> got = drain(b.get(), 40);
  EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 20), want);
  for (size_t k = 20; k < got.size(); ++k) {  // the leak: about 2 a sample
    EXPECT_LE(got[k - 1] - got[k], 3);
    EXPECT_GE(got[k - 1] - got[k], 1);
  }
}

TEST(Bbuf, KernelPhasesSumToOneAndMirror) {
  for (int phase = 0; phase < 32; ++phase) {
    int sum = 0;
    // The 16 taps of a phase are its own row and row 32 - phase reversed. Their sum of 32768 is
    // 1.0, so a step settles at its exact size.
    for (int k = 0; k < 8; ++k) sum += bbuf_step_table[phase][k] + bbuf_step_table[32 - phase][7 - k];
    EXPECT_EQ(sum, 32768) << "phase " << phase;
  }
  // Row 32 is row 0 one sample later, so mixing rows 31 and 32 runs smoothly into phase 0 of the
  // next sample.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(bbuf_step_table[32][k], bbuf_step_table[0][k - 1]);
  EXPECT_EQ(bbuf_step_table[32][0], 0);

  bbuf_ptr b = unit_buffer();
  bbuf_add_step(b.get(), 1, 0);
  const int32_t want[16] = {43, -115, 350, -488, 1136, -914, 5861, 21022, 5861, -914, 1136, -488, 350, -115, 43, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(b->samples[k], want[k]) << "tap " << k;
}

// The full step as its kernel rows define it: row `phase` and the next row
// mixed by the 15-bit fraction w, taps 8-15 mirrored from rows 32 - phase and
// 31 - phase. The buffer's own step must land the same sums at every phase,
// fraction and position.
TEST(Bbuf, FullStepInterpolatesBetweenKernelPhases) {
  bbuf_ptr got(bbuf_create()), want(bbuf_create());
  for (bbuf* b : {got.get(), want.get()}) {
    bbuf_set_clock_ratio(b, 53693175, 44100);
    bbuf_clear(b);
  }
  uint64_t seed = 7;
  auto rnd = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int n = 0; n < 1000; ++n) {  // small enough that no sum leaves 32 bits
    const int32_t delta = int32_t(rnd() % 2001) - 1000;
    const uint32_t time = uint32_t(rnd() % 896040);
    bbuf_add_step(got.get(), delta, time);

    const uint64_t pos = uint64_t(time) * want->factor + want->offset;
    // From the top, 12 bits of sample, 5 of phase and 15 of fraction: position 246.4 gives sample
    // 246, phase 12 (0.4 x 32 = 12.8) and w = 26214.
    const uint32_t i = uint32_t(pos >> 52);
    const int phase = int((pos >> 47) & 31);
    const int64_t w = int64_t((pos >> 32) & 0x7FFF);
    // Taking d as the remainder keeps d + e equal to delta despite the rounding, so no step leaves
    // a lasting error.
    const int64_t e = (int64_t(delta) * w) >> 15, d = delta - e;
    const auto& K = bbuf_step_table;
    for (int k = 0; k < 8; ++k) want->samples[i + k] += int32_t(K[phase][k] * d + K[phase + 1][k] * e);
    for (int j = 0; j < 8; ++j)
      want->samples[i + 8 + j] += int32_t(K[32 - phase][7 - j] * d + K[31 - phase][7 - j] * e);
  }
  for (int k = 0; k < BBUF_SIZE + BBUF_REACH; ++k) ASSERT_EQ(got->samples[k], want->samples[k]) << "sample " << k;
}

TEST(Bbuf, FastStepSplitsBetweenTheCentreTaps) {
  bbuf_ptr b = unit_buffer();
  bbuf_add_step_fast(b.get(), 1000, 0);
  EXPECT_EQ(b->samples[7], 1000 * 32768);
  EXPECT_EQ(b->samples[8], 0);
  b->offset = uint64_t(1) << 51;  // half a sample later
  bbuf_add_step_fast(b.get(), 2, 0);
  // Half a sample splits the 2 evenly: 2 x 16384 = 32768 on each tap.
  EXPECT_EQ(b->samples[7], 1000 * 32768 + 32768);
  EXPECT_EQ(b->samples[8], 32768);
  bbuf_add_step_fast(b.get(), 0, 0);
  EXPECT_EQ(b->samples[8], 32768);
}

TEST(Bbuf, ReadOutClampsAndLeaksByTheClampedOrTheFullLevel) {
  for (bool add : {false, true}) {
    bbuf_ptr b = unit_buffer();
    b->integrator = 40000 << 15;  // a level above full scale
    bbuf_end_frame(b.get(), 2);
    int16_t out[4] = {0, 0, 0, 0};
    // Setting leaks 64 times the clamped level a sample, adding 64 times the level before the
    // clamp.
    if (add) bbuf_drain_add(out, b.get(), 2);
    else bbuf_drain_set(out, b.get(), 2);
    EXPECT_EQ(out[0], 32767);
    // The second level is 39,921 before the clamp (the first leak took 40,000 x 64).
    const int32_t leaked = add ? 64 * 40000 + 64 * 39921 : 2 * 64 * 32767;
    EXPECT_EQ(b->integrator, (40000 << 15) - leaked);
  }
}

TEST(Bbuf, AddingReadOutSaturates) {
  bbuf_ptr b = unit_buffer();
  b->integrator = 10000 << 15;
  bbuf_end_frame(b.get(), 1);
  int16_t out[2] = {30000, 7};
  bbuf_drain_add(out, b.get(), 1);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 7);  // the other side is not touched
}

TEST(Bbuf, ClockRatiosOfTheMainPair) {
  struct Case {
    double fps;
    int lines;
    uint64_t factor;
    double per_frame;
  } cases[] = {
      {59.92274340431231, 262, 3698956963656ull, 735.95},
      {49.7014591857706, 313, 3733006799846ull, 887.30},
  };
  for (const Case& c : cases) {
    bbuf_ptr b(bbuf_create());
    // Frames x lines x 3420 is the input clock: about 53,693,175 for the first case.
    bbuf_set_clock_ratio(b.get(), c.fps * c.lines * 3420, 44100);
    EXPECT_EQ(b->factor, c.factor);
    EXPECT_NEAR(double(b->factor) * c.lines * 3420 / double(uint64_t(1) << 52), c.per_frame, 0.005);
  }
}

TEST(Bbuf, PartialReadKeepsTheRestAndItsPhase) {
  bbuf_ptr b(bbuf_create());
  bbuf_set_clock_ratio(b.get(), 53693175, 44100);
  bbuf_clear(b.get());
  bbuf_add_step(b.get(), 5000, 300000);  // sample ~246
  bbuf_end_frame(b.get(), 896040);       // 735 or 736 ready
  const int32_t ready = bbuf_samples_ready(b.get());
  // Only the whole part of the offset counts as ready samples; losing the fraction in a read would
  // shift later steps.
  const uint64_t fraction = b->offset & ((uint64_t(1) << 52) - 1);

  int16_t out[2] = {11, 22};
  EXPECT_EQ(bbuf_drain_set(out, b.get(), 0), 0);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(bbuf_samples_ready(b.get()), ready);

  std::vector<int16_t> first = drain(b.get(), 200);
  EXPECT_EQ(bbuf_samples_ready(b.get()), ready - 200);
  EXPECT_EQ(b->offset & ((uint64_t(1) << 52) - 1), fraction);
  std::vector<int16_t> rest = drain(b.get(), ready - 200);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int16_t v) { return v == 0; }));
  EXPECT_GT(*std::max_element(rest.begin(), rest.end()), 4900);
  // The step's 16 taps end well before the last ready sample, so a full drain must leave zeros;
  // leftovers would sound again.
  EXPECT_TRUE(std::all_of(b->samples, b->samples + BBUF_SIZE + BBUF_REACH, [](int32_t v) { return v == 0; }));
}

}  // namespace
