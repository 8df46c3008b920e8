#pragma once
/// @file SimRandom.h
/// @brief The simulator's own random numbers: a fixed generator and fixed sampling methods.
///
/// Everything here is written out so that a seed gives the same numbers with any
/// compiler and standard library (the standard distributions differ between them).

#include <cmath>
#include <cstdint>
#include "Kestrel/Angles.h"

namespace eyet3::sim {

/// One step of splitmix64: a well-mixed 64-bit value from a counter.
inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

/// A hash of two 64-bit words, for deriving independent streams (event i of seed s, pixel p, ...).
inline uint64_t HashPair(uint64_t a, uint64_t b) {
  uint64_t s = a;
  const uint64_t ha = SplitMix64(s);
  s = b ^ ha;
  return SplitMix64(s);
}

/// xoshiro256** generator with the simulator's sampling methods.
class Random {
 public:
  /// A generator whose state is filled from splitmix64 of the seed.
  explicit Random(uint64_t seed) {
    uint64_t s = seed;
    for (auto& w : fS) w = SplitMix64(s);
  }

  /// The next 64 random bits.
  uint64_t Next() {
    const uint64_t result = Rotl(fS[1] * 5, 7) * 9;
    const uint64_t t = fS[1] << 17;
    fS[2] ^= fS[0];
    fS[3] ^= fS[1];
    fS[1] ^= fS[2];
    fS[0] ^= fS[3];
    fS[2] ^= t;
    fS[3] = Rotl(fS[3], 45);
    return result;
  }

  /// Uniform in [0, 1), 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  /// Uniform in [a, b).
  double Uniform(double a, double b) { return a + (b - a) * Uniform(); }
  /// Uniform integer in [0, n), n > 0 (multiply-shift; the bias is far below any effect here).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32); }
  /// Uniform integer in [a, b] inclusive.
  int Int(int a, int b) { return a + static_cast<int>(Below(static_cast<uint32_t>(b - a + 1))); }

  /// Standard normal by the Box-Muller transform (for event parameters).
  double Normal() {
    if (fHaveSpare) {
      fHaveSpare = false;
      return fSpare;
    }
    double u1 = Uniform();
    while (u1 <= 0.0) u1 = Uniform();
    const double u2 = Uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 2.0 * Kestrel::kPi * u2;
    fSpare = r * std::sin(a);
    fHaveSpare = true;
    return r * std::cos(a);
  }

  /// A fast approximately normal number (mean 0, variance 1, |z| < 3.47) from the sum of
  /// four 16-bit uniforms: used for noise samples, which are summed and filtered anyway.
  double FastNormal() {
    const uint64_t x = Next();
    const int64_t s = static_cast<int64_t>(x & 0xFFFF) + static_cast<int64_t>((x >> 16) & 0xFFFF) +
                      static_cast<int64_t>((x >> 32) & 0xFFFF) + static_cast<int64_t>(x >> 48) - 2 * 65535;
    // Variance of one 16-bit uniform is (65536^2 - 1) / 12; four of them sum to 65536^2 / 3.
    return static_cast<double>(s) * kFastNormalScale;
  }

  /// Two fast approximately normal numbers (mean 0, variance 1, |z| < 2.45) from one draw, each
  /// the sum of two 16-bit uniforms: for noise samples that are filtered and summed before they matter.
  void FastNormalPair(double& a, double& b) {
    const uint64_t x = Next();
    const int64_t s = static_cast<int64_t>(x & 0xFFFF) + static_cast<int64_t>((x >> 16) & 0xFFFF) - 65535;
    const int64_t t = static_cast<int64_t>((x >> 32) & 0xFFFF) + static_cast<int64_t>(x >> 48) - 65535;
    a = static_cast<double>(s) * kFastPairScale;
    b = static_cast<double>(t) * kFastPairScale;
  }

  /// Exponential with mean 1.
  double Exponential() {
    double u = Uniform();
    while (u <= 0.0) u = Uniform();
    return -std::log(u);
  }

  /// Poisson with mean lambda >= 0: exact by inversion below 30, normal approximation above.
  uint32_t Poisson(double lambda) {
    if (!(lambda > 0.0)) return 0;
    if (lambda < 30.0) {
      const double u = Uniform();
      double p = std::exp(-lambda);
      double cdf = p;
      uint32_t k = 0;
      while (u > cdf && k < 200) {
        ++k;
        p *= lambda / k;
        cdf += p;
      }
      return k;
    }
    const double v = std::floor(lambda + std::sqrt(lambda) * Normal() + 0.5);
    return v <= 0.0 ? 0u : static_cast<uint32_t>(v);
  }

 private:
  static constexpr double kFastNormalScale = 1.0 / 37837.22;  // 1 / (65536 / sqrt(3))
  static constexpr double kFastPairScale = 1.0 / 26754.78;    // 1 / (65536 / sqrt(6))
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t fS[4];
  double fSpare = 0.0;
  bool fHaveSpare = false;
};

}  // namespace eyet3::sim
