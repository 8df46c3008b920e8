#pragma once
/// @file Angles.h
/// @brief The one home of pi and of the degree, for every component that turns angles.

namespace Kestrel {

/// Pi in double precision (the nearest double).
inline constexpr double kPi = 3.141592653589793;
/// One degree in radians, as pi / 180 rounds in double precision.
inline constexpr double kDegree = kPi / 180.0;

}  // namespace Kestrel
