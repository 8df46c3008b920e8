/// @file GeneratePatternTables.cc
/// @brief Derives the 108 trigger pattern classes and prints SltPatternTables.cc.
///
/// Usage: GeneratePatternTables [output-file]   (standard output without a file)
///
/// A class is a set of four pixels out of a digitised straight five-pixel
/// track segment. Shapes are handled in doubled camera-plane coordinates
/// (X = 2x, Y = row), in which every pixel centre is an integer point and
/// a translation of the grid is any integer vector with X and Y of equal parity.

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::pair<int, int>;  // (X, Y) = (2x, row)
using Shape = std::vector<Point>;   // sorted; first point is the starting pixel

constexpr int kSegmentSteps = 4;
constexpr int kNExpectedSegments = 39;
constexpr int kNExpectedClasses = 108;
constexpr int kPixelsPerColumn = 22;

// The six neighbour steps, in angular order, so that i and i+1 (mod 6) are
// 60 degrees apart.
constexpr std::array<Point, 6> kSteps = {{{2, 0}, {1, 1}, {-1, 1}, {-2, 0}, {-1, -1}, {1, -1}}};

// Translates a pixel set so that its starting pixel (smallest x, then smallest
// row) is the origin; the sorted order of (X, Y) puts it first.
Shape Normalise(Shape s) {
  std::sort(s.begin(), s.end());
  const Point origin = s.front();
  for (Point& p : s) {
    p.first -= origin.first;
    p.second -= origin.second;
  }
  return s;
}

// True when any two runs of equal length of the step word contain the
// second direction a number of times differing by at most one.
bool IsBalanced(const std::array<int, kSegmentSteps>& isSecond) {
  for (int len = 1; len < kSegmentSteps; ++len) {
    int lo = len, hi = 0;
    for (int start = 0; start + len <= kSegmentSteps; ++start) {
      int n = 0;
      for (int k = start; k < start + len; ++k) n += isSecond[k];
      lo = std::min(lo, n);
      hi = std::max(hi, n);
    }
    if (hi - lo > 1) return false;
  }
  return true;
}

// All digitised straight five-pixel segments, up to translation.
std::set<Shape> FiveSegments() {
  std::set<Shape> segments;
  for (int first = 0; first < 6; ++first) {
    const int second = (first + 1) % 6;  // the other adjacent pair is covered by first - 1
    for (int word = 0; word < (1 << kSegmentSteps); ++word) {
      std::array<int, kSegmentSteps> isSecond{};
      for (int k = 0; k < kSegmentSteps; ++k) isSecond[k] = (word >> k) & 1;
      if (!IsBalanced(isSecond)) continue;
      Shape chain{{0, 0}};
      for (int k = 0; k < kSegmentSteps; ++k) {
        const Point& step = kSteps[isSecond[k] ? second : first];
        chain.push_back({chain.back().first + step.first, chain.back().second + step.second});
      }
      segments.insert(Normalise(chain));
    }
  }
  return segments;
}

// All four-pixel sets obtained by dropping one pixel of a segment, up to translation.
std::set<Shape> FourPixelSets(const std::set<Shape>& segments) {
  std::set<Shape> sets;
  for (const Shape& seg : segments) {
    for (std::size_t drop = 0; drop < seg.size(); ++drop) {
      Shape s;
      for (std::size_t k = 0; k < seg.size(); ++k)
        if (k != drop) s.push_back(seg[k]);
      sets.insert(Normalise(s));
    }
  }
  return sets;
}

using Triple = std::array<int, 3>;

// Linear-index differences of a normalised shape for a starting pixel in a
// row of the given parity (1 odd, 0 even), ascending.
Triple Differences(const Shape& s, int startOdd) {
  Triple d{};
  for (int m = 1; m <= 3; ++m) {
    const int dX = s[m].first, dRow = s[m].second;
    const int rowOdd = (startOdd + dRow) & 1;
    // X = 2 * column + (row odd); the column offset follows from the X offset.
    const int dCol = (startOdd + dX - rowOdd) / 2;
    d[m - 1] = dCol * kPixelsPerColumn + dRow;
  }
  std::sort(d.begin(), d.end());
  return d;
}

struct PatternClass {
  Triple odd;
  Triple even;
};

bool Fail(const std::string& what) {
  std::cerr << "GeneratePatternTables: " << what << '\n';
  return false;
}

bool Verify(std::size_t nSegments, const std::vector<PatternClass>& classes) {
  if (nSegments != kNExpectedSegments)
    return Fail("found " + std::to_string(nSegments) + " five-pixel segments, expected 39");
  if (classes.size() != kNExpectedClasses)
    return Fail("found " + std::to_string(classes.size()) + " pattern classes, expected 108");
  for (std::size_t i = 1; i < classes.size(); ++i)
    if (classes[i - 1].odd == classes[i].odd) return Fail("two classes share an odd-row triple");
  const PatternClass& c1 = classes[0];
  const PatternClass& c53 = classes[52];
  if (c1.odd != Triple{2, 4, 23} || c1.even != Triple{1, 2, 4}) return Fail("class 1 is not (2, 4, 23) / (1, 2, 4)");
  if (c53.odd != Triple{22, 44, 66} || c53.even != Triple{22, 44, 66})
    return Fail("class 53 is not the horizontal line (22, 44, 66)");
  return true;
}

void PrintTable(std::ostream& out, const char* name, const std::vector<PatternClass>& classes, bool odd) {
  out << "const short SltPattern::" << name << "[SltPattern::kNPattern][3] = {\n";
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const Triple& t = odd ? classes[i].odd : classes[i].even;
    char line[64];
    std::snprintf(line, sizeof line, "  {%3d, %3d, %3d},  // %zu\n", t[0], t[1], t[2], i + 1);
    out << line;
  }
  out << "};\n";
}

void PrintSource(std::ostream& out, const std::vector<PatternClass>& classes) {
  out << "// Generated by GeneratePatternTables "
         "(Trigger/Platform/SltPattern/generator/GeneratePatternTables.cc); do not edit.\n"
         "// Regenerate with the build target RegeneratePatternTables.\n"
         "\n"
         "#include \"SltPattern/SltPattern.h\"\n"
         "\n"
         "static_assert(sizeof(short) == 2, \"the offset tables hold signed 16-bit entries\");\n"
         "\n"
         "// Class p is row p - 1; differences of linear pixel index from the starting pixel.\n"
         "\n";
  PrintTable(out, "fgDiffOdd", classes, true);
  out << '\n';
  PrintTable(out, "fgDiffEven", classes, false);
}

}  // namespace

/// Derives the pattern classes, checks them and writes the table source.
int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: GeneratePatternTables [output-file]\n";
    return 2;
  }
  const std::set<Shape> segments = FiveSegments();
  std::vector<PatternClass> classes;
  for (const Shape& s : FourPixelSets(segments)) classes.push_back({Differences(s, 1), Differences(s, 0)});
  std::sort(classes.begin(), classes.end(), [](const PatternClass& a, const PatternClass& b) { return a.odd < b.odd; });
  if (!Verify(segments.size(), classes)) return 1;

  std::ostringstream source;
  PrintSource(source, classes);
  if (argc == 1) {
    std::cout << source.str();
    return std::cout ? 0 : 1;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << source.str();
  file.close();
  if (!file) {
    std::cerr << "GeneratePatternTables: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
