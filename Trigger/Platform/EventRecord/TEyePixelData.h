#pragma once
/// @file TEyePixelData.h
/// @brief Pixel trigger data of an eye: the trigger data of each mirror that has some.

#include <array>
#include <memory>

#include "EventRecord/TMirrorPixelData.h"

/// Pixel trigger data of the mirrors 1..6 of an eye; a mirror may have none.
class TEyePixelData {
 public:
  static constexpr unsigned kMaxMirrors = 6;

  /// Trigger data of mirror 1..6, null when the mirror has none.
  TMirrorPixelData* GetPixelData(unsigned int mirror) const {
    if (mirror < 1 || mirror > kMaxMirrors || !fPresent[mirror]) return nullptr;
    return fMirrors[mirror].get();
  }
  /// Gives mirror 1..6 trigger data with every word 0 (replacing what it had); null for another mirror.
  TMirrorPixelData* AddMirror(unsigned int mirror);
  /// Removes the trigger data of a mirror.
  void RemoveMirror(unsigned int mirror) {
    if (mirror >= 1 && mirror <= kMaxMirrors) fPresent[mirror] = false;
  }
  /// Removes every mirror's trigger data.
  void Clear() { fPresent.fill(false); }

 private:
  // Storage is kept when a mirror is removed, so that refilling an event allocates nothing.
  std::array<std::unique_ptr<TMirrorPixelData>, kMaxMirrors + 1> fMirrors;
  std::array<bool, kMaxMirrors + 1> fPresent{};
};
