#pragma once
/// @file StandardOutput.h
/// @brief Noticing that standard output can no longer be written (a closed pipe, a full disk).

#include <string>

namespace eyet3::run {

/// False with `error` set once a write to standard output (stdio or std::cout) has failed.
/// Call it right after the writes: the reason comes from errno, which later calls may change.
bool StandardOutputWorks(std::string& error);

}  // namespace eyet3::run
