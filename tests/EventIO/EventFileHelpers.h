#pragma once
/// @file EventFileHelpers.h
/// @brief Reading and writing whole event files held in strings, for the event file tests.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"

namespace eyet3::eventio::test {

/// What a reader made of a whole file.
struct ReadAll {
  bool fOpened = false;
  std::string fOpenError;
  std::vector<std::string> fEvents;  ///< each event read, as its canonical JSON line
  std::vector<ReadError> fErrors;
  std::vector<ReadError> fWarnings;
  uint64_t fRead = 0, fSkipped = 0;
};

/// The canonical JSON line of one event ("" when the writer refuses it).
inline std::string JsonOf(const TEyeEvent& event) {
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "json", EventFormat::kJsonLines);
  if (!writer->Write(event) || !writer->Close()) return "";
  return out.str();
}

/// Reads every event of `bytes`, which a file called `name` would hold.
inline ReadAll Read(const std::string& bytes, const std::string& name = "test") {
  ReadAll result;
  std::istringstream in(bytes);
  auto reader = EventReader::FromStream(in, name, result.fOpenError);
  if (!reader) return result;
  result.fOpened = true;
  TEyeEvent event;
  while (reader->Next(event)) result.fEvents.push_back(JsonOf(event));
  result.fErrors = reader->Errors();
  result.fWarnings = reader->Warnings();
  result.fRead = reader->EventsRead();
  result.fSkipped = reader->EventsSkipped();
  return result;
}

/// The file that a writer of `format` makes of every event of `bytes` (which must read without error).
inline std::string Convert(const std::string& bytes, EventFormat format) {
  std::istringstream in(bytes);
  std::string error;
  auto reader = EventReader::FromStream(in, "in", error);
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "out", format);
  TEyeEvent event;
  while (reader && reader->Next(event)) writer->Write(event);
  writer->Close();
  return out.str();
}

/// A file of the checked-in test data, under $T3_SOURCE_DIR/tests/data when that is set, else under the
/// source tree this test was built from; a test fails, naming the path, when the file cannot be read.
inline std::string DataFile(const std::string& relative) {
  const char* root = std::getenv("T3_SOURCE_DIR");
  const std::string path = (root ? std::string(root) + "/tests/data" : std::string(T3_TEST_DATA_DIR)) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read the test data file " << path << " (set T3_SOURCE_DIR to the source tree)";
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace eyet3::eventio::test
