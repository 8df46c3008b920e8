#pragma once
/// @file EventBuilder.h
/// @brief Builds small hand-made events for the tests, and captures the logger's streams.

#include <cstdint>
#include <sstream>
#include <vector>

#include "Kestrel/ErrorLogger.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::test {

/// Fluent builder of a TEyeEvent with a pixel list, FADC data and pixel trigger data present.
class EventBuilder {
 public:
  explicit EventBuilder(unsigned eventNo = 1, unsigned eye = 1);

  /// Sets row bits (bit k = row k+1) in the trigger word of mirror, column and bin (creating the mirror's data).
  EventBuilder& Trigger(unsigned mirror, unsigned col, unsigned bin, uint32_t rowBits);
  /// Sets the pixel of (col, row) triggered in bins first..last inclusive.
  EventBuilder& TriggerRun(unsigned mirror, unsigned col, unsigned row, unsigned first, unsigned last);
  /// Sets the pattern class of the word of mirror, column and bin.
  EventBuilder& Pattern(unsigned mirror, unsigned col, unsigned bin, unsigned patternClass);
  /// Writes into every bin of a mirror the pattern classes that the second-level trigger finds there.
  EventBuilder& MarkPatterns(unsigned mirror);
  /// Gives a mirror trigger data (all words 0) without setting anything.
  EventBuilder& MirrorData(unsigned mirror);
  /// Sets the raw time stamp of a mirror.
  EventBuilder& Time(unsigned mirror, uint32_t nanoSec, uint32_t sec = 1356000000u);
  /// Appends (mirror, col, row) to the event's pixel list.
  EventBuilder& Pixel(unsigned mirror, unsigned col, unsigned row);
  /// Appends (mirror, col, row) to the pixel list and gives it this trace.
  EventBuilder& PixelWithTrace(unsigned mirror, unsigned col, unsigned row, const std::vector<uint16_t>& trace,
                               unsigned resolution = 0);

  EventBuilder& NoPixelList();
  EventBuilder& NoFADCData();
  EventBuilder& NoPixelData();

  TEyeEvent& Event() { return fEvent; }
  TEyeEvent* operator->() { return &fEvent; }

 private:
  TEyeEvent fEvent;
};

/// A trace of n words all equal to `value`.
std::vector<uint16_t> FlatTrace(unsigned n, uint16_t value);
/// A flat trace with `amplitude` added to words first..last inclusive.
std::vector<uint16_t> PulseTrace(unsigned n, uint16_t pedestal, unsigned first, unsigned last, uint16_t amplitude);

/// Directs the logger's three streams into strings for its lifetime and clears both options.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Info() const { return fInfo.str(); }
  std::string Warning() const { return fWarning.str(); }
  std::string Error() const { return fError.str(); }
  void ClearText();

 private:
  std::ostringstream fInfo, fWarning, fError;
};

}  // namespace eyet3::test
