#pragma once
/// @file EventParts.h
/// @brief The parts of an event as Python sees them: each read as a copy, each set as a whole.
///
/// A setter checks and converts everything it is given first (TypeError, ValueError), and only then changes the
/// event, under the library mutex: a failed call changes nothing, and no event changes while it is classified.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "EventRecord/TEyeEvent.h"

namespace eyet3::python {

/// Mirror 1..6; pixel number 1..2640 (TypeError, ValueError otherwise).
unsigned Mirror(pybind11::handle value);
unsigned PixelNo(pybind11::handle value);
/// The pixel-list word of a pixel number, without flag bits.
Kestrel::_FdPixelNumber PixelWord(unsigned pixelNo);

/// {mirror: (seconds, nanoseconds)}.
pybind11::dict TimeStamps(const TEyeEvent& event);
void SetTimeStamps(TEyeEvent& event, const pybind11::dict& stamps);

/// The pixel list's words as uint16, or None.
pybind11::object Pixels(const TEyeEvent& event);
void SetPixels(TEyeEvent& event, const pybind11::object& pixels);

/// {pixel: uint16 trace} in the order of addition, or None; setting takes each resolution from the length.
pybind11::object Traces(const TEyeEvent& event);
void SetTraces(TEyeEvent& event, const pybind11::object& traces);
/// One trace's words as uint16.
pybind11::array_t<uint16_t> TraceArray(const TFADCData& trace);
/// The trace of a pixel; KeyError when it has none.
const TFADCData& FindTrace(const TEyeEvent& event, unsigned pixelNo);
/// Gives a pixel a trace (replacing its own), the resolution given or told by the length.
void SetTrace(TEyeEvent& event, pybind11::handle pixel, pybind11::handle words, const pybind11::object& resolution);
/// Removes a pixel's trace, keeping the others in their order; KeyError when it has none.
void RemoveTrace(TEyeEvent& event, unsigned pixelNo);

/// {mirror: uint32 words of shape (20, 100)}, or None.
pybind11::object TriggerWords(const TEyeEvent& event);
void SetTriggerWords(TEyeEvent& event, const pybind11::object& words);
/// Gives one mirror its trigger words (creating the event's trigger data when it has none).
void SetMirrorTriggerWords(TEyeEvent& event, pybind11::handle mirror, pybind11::handle words);

/// {mirror: (azimuth, elevation, hash)} of the mirrors with a pointing of their own.
pybind11::dict Pointings(const TEyeEvent& event);
void SetPointings(TEyeEvent& event, const pybind11::dict& pointings);

/// The truth as a dict (Truth) or as its compact JSON text (TruthJson), None when absent; setting takes either,
/// checks it is a truth object and keeps its canonical form.
pybind11::object Truth(const TEyeEvent& event);
pybind11::object TruthJson(const TEyeEvent& event);
void SetTruth(TEyeEvent& event, const pybind11::object& truth);

}  // namespace eyet3::python
