#pragma once
/// @file PictureBytes.h
/// @brief An event's picture and its traces as bytes, for a worker process to hand to its parent: every field
/// as it is in memory, so that nothing is formatted or parsed on the way.

#include <cstddef>
#include <string>

#include "Display/EventPicture.h"
#include "Display/TracePicture.h"

namespace eyet3::run {

/// Appends the picture and its traces to `bytes`.
void AppendPictureBytes(const display::EventPicture& picture, const display::TracePicture& traces, std::string& bytes);
/// Reads back what AppendPictureBytes wrote (all of `bytes`); false when they are not whole.
bool ReadPictureBytes(const std::string& bytes, display::EventPicture& picture, display::TracePicture& traces);

}  // namespace eyet3::run
