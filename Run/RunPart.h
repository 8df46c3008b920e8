#pragma once
/// @file RunPart.h
/// @brief The results of classifying one piece of one input, as a worker process hands them to the parent.

#include <cstdint>
#include <string>
#include <vector>

#include "EventIO/EventReader.h"
#include "Run/EyeTally.h"
#include "T3/T3Statistics.h"

namespace eyet3::run {

/// One step of a reader over a part, in input order: a damaged event or a classified one.
struct PartItem {
  bool fDamaged = false;
  /// End, in RunPart::fStderr, of what was written before this item's own message (damaged) or by its
  /// classification (classified).
  uint64_t fStderrEnd = 0;
  /// A damaged event (or, with fError.fWarning, a warning about the file): the reader's report, its index
  /// and line counted from the part's start, no file name.
  ReadError fError;
  /// An event left out by the selection before its classification (it still takes its position).
  bool fPassed = false;
  /// A classified event that the selection of classes lets through to the outputs.
  bool fTaken = true;
  /// A classified event: its number, its class and its truth kind.
  int32_t fEventNo = 0;
  int32_t fClass = 0;
  std::string fTruthKind;
};

/// What one part of an input produced. Text keyed by position (the CSV index, the error messages' index
/// and line) is relative to the part; the parent, which knows what came before, makes it absolute.
struct RunPart {
  uint64_t fSeq = 0;    ///< the part's place among the parts of the run
  std::string fStdout;  ///< the per-event reports and pixel lists
  std::string fStderr;  ///< the classifier's own messages on standard error
  std::string fCsv;     ///< rows of --csv, each starting ",<index in the part>,"
  std::string fPixels;  ///< rows of --pixels-csv, keyed the same way
  std::string fLog;     ///< the per-event lines of --log
  std::vector<PartItem> fItems;
  std::string fGeometry;     ///< the geometry print of the part's first event, as the classifier would write it
  T3Statistics fStatistics;  ///< the statistics of the part's events alone
  EyeTally fEyes;            ///< the part's events by their eye
  uint64_t fLines = 0;       ///< line ends in the part (JSON Lines)
  uint64_t fWalkEnd = 0;     ///< input offset at which the reader left the part
  bool fComplete = true;     ///< false when an interrupt stopped the part early
  /// With the summary asked for: every byte of the part's range was read, and fCrc32 is their CRC-32 (the
  /// parent joins those of an input's parts into the file's own).
  bool fSummed = false;
  uint32_t fCrc32 = 0;
  std::string fFatal;                  ///< set when the part could not be classified at all
  std::vector<std::string> fObserved;  ///< what each observer that runs split recorded (ClassifyObserver::Record)
};

/// The part as bytes, for a pipe.
std::string EncodeRunPart(const RunPart& part);
/// Reads back EncodeRunPart's bytes; false when they are not a whole part.
bool DecodeRunPart(const std::string& bytes, RunPart& part);

}  // namespace eyet3::run
