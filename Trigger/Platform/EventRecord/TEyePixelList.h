#pragma once
/// @file TEyePixelList.h
/// @brief The event's list of pixels that carry FADC traces.

#include <vector>

#include "Kestrel/Fd.h"

/// Ordered list of the event's read-out pixels; the same pixel may appear twice.
class TEyePixelList {
 public:
  /// Number of entries.
  unsigned int GetNumPixels() const { return static_cast<unsigned int>(fPixels.size()); }
  /// The entry at an index, null past the end.
  const Kestrel::_FdPixelNumber* GetPixel(unsigned int index) const {
    return index < fPixels.size() ? &fPixels[index] : nullptr;
  }
  /// Appends an entry.
  void AddPixel(Kestrel::_FdPixelNumber pixel) { fPixels.push_back(pixel); }
  /// Removes every entry (the storage is kept).
  void Clear() { fPixels.clear(); }
  /// Reserves room for n entries.
  void Reserve(unsigned int n) { fPixels.reserve(n); }

 private:
  std::vector<Kestrel::_FdPixelNumber> fPixels;
};
