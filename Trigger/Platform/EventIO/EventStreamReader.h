#pragma once
/// @file EventStreamReader.h
/// @brief The reader of binary event streams: framed, checksummed events, resynchronised after damage.

#include <memory>

#include "EventReader.h"
#include "InputBuffer.h"
#include "StreamEventDecoder.h"

namespace eyet3::eventio {

/// Reads the frames of an event stream one by one.
class EventStreamReader : public EventReader {
 public:
  /// Checks the file header; null and `error` set when it is not a stream this reader reads.
  static std::unique_ptr<EventReader> Create(InputBuffer in, std::string name, std::string& error);

 protected:
  bool ReadNext(TEyeEvent& event) override;

 private:
  EventStreamReader(InputBuffer buffer, std::string name);
  /// Drops bytes up to the next sync marker (or the end of the file); false at a read error.
  bool SkipToSync();
  /// Reports a damaged frame at `offset` and moves past its sync marker to look for the next one.
  bool Resync(uint64_t offset, std::string field, std::string message);
  bool ReadFailed();

  InputBuffer fIn;
  StreamEventDecoder fDecoder;
  uint64_t fEventIndex = 0;
};

}  // namespace eyet3::eventio
