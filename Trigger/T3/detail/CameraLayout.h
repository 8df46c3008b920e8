#pragma once
/// @file CameraLayout.h
/// @brief The camera grid and the trigger window as the classifier's loops count them (signed), from the
/// one definition of the grid in Kestrel::CameraGrid.

#include "Kestrel/FdGeometry.h"
#include "EventRecord/TMirrorPixelData.h"

namespace eyet3::t3::detail {

/// Columns 1..kColumns and rows 1..kRows of a camera; linear pixel index (column - 1) * kRows + row.
inline constexpr int kColumns = static_cast<int>(Kestrel::CameraGrid::kNColumns);
inline constexpr int kRows = static_cast<int>(Kestrel::CameraGrid::kNRows);
inline constexpr int kCameraPixels = static_cast<int>(Kestrel::CameraGrid::kNPixels);
/// Mirrors 1..kMirrors of an eye.
inline constexpr int kMirrors = static_cast<int>(Kestrel::CameraGrid::kMaxMirrors);
/// The last bin of the trigger window (bins 0..kLastBin).
inline constexpr int kLastBin = static_cast<int>(TMirrorPixelData::kNBins) - 1;

}  // namespace eyet3::t3::detail
