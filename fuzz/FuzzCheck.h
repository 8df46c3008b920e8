#pragma once
/// @file FuzzCheck.h
/// @brief What must hold for any input a fuzz target hands to the readers.

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"

namespace eyet3::fuzz {

/// Stops the run, so that libFuzzer keeps the input that broke a rule.
[[noreturn]] inline void Broken() { __builtin_trap(); }

inline std::string Write(const TEyeEvent& event, EventFormat format) {
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "fuzz-out", format);
  if (!writer->Write(event) || !writer->Close()) Broken();  // every event a reader hands out is writable
  return out.str();
}

/// Reads one written event back and returns its canonical JSON line.
inline std::string ReadBack(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string error;
  auto reader = EventReader::FromStream(in, "fuzz-back", error);
  if (!reader) Broken();
  TEyeEvent event, end;
  if (!reader->Next(event) || reader->Next(end) || reader->ErrorCount() != 0) Broken();
  return Write(event, EventFormat::kJsonLines);
}

/// Reads a whole file. Beyond not crashing: each event read is writable in both forms, and reading
/// what was written gives the same event again; every error says what is wrong.
inline void CheckFile(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string error;
  auto reader = EventReader::FromStream(in, "fuzz", error);
  if (!reader) {
    if (error.empty()) Broken();
    return;
  }
  TEyeEvent event;
  while (reader->Next(event)) {
    const std::string json = Write(event, EventFormat::kJsonLines);
    const std::string stream = Write(event, EventFormat::kEventStream);
    if (ReadBack(json) != json || ReadBack(stream) != json) Broken();
    if (reader->Compression() == EventCompression::kNone && reader->BytesRead() > bytes.size()) Broken();
  }
  for (const ReadError& e : reader->Errors())
    if (e.fMessage.empty() || e.fFile != "fuzz") Broken();
  if (reader->EventsSkipped() != reader->ErrorCount()) Broken();
  // Work and memory linear in the input, however damaged: each byte checksummed a bounded number of
  // times (plus a bounded amount per frame tried), moved at most twice, held in a buffer of at most 1.5
  // times the input plus a chunk. The input of a compressed file is its decompressed bytes (those the
  // reader got to, and a chunk more it may hold).
  const ReadCost cost = reader->Cost();
  const uint64_t frames = reader->ErrorCount() + reader->EventsRead() + 1;
  const std::size_t size = reader->Compression() == EventCompression::kNone
                               ? bytes.size()
                               : std::max<std::size_t>(bytes.size(), reader->BytesRead() + (std::size_t{256} << 10));
  // Sync markers cannot overlap, so at most one frame starts in 8 bytes.
  if (cost.fChecksumBytes > 4 * size + 160 * (size / 8 + frames)) Broken();
  if (cost.fBytesMoved > 2 * size + 64) Broken();
  if (cost.fPeakBuffer > size + size / 2 + (std::size_t{512} << 10)) Broken();
}

}  // namespace eyet3::fuzz
