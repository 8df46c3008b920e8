#pragma once
/// @file T3PixelList.h
/// @brief The event's ordered, owning list of selected pixels.

#include <cstdio>
#include <ostream>
#include <vector>

#include "T3/T3BlockCache.h"
#include "T3/T3PixelSel.h"

/// Ordered list of the selected pixels of one event; it owns its records.
class T3PixelList {
 public:
  T3PixelList() = default;
  /// Destroys every record, front first.
  virtual ~T3PixelList();
  T3PixelList(const T3PixelList&) = delete;
  T3PixelList& operator=(const T3PixelList&) = delete;

  /// A list is made and destroyed for every event: its memory and its array's are recycled (T3BlockCache).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  /// Prints one line per record on a libc FILE.
  virtual void Show(FILE* str);
  /// Prints one line per record.
  virtual void Show(std::ostream& ostr);

  /// Appends a record; the list takes ownership.
  void AddT3Pixel(T3PixelSel* pix) { fT3List.push_back(pix); }
  /// Number of records.
  int GetT3Pixels() const { return static_cast<int>(fT3List.size()); }
  /// The record at an index; logs an error and gives null past the end.
  T3PixelSel* GetPixel(unsigned int pix) const { return pix < fT3List.size() ? fT3List[pix] : OutOfBounds(pix); }
  /// Destroys the record at an index, moving the later ones down; logs a warning past the end.
  void DeleteT3Pixel(unsigned int i);
  /// Destroys, in index order, every record whose index `remove(index)` names, the others keeping their order.
  template <class Remove>
  void DeleteT3PixelsIf(Remove remove) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fT3List.size(); ++i) {
      if (remove(static_cast<unsigned int>(i)))
        delete fT3List[i];
      else
        fT3List[kept++] = fT3List[i];
    }
    fT3List.resize(kept);
  }

 private:
  /// Logs the out-of-bounds index and gives null.
  T3PixelSel* OutOfBounds(unsigned int pix) const;

  std::vector<T3PixelSel*, T3BlockAllocator<T3PixelSel*>> fT3List;
};
