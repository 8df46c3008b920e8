#pragma once
/// @file EventStreamWriter.h
/// @brief The canonical binary event stream writer.

#include <bitset>

#include "EventIO/EventWriter.h"
#include "EventIO/WritableCheck.h"

namespace eyet3::eventio {

/// Writes events as framed, checksummed records, sections in tag order, traces in pixel list order.
class EventStreamWriter : public EventWriter {
 public:
  EventStreamWriter(std::unique_ptr<Sink> sink, std::string name);

 protected:
  bool Encode(const TEyeEvent& event, std::string& out, std::string& error) override;
  void EncodeFileHeader(std::string& out) override;
  void EncodeFileEnd(std::string& out, std::size_t lastEvent) override;
  bool HoldsLastEvent() const override { return true; }

 private:
  // One per section, as the decoder's: each appends its section, or nothing when the event has none.
  void EncodeHead(const TEyeEvent& event, std::string& out);
  void EncodeTimes(const TEyeEvent& event, std::string& out);
  void EncodePointing(const TEyeEvent& event, std::string& out);
  void EncodeTrigger(const TEyeEvent& event, std::string& out);
  void EncodePixels(const TEyeEvent& event, std::string& out);
  void EncodeTraces(const TEyeEvent& event, std::string& out);
  void EncodeTruth(std::string& out);

  WritableCheck fCheck;
  std::bitset<Kestrel::Fd::kMaxPixelNo + 1> fTraceWritten;
};

}  // namespace eyet3::eventio
