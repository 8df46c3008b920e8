#pragma once
/// @file ErrorLogger.h
/// @brief The process-wide logger: one stream per severity and two line options.

#include <ostream>
#include <string>

#include "Kestrel/Singleton.h"

namespace Kestrel {

/// Process-wide logger; by default info goes to standard output, warnings and errors to standard error.
class ErrorLogger : public Singleton<ErrorLogger> {
 public:
  /// Severity of one log line.
  enum ESeverity { eInfo = 0, eWarning = 1, eError = 2 };
  /// Options that change how a line is composed.
  enum EOption { eShowSeverity = 1, eShowGPSTime = 2 };

  /// The process's logger, also for a module whose own symbols are hidden (a Python extension): GetInstance, an
  /// inline template, would give such a module a logger of its own that the library never writes to.
  static ErrorLogger& Instance();

  /// The stream for one line of the given severity.
  std::ostream& GetStream(ESeverity severity);
  /// Directs one severity's lines to a stream (owned by the caller, which must outlive its use).
  void SetStream(ESeverity severity, std::ostream& stream);
  /// Directs every severity back to its default stream.
  void ResetStreams();

  /// Whether an option is set.
  bool IsOptionSet(EOption option) const { return (fOptions & option) != 0; }
  /// Sets an option.
  void SetOption(EOption option) { fOptions |= option; }
  /// Clears an option.
  void UnsetOption(EOption option) { fOptions &= ~static_cast<unsigned>(option); }

  /// The tag, time text and separator that start a line of this severity under the current options.
  std::string GetLinePrefix(ESeverity severity) const;
  /// Writes one line: the prefix, the text, then the end of the line.
  void Log(ESeverity severity, const std::string& text);

  /// Decimal text of an unsigned value, right-aligned with blanks in a field of the given width.
  static std::string GetASCIIFromInt(unsigned long value, unsigned int width);

 private:
  friend class Singleton<ErrorLogger>;
  ErrorLogger();
  ~ErrorLogger() override = default;

  std::ostream* fStreams[3];
  unsigned fOptions = 0;
};

}  // namespace Kestrel
