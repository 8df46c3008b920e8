#pragma once
/// @file RejectionPoints.h
/// @brief The points of a rejection loop in list order, with the search for the first largest residual.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eyet3::t3::detail {

/// The points (x, y) of a rejection loop, in list order, from which points are taken out one at a time.
///
/// A point taken out is only marked (its y becomes NaN, which never ranks) and the arrays are closed up
/// once the marked points reach a quarter of those left, so that neither a removal nor a search moves
/// the whole array; the order of the points in play is the list's.
///
/// Among many points the search looks first at a window: copies of the points that lay farthest from a
/// reference line. A point outside it lies, from any other line, at most its distance from the reference
/// line plus how far the two lines part over the points' x range plus the rounding of both residuals; when
/// that bound stays below the largest residual found in the window (by a margin that rounding of the square
/// cannot close), no point outside can be the first of the largest, and the window's answer is the answer.
/// Otherwise the window is taken again about the current line, and if even that cannot decide, every
/// point is searched, for a while (growing each time) without trying a window.
class RejectionPoints {
 public:
  RejectionPoints() { Clear(); }
  /// Room for n points, so that later loops allocate nothing.
  void Reserve(std::size_t n);
  /// Starts over with no point.
  void Clear();
  /// Appends the next point of the list.
  void Add(float x, float y);

  /// Number of points in play.
  int InPlay() const { return fInPlay; }
  /// The coordinates of the point at list index i (as the list stood when the points were added), while
  /// it is in play.
  float X(int i) const { return fX[static_cast<std::size_t>(fPosition[static_cast<std::size_t>(i)])]; }
  float Y(int i) const { return fY[static_cast<std::size_t>(fPosition[static_cast<std::size_t>(i)])]; }
  /// Whether the point at list index i is still in play.
  bool InPlay(int i) const { return fOut[static_cast<std::size_t>(i)] == 0; }
  /// The list index of the first point with the largest positive squared residual from the
  /// line a + b x, in single precision as (y - (x b + a))^2; -1 when none is positive.
  int Largest(float a, float b);
  /// Takes the point of list index i out of play.
  void Remove(int i);

  /// How many times the window was taken since Clear (for tests).
  int WindowsTaken() const { return fWindowsTaken; }

  /// The chi-square terms of the points in play in list order: `add(x, y)` for each.
  template <class Add>
  void ForEachInPlay(Add add) const {
    for (std::size_t k = 0; k < fSize; ++k)
      if (fIndex[k] >= 0) add(fX[k], fY[k]);
  }

 private:
  void CloseUp();
  int SearchAll(float a, float b);
  void TakeWindow(float a, float b);

  // The arrays hold fSize points (in play or marked) and 8 padding elements that never rank.
  std::vector<float> fX, fY;
  std::vector<int> fIndex;     // list index of each point; -1 once taken out
  std::vector<int> fPosition;  // position in the arrays of each list index
  std::vector<uint8_t> fOut;   // per list index: taken out
  std::size_t fSize = 0;
  int fInPlay = 0;
  int fMarked = 0;

  // The points' extent, fixed at the first search: x range, largest |x| and |y|, and whether the window
  // bound holds for them at all (finite and moderate values).
  bool fExtentKnown = false;
  bool fWindowUsable = false;
  double fXLow = 0.0, fXHigh = 0.0, fXMax = 0.0, fYMax = 0.0;
  // The window: copies of its points in list order (8 padding elements after them), their list indices,
  // the reference line, and a bound on |residual| from that line of every point in play outside it.
  bool fWindowValid = false;
  std::vector<float> fWindowX, fWindowY;
  std::vector<int> fWindowIndex;
  std::vector<int> fWindowAt;  // per list index: position in the window, -1 when not in it
  std::size_t fWindowSize = 0;
  float fRefA = 0.0f, fRefB = 0.0f;
  double fOutsideBound = 0.0;
  double fShare = 0.25;  // the window takes the points whose squared residual is at least this share of the largest
  std::vector<int> fScratch;
  int fPlainSearches = 0;  // questions to answer by searching every point before a window is tried again
  int fBackOff = 16;       // the next such pause; doubles each time a fresh window cannot decide
  int fWindowsTaken = 0;
};

}  // namespace eyet3::t3::detail
