/// @file SltPatternTablesTest.cc
/// @brief Properties of the pattern offset tables.

#include "PatternGeometry.h"
#include "SltPattern/SltPattern.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace pg = eyet3::test::pattern_geometry;

namespace {

// Checks the two tables of pixel differences, one for odd and one for even starting rows, against
// known triples and rules for whole tables. Classes count from 1 to kNPattern while table rows
// start at 0, so class p is row p - 1. Rows are copied into std::array so that they compare by
// value, element by element.
std::array<int, 3> Row(const short (&d)[3]) { return {d[0], d[1], d[2]}; }

TEST(SltPatternTables, KnownClasses) {
  using T = std::array<int, 3>;
  EXPECT_EQ(Row(SltPattern::fgDiffOdd[0]), (T{2, 4, 23}));
  EXPECT_EQ(Row(SltPattern::fgDiffEven[0]), (T{1, 2, 4}));
  // Class 53: the horizontal line of four pixels.
  EXPECT_EQ(Row(SltPattern::fgDiffOdd[52]), (T{22, 44, 66}));
  EXPECT_EQ(Row(SltPattern::fgDiffEven[52]), (T{22, 44, 66}));
}

TEST(SltPatternTables, RowsAscendingAndClassesNumberedByOddTriple) {
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    SCOPED_TRACE(p);
    for (bool odd : {true, false}) {
      const auto d = Row(pg::Diffs(p, odd));
      EXPECT_LT(d[0], d[1]);
      EXPECT_LT(d[1], d[2]);
    }
    if (p > 1) {
      // The comparison is lexicographic and strict, so a repeated odd triple fails as well as a
      // misplaced one.
      EXPECT_LT(Row(SltPattern::fgDiffOdd[p - 2]), Row(SltPattern::fgDiffOdd[p - 1]));
    }
  }
}

TEST(SltPatternTables, PixelsLieInWindowAfterTheStartingPixel) {
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    for (bool odd : {true, false}) {
      SCOPED_TRACE(testing::Message() << "class " << p << (odd ? " odd" : " even"));
      for (short d : pg::Diffs(p, odd)) {
        const auto step = pg::WindowStep(d);
        ASSERT_TRUE(step.has_value()) << "difference " << d << " leaves the window";
      }
      // The starting pixel has the smallest x, and of those the lowest row.
      const auto shape = pg::Shape(p, odd);
      // A shape is a set, so two differences leading to one pixel would leave fewer than four.
      ASSERT_EQ(shape.size(), 4u);
      EXPECT_EQ(*shape.begin(), (pg::Pixel{0, 0}));
    }
  }
}

TEST(SltPatternTables, OddAndEvenRowsDescribeOneShapeAndShapesAreDistinct) {
  std::set<std::set<pg::Pixel>> shapes;
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    SCOPED_TRACE(p);
    const auto shape = pg::Shape(p, true);
    EXPECT_EQ(shape, pg::Shape(p, false));
    shapes.insert(shape);
  }
  // Equal shapes collapse in the set, which lowers its size below kNPattern.
  EXPECT_EQ(shapes.size(), static_cast<std::size_t>(SltPattern::kNPattern));
}

}  // namespace
