/// @file FitSumsTest.cc
/// @brief The fit sums that a removal updates must equal the sums in list order, and the fast chi-square
/// test must decide as the sum in list order does, also at its limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "FitSums.h"

namespace {

using t3fit::Chi2Exceeds;
using t3fit::ExactSum;

double OrderedSum(const std::vector<float>& terms, std::size_t skip) {
  double s = 0.0;
  for (std::size_t i = 0; i < terms.size(); ++i)
    if (i != skip) s += terms[i];
  return s;
}

TEST(ExactSum, RemovingATermGivesTheOrderedSumOfTheRest) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> elevation(0.5f, 40.0f), azimuth(-180.0f, 180.0f);
  for (auto* draw : {&elevation, &azimuth}) {
    std::vector<float> terms(500);
    for (float& t : terms) t = (*draw)(rng);
    ExactSum sum;
    for (float t : terms) sum.Add(t);
    ASSERT_TRUE(sum.Exact());
    // Take terms out one after the other, always comparing with the rest added in order.
    std::vector<float> rest = terms;
    for (int k = 0; k < 200; ++k) {
      const std::size_t i = rng() % rest.size();
      sum.Remove(rest[i]);
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      ASSERT_EQ(sum.sum, OrderedSum(rest, rest.size())) << "after " << k + 1 << " removals";
    }
  }
}

TEST(ExactSum, TermsTooFarApartOrNotFiniteAreNotExact) {
  struct Case {
    const char* name;
    std::vector<float> terms;
    bool exact;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, true},
      {"zeros", {0.0f, -0.0f}, true},
      {"degrees", {12.5f, 0.001f, 33.0f}, true},
      {"a tiny term beside a large one", {1.0e-10f, 3.0e6f}, false},
      {"infinity", {1.0f, INFINITY}, false},
      {"not a number", {1.0f, NAN}, false},
      {"subnormal beside one", {1.0e-40f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    ExactSum sum;
    for (float t : c.terms) sum.Add(t);
    EXPECT_EQ(sum.Exact(), c.exact) << c.name;
  }
}

TEST(Chi2Exceeds, DecidesAsTheOrderedSumAlsoAtTheLimit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> residual(-4.0, 4.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 400);
    std::vector<double> terms(static_cast<std::size_t>(n));
    for (double& t : terms) {
      const double r = residual(rng);
      t = r * r;
    }
    double ordered = 0.0;
    for (double t : terms) ordered += t;
    const auto term = [&](int i) { return terms[static_cast<std::size_t>(i)]; };
    // A limit far from the sum, and limits that put the ordered sum exactly at and one step around it.
    const double atLimit = ordered / (n - 1);
    for (double limit : {5.0, atLimit, std::nextafter(atLimit, 0.0), std::nextafter(atLimit, 1e300)})
      ASSERT_EQ(Chi2Exceeds(term, n, n, limit), ordered / (n - 1) > limit) << "trial " << trial << " limit " << limit;
  }
  const std::vector<double> withNan = {1.0, NAN, 2.0};
  EXPECT_FALSE(Chi2Exceeds([&](int i) { return withNan[static_cast<std::size_t>(i)]; }, 3, 3, 5.0));
}

TEST(PassOverPoints, RanksAsARunningMaximumAndAddsTheChiSquare) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(rng() % 40);
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[i] = coordinate(rng);
      // Repeated points make ties of the largest residual; a NaN must never be chosen; times <= 0 stay out.
      y[i] = trial % 3 == 0 && i > 0 && rng() % 3 == 0 ? y[i - 1] : coordinate(rng);
      if (trial % 3 == 0 && i > 0 && rng() % 3 == 0) x[i] = x[i - 1];
      if (trial % 7 == 0 && rng() % 5 == 0) y[i] = NAN;
    }
    const float a = coordinate(rng), b = coordinate(rng) / 10.0f;
    const bool positiveOnly = trial % 2 == 1;
    float best = 0.0f;
    int expected = -1;
    double ordered = 0.0;
    for (int i = 0; i < n; ++i) {
      const float d2 = t3fit::RankResidual2(x[i], y[i], a, b);
      if (d2 > best) best = d2, expected = i;
      ordered += t3fit::Residual2(x[i], y[i], a, b, positiveOnly);
    }
    // Exactly n readable points, and points followed by readable values that must play no part.
    std::vector<float> xp = x, yp = y;
    xp.resize(x.size() + 8, 1e30f);
    yp.resize(y.size() + 8, -1e30f);
    for (int readable : {n, n + 8}) {
      const t3fit::PointPass pass = t3fit::PassOverPoints(xp.data(), yp.data(), n, a, b, positiveOnly, readable);
      ASSERT_EQ(pass.largest, expected) << "trial " << trial << " readable " << readable;
      if (std::isfinite(ordered)) {
        ASSERT_NEAR(pass.chi2, ordered, 1e-12 * ordered) << "trial " << trial << " readable " << readable;
      }
    }
  }
}

}  // namespace
