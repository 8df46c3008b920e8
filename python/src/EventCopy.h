#pragma once
/// @file EventCopy.h
/// @brief A deep copy of an event, part for part (the event classes keep storage and cannot be copied as a whole).

#include "EventRecord/TEyeEvent.h"

namespace eyet3::python {

/// Makes `to` hold what `from` holds: header, geometry, pixel list, traces, trigger data and truth.
void CopyEvent(const TEyeEvent& from, TEyeEvent& to);

}  // namespace eyet3::python
