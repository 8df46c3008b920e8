#pragma once
/// @file ErrorReports.h
/// @brief How many damaged events of one input are reported one by one: the first hundred; the rest are counted,
/// and one line at the input's end says how many more there were. A file of millions of damaged lines then costs
/// a screen of messages, not gigabytes; the run summary counts them all.

#include <cstdint>
#include <string>

namespace eyet3::run {

/// Damaged events of one input reported one by one.
inline constexpr uint64_t kReportedErrorsPerInput = 100;

/// The damaged events of the input being read.
class InputErrorReports {
 public:
  /// Counts a damaged event; whether it is reported one by one.
  bool Report() { return ++fCount <= kReportedErrorsPerInput; }
  /// The line for the input's end (the text after "t3: "), empty when every damaged event was reported.
  std::string Rest(const std::string& file) const {
    if (fCount <= kReportedErrorsPerInput) return {};
    const uint64_t rest = fCount - kReportedErrorsPerInput;
    return file + ": " + std::to_string(rest) + (rest == 1 ? " more damaged event" : " more damaged events") +
           " not reported one by one (" + std::to_string(fCount) + " in all)";
  }
  /// The next input begins.
  void Reset() { fCount = 0; }

 private:
  uint64_t fCount = 0;
};

}  // namespace eyet3::run
