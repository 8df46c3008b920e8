#pragma once
/// @file PartMerger.h
/// @brief Writes the parts of a run, taken in input order, to the run's outputs, as one process writing
/// them as it went would have.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Run/ConfusionTable.h"
#include "Run/CsvTable.h"
#include "Run/ErrorReports.h"
#include "Run/EyeTally.h"
#include "Run/RunControl.h"
#include "Run/RunPart.h"
#include "Run/OutputCapture.h"
#include "Run/RunSummary.h"
#include "Run/ShardRecord.h"
#include "Run/ClassifyObserver.h"
#include "T3/T3Statistics.h"

namespace eyet3::run {

/// The outputs of a run; the CSV tables are open with their header written, or null when not asked for.
struct MergeOutputs {
  CsvTable* fEvents = nullptr;
  CsvTable* fPixels = nullptr;
  FILE* fLog = nullptr;
  ConfusionTable* fConfusion = nullptr;
  RunControl* fProgress = nullptr;            ///< shows the events done
  std::vector<ClassifyObserver*> fObservers;  ///< those that run split, fed from the parts in order
  RunSummary* fSummary = nullptr;             ///< what a summary says of the inputs is kept here when set
  /// A shard: what one run reports of its pieces (reader errors, warnings, a file's end) is kept in its record with
  /// its place among the library's lines on standard error, captured by fWarnings, for `t3 merge` to report.
  ShardRecord* fShard = nullptr;
  const OutputCapture* fWarnings = nullptr;
};

/// Takes parts in input order: adds what went before to their indices and lines, puts in the geometry
/// prints that depend on the previous event, and keeps the counts, the statistics and the readers' summaries.
class PartMerger {
 public:
  /// `eye`: the configured eye, of which the warning about an input's events of other eyes speaks.
  PartMerger(const MergeOutputs& outputs, const ConfiguredEye& eye) : fOut(outputs), fEye(eye) {}

  /// The next input begins (its summary line will follow the others at the end); `input` is its place among the
  /// files given.
  void BeginInput(const std::string& name, std::size_t input);
  /// An input that could not be opened, and why (the message is written).
  void NotOpened(const std::string& name, const std::string& why);
  /// Writes the parts of the current input, in order.
  void Accept(const RunPart& part);
  /// Ends the current input: its summary is kept, and the warning about its events of other eyes written.
  void EndInput();
  /// A shard's piece `piece` of input `name` begins, its counts' fBegin and fEnd set; `fileSize` is the bytes the
  /// whole file's reader takes. Its parts follow (Accept); EndInput fills in the rest of its record.
  void BeginPiece(const std::string& name, std::size_t piece, uint64_t fileSize);
  /// A message of the run itself at this place of the input ("t3: " is put before it). A shard's run failed with it.
  void Message(const std::string& text);
  /// A shard's message in its place: a piece that starts its file and cannot be read, why.
  void KeepMessage(const std::string& text);

  /// Events classified so far.
  uint64_t Classified() const { return fClassified; }
  /// Whether any damaged event was skipped.
  bool AnySkipped() const { return fSkipped > 0; }
  /// The readers' summaries, one line per input begun ("name: N events read, M skipped").
  const std::vector<std::string>& Summaries() const { return fSummaries; }
  /// The statistics of all events taken.
  const T3Statistics& Statistics() const { return fStatistics; }
  /// False once a write to one of the CSV tables failed; TableError says why.
  bool TablesOk() const { return fTableError.empty(); }
  const std::string& TableError() const { return fTableError; }
  /// Index in the current input of the next reader step.
  uint64_t NextIndex() const { return fIndexBase; }
  /// What became of every input so far, as the observers are told at the end.
  ClassifyTotals& Totals() { return fTotals; }

 private:
  /// Writes the rows, numbered for the input; returns how many.
  uint64_t WriteRows(CsvTable* table, const std::string& rows);
  void WriteStderr(const std::string& text, uint64_t from, uint64_t to);
  /// A reader's report in a shard's piece: kept, numbered from the piece's start (a warning only where the piece
  /// holds its file's end).
  void KeepReadError(const ReadError& error);
  void EndPiece();

  MergeOutputs fOut;
  ConfiguredEye fEye;
  EyeTally fEyes;                   // of the current input
  InputErrorReports fErrorReports;  // of the current input
  std::string fName;
  std::size_t fInput = 0;
  bool fInInput = false;
  ClassifyTotals fTotals;
  uint64_t fIndexBase = 0, fLineBase = 0, fRead = 0, fInputSkipped = 0;
  uint64_t fClassified = 0, fSkipped = 0;
  int fLastEventNo = -1;  // the classifier's memory of the previous event number, -1 before the first
  std::vector<std::string> fSummaries;
  // A shard's piece being merged: its place in the record, whether it holds its file's end, its rows so far.
  std::size_t fPiece = 0;
  bool fHoldsFileEnd = false, fReachesFileEnd = false;
  uint64_t fEventRows = 0, fPixelRows = 0;
  T3Statistics fStatistics;
  std::string fTableError;
};

}  // namespace eyet3::run
