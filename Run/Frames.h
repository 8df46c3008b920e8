#pragma once
/// @file Frames.h
/// @brief Length-prefixed messages on a pipe or socket between the parent and its workers.

#include <string>

namespace eyet3::run {

/// Writes one message whole; false when the other end is gone.
bool SendFrame(int fd, const std::string& bytes);
/// Reads one message whole; false at the end of the stream or on an error.
bool ReceiveFrame(int fd, std::string& bytes);

}  // namespace eyet3::run
