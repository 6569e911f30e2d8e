#pragma once
// The levels a producer entered into a step buffer with one output sample per input
// sample and no phase (factor 2^52, offset 0): each fast step at time k lands whole on
// tap k + 7, so summing those taps gives the level of samples 0..n-1.
#include <cstdint>
#include <vector>

#include "audio/bbuf.h"

inline std::vector<int32_t> step_levels(const bbuf* b, int n) {
  std::vector<int32_t> v;
  int64_t sum = 0;
  for (int k = 0; k < n; ++k) {
    sum += b->samples[k + 7];
    v.push_back(static_cast<int32_t>(sum / 32768));
  }
  return v;
}
