#pragma once
/// @file RejectionPoints.h
/// @brief The points of a rejection loop in list order, with the search for the first largest residual.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace t3fit {

/// The points (x, y) of a rejection loop, in list order, from which points are taken out one at a time.
///
/// A point taken out is only marked (its y becomes NaN, which never ranks) and the arrays are closed up
/// once the marked points reach a quarter of those left, so that neither a removal nor a search moves
/// the whole array; the order of the points in play is the list's.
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
  int Largest(float a, float b) const;
  /// Takes the point of list index i out of play.
  void Remove(int i);

  /// The chi-square terms of the points in play in list order: `add(x, y)` for each.
  template <class Add>
  void ForEachInPlay(Add add) const {
    for (std::size_t k = 0; k < fSize; ++k)
      if (fIndex[k] >= 0) add(fX[k], fY[k]);
  }

 private:
  void CloseUp();

  // The arrays hold fSize points (in play or marked) and 8 padding elements that never rank.
  std::vector<float> fX, fY;
  std::vector<int> fIndex;      // list index of each point; -1 once taken out
  std::vector<int> fPosition;   // position in the arrays of each list index
  std::vector<uint8_t> fOut;    // per list index: taken out
  std::size_t fSize = 0;
  int fInPlay = 0;
  int fMarked = 0;
};

}  // namespace t3fit
