/*
 * Composes log lines and writes them through one stream pointer per severity. Log joins
 * GetLinePrefix and the text on the stream GetStream picks, so a changed option or stream applies
 * from the next line on.
 */
#include "Kestrel/ErrorLogger.h"

#include <ctime>
#include <iostream>

#include "Kestrel/TimeConvert.h"

namespace Kestrel {

namespace {
std::ostream& DefaultStream(ErrorLogger::ESeverity severity) {
  return severity == ErrorLogger::eInfo ? std::cout : std::cerr;
}
constexpr const char* kTags[3] = {"INF:", "WRN:", "ERR:"};
}  // namespace

// The stream pointers have no initializer of their own, so they must be set here before GetStream
// dereferences one.
ErrorLogger::ErrorLogger() { ResetStreams(); }

ErrorLogger& ErrorLogger::Instance() { return GetInstance(); }

std::ostream& ErrorLogger::GetStream(ESeverity severity) {
  // A severity outside the enum is written to the error stream, whereas SetStream ignores it.
  const int s = (severity >= eInfo && severity <= eError) ? severity : eError;
  return *fStreams[s];
}

void ErrorLogger::SetStream(ESeverity severity, std::ostream& stream) {
  if (severity >= eInfo && severity <= eError) fStreams[severity] = &stream;
}

void ErrorLogger::ResetStreams() {
  for (int s = eInfo; s <= eError; ++s) fStreams[s] = &DefaultStream(static_cast<ESeverity>(s));
}

std::string ErrorLogger::GetLinePrefix(ESeverity severity) const {
  std::string prefix;
  if (IsOptionSet(eShowSeverity)) prefix += kTags[(severity >= eInfo && severity <= eError) ? severity : eError];
  if (IsOptionSet(eShowGPSTime)) {
    const std::time_t now = std::time(nullptr);
    prefix += GetASCIIFromInt(TimeConvert::GetGPSTimeFromUnixTime(static_cast<unsigned long>(now)), 10);
    prefix += ": ";
  }
  return prefix;
}

void ErrorLogger::Log(ESeverity severity, const std::string& text) {
  GetStream(severity) << GetLinePrefix(severity) << text << std::endl;
}

std::string ErrorLogger::GetASCIIFromInt(unsigned long value, unsigned int width) {
  std::string digits = std::to_string(value);
  // Pads but never cuts: at width 10, 1234567 gains three leading blanks, and an eleven-digit
  // value stays whole.
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace Kestrel
