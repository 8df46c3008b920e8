#pragma once
/// @file EventCount.h
/// @brief "1 event", "2 events": a count of events in a message.

#include <cstdint>
#include <string>

namespace eyet3::run {

inline std::string EventCount(uint64_t n) { return std::to_string(n) + (n == 1 ? " event" : " events"); }

}  // namespace eyet3::run
