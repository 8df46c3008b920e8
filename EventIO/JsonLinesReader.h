#pragma once
/// @file JsonLinesReader.h
/// @brief The reader of JSON Lines event files: one event per line, blank lines skipped.

#include "EventIO/EventReader.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/JsonEventParser.h"

namespace eyet3::eventio {

/// Reads a JSON Lines file line by line; a line is parsed where it lies in the input buffer.
class JsonLinesReader : public EventReader {
 public:
  /// `linesBefore`: blank lines already taken off the front of `buffer`.
  JsonLinesReader(InputBuffer buffer, std::string name, uint64_t linesBefore = 0);

  ReadCost Cost() const override;

 protected:
  bool ReadNext(TEyeEvent& event) override;

 private:
  /// Skips the rest of an over-long line; false at a read error.
  bool DiscardLine();

  InputBuffer fIn;
  JsonEventParser fParser;
  uint64_t fLineNo = 0;      // lines consumed so far
  uint64_t fEventIndex = 0;  // non-blank lines consumed so far
  std::size_t fScanned = 0;  // bytes of the current line already searched for its end
};

}  // namespace eyet3::eventio
