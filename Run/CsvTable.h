#pragma once
/// @file CsvTable.h
/// @brief A CSV table written to a file, with every failed write noticed.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Run/OutputFile.h"

namespace eyet3::run {

/// One CSV output file. Text fields are quoted when they hold a comma, a quote or a line break.
/// A failed write (disk full, closed pipe) is kept and reported by Check and Close. A named file is written
/// under a temporary name (OutputFile) and gets its name when Close finds it whole: a table that failed, or
/// was never closed, leaves the name as it was.
class CsvTable {
 public:
  CsvTable() = default;
  ~CsvTable();
  CsvTable(const CsvTable&) = delete;
  CsvTable& operator=(const CsvTable&) = delete;

  /// Creates the file (under its temporary name) and writes the header line (none when `header` is null); false with
  /// `error` set when it cannot.
  bool Open(const std::string& path, const char* header, std::string& error);
  /// The same on a copy of an open descriptor (standard output, say), named `name` in messages.
  bool OpenDescriptor(int fd, const std::string& name, const char* header, std::string& error);
  /// The open file, for the numeric fields (written with fprintf).
  FILE* File() { return fFile; }
  /// Writes one text field, quoted when needed.
  void Text(const char* text, std::size_t length);
  void Text(const std::string& text) { Text(text.data(), text.size()); }
  void Text(const char* text) { Text(text, std::strlen(text)); }
  /// False with `error` set once any write has failed.
  bool Check(std::string& error);
  /// Flushes and closes the file and gives it its name; false with `error` set when anything written was lost
  /// (the name is then left as it was).
  bool Close(std::string& error);

 private:
  bool Start(const char* header, std::string& error);
  std::string Failure() const;

  FILE* fFile = nullptr;
  std::string fPath;
  std::unique_ptr<OutputFile> fOutput;  // null for a descriptor
  int fErrno = 0;
};

}  // namespace eyet3::run
