#pragma once
/// @file IntegerRange.h
/// @brief A check of an integer option against its range, before the parser converts it.

#include <cstdint>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>

namespace eyet3::tool {

/// Accepts a decimal integer from `min` to `max` and nothing else. The parser's own conversion to an unsigned
/// type takes "-1" and wraps it to the largest value; this check sees the text first.
CLI::Validator IntegerRange(int64_t min, uint64_t max);

/// The range of an option held in T.
template <typename T>
CLI::Validator IntegerRangeOf() {
  return IntegerRange(static_cast<int64_t>(std::numeric_limits<T>::min()),
                      static_cast<uint64_t>(std::numeric_limits<T>::max()));
}

}  // namespace eyet3::tool
