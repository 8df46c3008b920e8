#pragma once
/// @file HandMadeEvents.h
/// @brief The hand-made events of the regression corpus: every edge of the classifier's input.

#include <functional>

#include "EventRecord/TEyeEvent.h"

namespace eyet3::test::regression {

/// Receives one event at a time; the event is valid during the call only.
using EventSink = std::function<void(TEyeEvent&)>;

/// Hand-made events that the event files can hold: missing inputs, every pattern class, camera edges,
/// trigger runs at both ends of the window, duplicate and trace-less pixels, one-pixel events, horizontal
/// tracks, every trace resolution, and a fixed set of random events of the same kinds.
void MakeFileEvents(const EventSink& sink);

/// Hand-made events that only a caller of the library can make: mirrors without a time stamp, traces
/// shorter or longer than their resolution, invalid pixel numbers.
void MakeMemoryEvents(const EventSink& sink);

}  // namespace eyet3::test::regression
