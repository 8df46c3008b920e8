#pragma once
/// @file PictureJson.h
/// @brief An event's picture (what the run report draws of it) as JSON, so that a shard can hand it to the merge.

#include <nlohmann/json.hpp>

#include "Display/EventPicture.h"
#include "Display/TracePicture.h"

namespace eyet3::run {

/// Every field of the picture; numbers keep their exact values (non-finite ones as strings).
nlohmann::json PictureToJson(const display::EventPicture& picture);
/// Reads back what PictureToJson wrote; throws std::exception on a missing field or one of the wrong kind.
display::EventPicture PictureFromJson(const nlohmann::json& json);
/// The traces drawn under an event's picture, likewise.
nlohmann::json TracesToJson(const display::TracePicture& traces);
display::TracePicture TracesFromJson(const nlohmann::json& json);

}  // namespace eyet3::run
