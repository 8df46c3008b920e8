/// @file FitSumsTest.cc
/// @brief The fit sums that a removal updates must equal the sums in list order, and the fast chi-square
/// test must decide as the sum in list order does, also at its limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "T3/detail/Chi2Bound.h"
#include "T3/detail/LineFit.h"
#include "T3/detail/RejectionPoints.h"
#include "T3/detail/SimdKernels.h"

namespace {

using eyet3::t3::detail::Chi2Exceeds;
using eyet3::t3::detail::ExactSum;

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

TEST(FirstLargestResidual, RanksAsARunningMaximum) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(rng() % 80);  // past 32: the vector search's blocks of sixteen and its tail
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[i] = coordinate(rng);
      // Repeated points make ties of the largest residual; a NaN must never be chosen.
      y[i] = trial % 3 == 0 && i > 0 && rng() % 3 == 0 ? y[i - 1] : coordinate(rng);
      if (trial % 3 == 0 && i > 0 && rng() % 3 == 0) x[i] = x[i - 1];
      if (trial % 7 == 0 && rng() % 5 == 0) y[i] = NAN;
    }
    const float a = coordinate(rng), b = coordinate(rng) / 10.0f;
    float best = 0.0f;
    int expected = -1;
    for (int i = 0; i < n; ++i) {
      const float d2 = eyet3::t3::detail::RankResidual2(x[i], y[i], a, b);
      if (d2 > best) best = d2, expected = i;
    }
    // Values after the n points are read but must play no part.
    std::vector<float> xp = x, yp = y;
    xp.resize(x.size() + 8, 1e30f);
    yp.resize(y.size() + 8, -1e30f);
    ASSERT_EQ(eyet3::t3::detail::FirstLargestResidual(xp.data(), yp.data(), n, a, b), expected) << "trial " << trial;
  }
}

// The chi-square of a line over points as the fits add it: squared residuals in double, in list order.
double OrderedChi2(const std::vector<float>& x, const std::vector<float>& y, float a, float b, bool positiveOnly) {
  double chi2 = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) chi2 += eyet3::t3::detail::Residual2(x[i], y[i], a, b, positiveOnly);
  return chi2;
}

TEST(JudgeChi2, NeverDisagreesWithTheOrderedSumAndDecidesAwayFromTheLimit) {
  std::mt19937 rng(23);
  struct Shape {
    const char* name;
    float y0, slope, spread;  // y = y0 + slope x + noise of about spread
    bool positiveOnly;
  };
  const std::vector<Shape> shapes = {
      {"track in degrees", 40.0f, 0.7f, 3.0f, false},
      {"noise across the camera", 0.0f, 0.0f, 90.0f, false},
      {"times in the second", 5.0e8f, -3000.0f, 900.0f, true},
      {"times near the end of the second", 9.99e8f, 2500.0f, 40.0f, true},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::uniform_real_distribution<float> elevation(1.0f, 30.0f), noise(-shape.spread, shape.spread);
    for (int trial = 0; trial < 60; ++trial) {
      const int n = 4 + static_cast<int>(rng() % 600);
      std::vector<float> x, y;
      eyet3::t3::detail::LineSums sums;
      eyet3::t3::detail::MomentSums moments;
      for (int i = 0; i < n; ++i) {
        x.push_back(elevation(rng));
        y.push_back(shape.y0 + shape.slope * x.back() + noise(rng));
        if (shape.positiveOnly && rng() % 10 == 0) y.back() = -100.0f;  // not a point of the fit
        if (shape.positiveOnly && !(y.back() > 0.0f)) continue;
        sums.Add(x.back(), y.back());
        moments.Add(x.back(), y.back());
      }
      // Take some points out again, as a rejection loop does.
      for (int k = 0; k < n / 3; ++k) {
        const std::size_t i = rng() % x.size();
        if (!shape.positiveOnly || y[i] > 0.0f) {
          sums.Remove(x[i], y[i]);
          moments.Remove(x[i], y[i]);
        }
        x.erase(x.begin() + static_cast<std::ptrdiff_t>(i));
        y.erase(y.begin() + static_cast<std::ptrdiff_t>(i));
      }
      float a = 0.0f, b = 0.0f;
      if (sums.n < 2 || !eyet3::t3::detail::SolveLine(sums, sums.n, a, b)) continue;
      const double chi2 = OrderedChi2(x, y, a, b, shape.positiveOnly);
      const double atLimit = chi2 / (sums.n - 1);
      const int terms = static_cast<int>(x.size());
      for (double factor : {0.5, 1.0 - 1e-6, 1.0 - 1e-13, 1.0, 1.0 + 1e-13, 1.0 + 1e-6, 2.0}) {
        const double limit = atLimit * factor;
        const eyet3::t3::detail::Chi2Verdict verdict = eyet3::t3::detail::JudgeChi2(moments, a, b, terms, limit);
        const bool exceeds = chi2 / (sums.n - 1) > limit;
        if (verdict != eyet3::t3::detail::Chi2Verdict::kUndecided) {
          ASSERT_EQ(verdict == eyet3::t3::detail::Chi2Verdict::kExceeds, exceeds)
              << "trial " << trial << " factor " << factor;
        }
        if (factor == 0.5 || factor == 2.0) {
          ASSERT_NE(verdict, eyet3::t3::detail::Chi2Verdict::kUndecided) << "trial " << trial << " factor " << factor;
        }
      }
    }
  }
  // Sums that cannot bound anything leave the question open.
  eyet3::t3::detail::MomentSums bad;
  bad.Add(1.0f, INFINITY);
  bad.Add(2.0f, 3.0f);
  EXPECT_EQ(eyet3::t3::detail::JudgeChi2(bad, 0.0f, 1.0f, 2, 5.0), eyet3::t3::detail::Chi2Verdict::kUndecided);
}

// The first of the largest positive squared residuals among the points not taken out, as a running maximum
// in list order finds it; -1 when none is positive.
int FirstLargestLeft(const std::vector<float>& x, const std::vector<float>& y, const std::vector<bool>& out, float a,
                     float b) {
  float best = 0.0f;
  int first = -1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (out[i]) continue;
    const float d2 = eyet3::t3::detail::RankResidual2(x[i], y[i], a, b);
    if (d2 > best) {
      best = d2;
      first = static_cast<int>(i);
    }
  }
  return first;
}

TEST(RejectionPoints, FindsTheFirstLargestAmongThePointsLeft) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 300);
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Coarse values make many equal residuals; a NaN never ranks.
      x[i] = static_cast<float>(rng() % 8);
      y[i] = trial % 2 == 0 ? static_cast<float>(rng() % 5) : static_cast<float>(rng() % 1000) * 0.37f;
      if (rng() % 50 == 0) y[i] = NAN;
    }
    eyet3::t3::detail::RejectionPoints points;
    for (int i = 0; i < n; ++i) points.Add(x[i], y[i]);
    std::vector<bool> out(static_cast<std::size_t>(n), false);
    for (int step = 0; step <= n; ++step) {
      const float a = static_cast<float>(rng() % 3), b = static_cast<float>(rng() % 3) * 0.5f;
      const int expected = FirstLargestLeft(x, y, out, a, b);
      ASSERT_EQ(points.Largest(a, b), expected) << "trial " << trial << " step " << step;
      std::vector<int> inPlay;
      points.ForEachInPlay([&](float px, float) { inPlay.push_back(static_cast<int>(px)); });
      std::vector<int> expectedInPlay;
      for (int i = 0; i < n; ++i)
        if (!out[static_cast<std::size_t>(i)]) expectedInPlay.push_back(static_cast<int>(x[i]));
      ASSERT_EQ(inPlay, expectedInPlay) << "trial " << trial << " step " << step;
      // Take out the point found, or any other.
      const int remove =
          expected >= 0 && rng() % 2 == 0 ? expected : static_cast<int>(rng() % static_cast<unsigned>(n));
      points.Remove(remove);
      out[static_cast<std::size_t>(remove)] = true;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(points.InPlay(i), !out[static_cast<std::size_t>(i)]);
        if (points.InPlay(i)) {
          ASSERT_EQ(points.X(i), x[i]);
        }
      }
    }
  }
}

TEST(RejectionPoints, TheWindowAnswersAsASearchOfEveryPoint) {
  // Many points and a line that moves a little between questions, as in a rejection loop; the point found
  // is mostly the one taken out. Coarse values make equal residuals; times far from 0 make large roundings.
  struct Shape {
    const char* name;
    float y0, slope, spread, lineStep;
    bool coarse;
  };
  const std::vector<Shape> shapes = {
      {"noise in degrees", 10.0f, 0.5f, 90.0f, 0.05f, false},
      {"a track in noise", 40.0f, -1.2f, 8.0f, 0.01f, false},
      {"coarse values", 0.0f, 1.0f, 30.0f, 0.5f, true},
      {"times in the second", 5.0e8f, 3000.0f, 2.0e5f, 300.0f, false},
      {"residuals as small as their rounding", 5.0e8f, 0.0f, 60.0f, 0.0f, false},
  };
  std::mt19937 rng(53);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::uniform_real_distribution<float> elevation(1.0f, 30.0f), unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 6; ++trial) {
      const int n = 1000 + static_cast<int>(rng() % 1800);  // windows are kept from 512 points in play
      std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
      eyet3::t3::detail::RejectionPoints points;
      for (int i = 0; i < n; ++i) {
        x[i] = elevation(rng);
        y[i] = shape.y0 + shape.slope * x[i] + shape.spread * unit(rng);
        if (shape.coarse) x[i] = std::floor(x[i]), y[i] = std::floor(y[i]);
        points.Add(x[i], y[i]);
      }
      std::vector<bool> out(static_cast<std::size_t>(n), false);
      float a = shape.y0, b = shape.slope;
      for (int step = 0; step < n - 3; ++step) {
        const int expected = FirstLargestLeft(x, y, out, a, b);
        ASSERT_EQ(points.Largest(a, b), expected) << "trial " << trial << " step " << step;
        const int remove =
            expected >= 0 && rng() % 8 != 0 ? expected : static_cast<int>(rng() % static_cast<unsigned>(n));
        points.Remove(remove);
        out[static_cast<std::size_t>(remove)] = true;
        a += shape.lineStep * unit(rng);
        b += shape.lineStep * 0.02f * unit(rng);
        if (shape.coarse) a = std::floor(a), b = std::floor(b * 4.0f) / 4.0f;
      }
      EXPECT_GT(points.WindowsTaken(), 0);
    }
  }
}

}  // namespace
