#pragma once
/// @file SimdKernels.h
/// @brief The loops that have instruction-set paths: the pedestal sums of a trace (SSE2) and the residual
/// searches of the rejection loops (AVX2). Each gives exactly what its scalar loop gives; the scalar loop
/// stands beside it in SimdKernels.cc and runs where the instruction set is missing.

#include <cstdint>

#include "TFADCData.h"

namespace eyet3::t3::detail {

/// Sums of the 12-bit values of the first n trace words and of their squares, in whole numbers.
void PedestalSums(const TFADCWord* trace, int n, uint64_t& sum, uint64_t& sum2);

/// The first index of the largest positive single-precision squared residual (y - (x b + a))^2 over n points
/// (-1 when none is positive; a NaN never counts). x and y must be readable up to n rounded up to a
/// multiple of 8; what lies past n plays no part.
int FirstLargestResidual(const float* x, const float* y, int n, float a, float b);

/// Writes to `at`, in ascending order, the indices of the points whose single-precision squared residual from
/// a + b x is at least `least` (a NaN never is), and gives their number; readable as FirstLargestResidual.
int CollectAtLeast(const float* x, const float* y, int n, float a, float b, float least, int* at);

}  // namespace eyet3::t3::detail
