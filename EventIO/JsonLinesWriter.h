#pragma once
/// @file JsonLinesWriter.h
/// @brief The canonical JSON Lines writer: fixed field order, compact, one event per line.

#include <bitset>

#include "EventIO/EventWriter.h"
#include "EventIO/WritableCheck.h"

namespace eyet3::eventio {

/// Writes events as JSON Lines. A pixel listed more than once carries its trace on its first entry.
class JsonLinesWriter : public EventWriter {
 public:
  JsonLinesWriter(std::unique_ptr<Sink> sink, std::string name);

 protected:
  bool Encode(const TEyeEvent& event, std::string& out, std::string& error) override;

 private:
  // One per field group, in the canonical order.
  void AppendHead(const TEyeEvent& event, std::string& out);
  void AppendTimes(const TEyeEvent& event, std::string& out);
  void AppendPointing(const TEyeEvent& event, std::string& out);
  void AppendTrigger(const TEyeEvent& event, std::string& out);
  /// The pixel list with its traces; false as soon as the line (from `start`) grows past a line's limit.
  bool AppendPixels(const TEyeEvent& event, std::size_t start, std::string& out);

  WritableCheck fCheck;
  std::bitset<Kestrel::Fd::kMaxPixelNo + 1> fTraceWritten;
};

/// Appends a double so that it reads back as the same double (always with a '.' or an exponent).
void AppendJsonDouble(std::string& out, double value);

}  // namespace eyet3::eventio
