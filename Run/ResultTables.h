#pragma once
/// @file ResultTables.h
/// @brief The two CSV result tables of `t3 classify`: one row per event, one row per selected pixel.

#include <cstdint>
#include <string>
#include <vector>

#include "Run/ClassifyObserver.h"
#include "Run/CsvTable.h"
#include "Run/ResultRows.h"

namespace eyet3::run {

/// Header line of the table of events.
extern const char* const kEventTableHeader;
/// Header line of the table of selected pixels.
extern const char* const kPixelTableHeader;

/// Common part of the two tables: the file, its failures, and the file column of the current input.
class ResultTable : public ClassifyObserver {
 public:
  /// Creates the file and writes the header; false with `error` set when it cannot.
  bool Open(const std::string& path, const char* header, std::string& error) {
    return fTable.Open(path, header, error);
  }
  /// The same on standard output's descriptor `fd`.
  bool OpenDescriptor(int fd, const char* header, std::string& error) {
    return fTable.OpenDescriptor(fd, "standard output", header, error);
  }
  bool OnFinish(const ClassifyTotals& totals) override;
  std::string Error() const override { return fError; }
  /// Rows written so far (the header not counted).
  uint64_t Rows() const { return fRows; }
  /// The table's file, for a writer that puts whole rows in (the rows of worker processes).
  CsvTable& Table() { return fTable; }

 protected:
  /// Writes "file,index,event," of one row.
  void WriteEventKey(const std::string& file, uint64_t index, int32_t eventNo);
  /// Checks the writes of the event's rows.
  bool CheckWrites() { return fTable.Check(fError); }

  CsvTable fTable;
  std::string fError;
  uint64_t fRows = 0;
};

/// One row per classified event: its class, counts, shower geometry and truth, floats with %.9g.
/// An event stopped for a missing input has empty counts and geometry: the classifier computed none for it.
class EventTable : public ResultTable {
 public:
  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override;
};

/// One row per selected pixel left in the list after the event's classification, in list order.
class PixelTable : public ResultTable {
 public:
  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override;

 private:
  std::vector<PixelRow> fRows;  // the event's rows; storage kept from event to event
};

}  // namespace eyet3::run
