/// @file SltPatternFinderTest.cc
/// @brief Pattern recognition in the pixel bits of one trigger bin.

#include "PatternGeometry.h"
#include "SltPattern/SltPattern.h"
#include "SltPattern/SltPatternFinder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pg = eyet3::test::pattern_geometry;

namespace {

/// The row masks of one bin, filled pixel by pixel.
struct Bin {
  std::uint32_t bits[SltPatternFinder::kNColumn + 1] = {};

  void Set(const pg::Pixel& px) { bits[px.first] |= 1u << (px.second - 1); }
  void SetLinear(int index) { Set({(index - 1) / pg::kNRow + 1, (index - 1) % pg::kNRow + 1}); }

  /// Pattern class per column, 1..20 (index 0 of the result is column 1).
  std::vector<int> Find() const {
    std::uint8_t cls[SltPatternFinder::kNColumn + 1];
    SltPatternFinder::Find(bits, cls);
    EXPECT_EQ(cls[0], 0);
    return std::vector<int>(cls + 1, cls + SltPatternFinder::kNColumn + 1);
  }
};

/// Expected result: the given class in the given column, nothing elsewhere.
std::vector<int> Only(int col, int cls) {
  std::vector<int> v(SltPatternFinder::kNColumn, 0);
  v[col - 1] = cls;
  return v;
}

// Every class at every starting pixel: found exactly where all four pixels fit in
// the camera. Where a pixel falls outside, its linear-index neighbour (the pixel a
// search through the linear index would wrap to) is set instead, and the class
// must not be found.
TEST(SltPatternFinder, EveryClassAtEveryStartingPixel) {
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    int nInside = 0;
    for (int col = 1; col <= pg::kNColumn; ++col) {
      for (int row = 1; row <= pg::kNRow; ++row) {
        SCOPED_TRACE(testing::Message() << "class " << p << " at (" << col << ", " << row << ")");
        const auto px = pg::PatternPixels(p, col, row);
        const int start = (col - 1) * pg::kNRow + row;
        const short(&diff)[3] = pg::Diffs(p, row % 2 != 0);
        Bin bin;
        bool inside = true;
        for (int m = 0; m < 4; ++m) {
          if (pg::InCamera(px[m])) {
            bin.Set(px[m]);
            continue;
          }
          inside = false;
          const int wrapped = start + diff[m - 1];
          if (wrapped >= 1 && wrapped <= pg::kNColumn * pg::kNRow) bin.SetLinear(wrapped);
        }
        const auto found = bin.Find();
        if (inside) {
          ++nInside;
          ASSERT_EQ(found, Only(col, p));
        } else {
          ASSERT_NE(found[col - 1], p);
        }
      }
    }
    EXPECT_GT(nInside, 0) << "class " << p << " never fits";
  }
}

TEST(SltPatternFinder, ThreePixelsOfAClassAreNoPattern) {
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    for (int row : {9, 10}) {
      const auto px = pg::PatternPixels(p, 6, row);
      for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(testing::Message() << "class " << p << " row " << row << " without pixel " << missing);
        Bin bin;
        for (int m = 0; m < 4; ++m)
          if (m != missing) bin.Set(px[m]);
        EXPECT_EQ(bin.Find(), std::vector<int>(SltPatternFinder::kNColumn, 0));
      }
    }
  }
}

struct MultiCase {
  std::string name;
  std::vector<pg::Pixel> pixels;
  std::vector<int> expected;
};

// Horizontal lines are class 53; the zig-zag up column 2 from an odd row is class 1.
TEST(SltPatternFinder, SeveralPatternsInOneColumn) {
  const std::vector<MultiCase> cases = {
      {"two classes start in one column",
       {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 11}, {2, 13}, {2, 15}, {3, 12}},
       Only(2, SltPatternFinder::kMultiPattern)},
      {"one class twice in one column, odd and even rows",
       {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 12}, {3, 12}, {4, 12}, {5, 12}},
       Only(2, 53)},
      {"one class in two columns",
       {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {9, 12}, {10, 12}, {11, 12}, {12, 12}},
       [] {
         auto v = Only(2, 53);
         v[8] = 53;
         return v;
       }()},
      // A five-pixel track holds several four-pixel classes starting at its first
      // pixel and the full line of four starting at its second.
      {"five-pixel horizontal track",
       {{3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}},
       [] {
         auto v = Only(3, SltPatternFinder::kMultiPattern);
         v[3] = 53;
         return v;
       }()},
  };
  for (const MultiCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bin bin;
    for (const pg::Pixel& px : c.pixels) bin.Set(px);
    EXPECT_EQ(bin.Find(), c.expected);
  }
}

TEST(SltPatternFinder, BitsOutsideTheRowsAreIgnored) {
  Bin bin;
  for (std::uint32_t& w : bin.bits) w = 0xffc00000u;  // bits 22..31, and column 0 entirely
  bin.bits[0] = 0xffffffffu;
  // Class 1 from (5, 19) needs row 23; only its three pixels in the camera are set.
  for (const pg::Pixel& px : {pg::Pixel{5, 19}, pg::Pixel{5, 21}, pg::Pixel{6, 20}}) bin.Set(px);
  // A complete horizontal line in column 1, which column 0 must not disturb.
  for (int col = 1; col <= 4; ++col) bin.Set({col, 1});
  EXPECT_EQ(bin.Find(), Only(1, 53));
}

TEST(SltPatternFinder, EmptyBinHasNoPattern) {
  EXPECT_EQ(Bin().Find(), std::vector<int>(SltPatternFinder::kNColumn, 0));
}

}  // namespace
