#pragma once
/// @file StderrCapture.h
/// @brief Directs std::cerr into a string for the lifetime of a scope.

#include <iostream>
#include <sstream>
#include <string>

namespace eyet3::test {

/// Captures what is written to std::cerr while it lives, and gives the stream back when it ends.
class StderrCapture {
 public:
  StderrCapture() : fOld(std::cerr.rdbuf(fText.rdbuf())) {}
  ~StderrCapture() { std::cerr.rdbuf(fOld); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() const { return fText.str(); }
  void Clear() { fText.str(""); }

 private:
  std::ostringstream fText;
  std::streambuf* fOld;
};

}  // namespace eyet3::test
