#pragma once
/// @file ClassifierLog.h
/// @brief One line of the classifier on the process's logger.

#include <string>

#include "Kestrel/ErrorLogger.h"

namespace eyet3::t3::detail {

inline void LogLine(Kestrel::ErrorLogger::ESeverity severity, const std::string& text) {
  Kestrel::ErrorLogger::GetInstance().Log(severity, text);
}

}  // namespace eyet3::t3::detail
