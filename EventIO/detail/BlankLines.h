#pragma once
/// @file BlankLines.h
/// @brief Finds the blank lines (white space only) at the start of some text, 16 bytes at a time, so that
/// a long run of them is passed in bulk rather than line by line.

#include <cstddef>
#include <cstdint>

namespace eyet3::eventio::detail {

/// The white space that starts some text.
struct BlankRun {
  std::size_t fLength = 0;      ///< bytes of white space (space, tab, CR, LF) at the start
  std::size_t fWholeBytes = 0;  ///< of those, the bytes up to and including the last newline: whole blank lines
  uint64_t fLines = 0;          ///< the newlines in it: the number of whole blank lines
};

/// The run of white space at the start of the n bytes at p.
BlankRun FindBlankRun(const char* p, std::size_t n);

}  // namespace eyet3::eventio::detail
