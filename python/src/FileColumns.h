#pragma once
/// @file FileColumns.h
/// @brief The columns of both tables of one file (the --csv and --pixels-csv rows), filled event by event
/// without the interpreter lock, and put together from the parts of a file that worker processes classified.

#include <cstdint>
#include <string>
#include <vector>

#include "T3/EyeEventClassifier.h"
#include "Run/ResultRows.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::python {

struct FileColumns {
  std::vector<uint64_t> index;
  std::vector<int32_t> event;
  std::vector<uint32_t> eye;
  std::vector<int32_t> eventClass;
  std::vector<const char*> className;  // static texts of the class names
  std::vector<uint8_t> stopped;
  std::vector<int32_t> selected, triggered, timeAtGround;
  std::vector<float> sdpTheta, sdpPhi, sdpPhiGround, azimuthAtGround, totalSignal, azimuth0, azimuthSlope, time0,
      timeSlope;
  std::vector<uint64_t> truth;  // index into truthTexts
  std::vector<std::string> truthTexts;
  bool keepTruthJson = false;
  std::vector<std::string> truthJson;  // each event's whole truth, when asked for

  std::vector<uint64_t> pixelIndex;
  std::vector<int32_t> pixelEvent;
  std::vector<run::PixelRow> pixels;

  /// The row of the event the classifier just classified, at position `at` of its file.
  void Add(uint64_t at, const TEyeEvent& source, const EyeEventClassifier& classifier);
  /// Appends the rows of a later part of the file, whose positions count from `indexBase`.
  void Append(const FileColumns& part, uint64_t indexBase);

  /// The columns as bytes, for a worker process to hand its part back.
  std::string Encode() const;
  /// Reads back Encode's bytes; false when they are not whole.
  bool Decode(const std::string& bytes);

 private:
  uint64_t TruthId(const std::string& kind);
};

}  // namespace eyet3::python
