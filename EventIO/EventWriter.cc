/*
 * Collects encoded events in one buffer and passes it on to a sink once it holds a mebibyte or
 * more. Write has the subclass encode the event, undoes a refused one and flushes when the buffer
 * is full; Close flushes what is left. fLastEvent follows the newest event through the flushes,
 * since a subclass may have to change it at the end. A refusal concerns one event, while a failed
 * sink write sets fFailed and stops later events.
 */
#include "EventIO/EventWriter.h"

#include <algorithm>

#include "EventIO/CompressedOutput.h"
#include "EventIO/EventStreamWriter.h"
#include "EventIO/JsonLinesWriter.h"
#include "EventIO/OutputSink.h"

namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

std::unique_ptr<EventWriter> MakeWriter(std::unique_ptr<EventWriter::Sink> sink, std::string name, EventFormat format);

}  // namespace

EventWriter::EventWriter(std::unique_ptr<Sink> sink, std::string name, EventFormat format)
    : fSink(std::move(sink)), fName(std::move(name)), fFormat(format) {}

EventWriter::~EventWriter() {
  if (!fClosed) Close();
}

std::unique_ptr<EventWriter> EventWriter::Create(const std::string& path, EventFormat format, std::string& error) {
  return Create(path, format, EventCompression::kNone, error);
}

std::unique_ptr<EventWriter> EventWriter::Create(const std::string& path, EventFormat format,
                                                 EventCompression compression, std::string& error) {
  auto sink = Sink::OpenFile(path, error);
  if (!sink) return nullptr;
  auto writer = MakeWriter(eyet3::eventio::MakeCompressingSink(std::move(sink), compression), path, format);
  // Called here because a virtual call in the base constructor would not reach the subclass. The
  // header only enters the buffer, so it can still be replaced while no event has been written.
  writer->EncodeFileHeader(writer->fBuffer);
  return writer;
}

std::unique_ptr<EventWriter> EventWriter::ToStream(std::ostream& out, std::string name, EventFormat format,
                                                   EventCompression compression) {
  auto writer =
      MakeWriter(eyet3::eventio::MakeCompressingSink(Sink::OverStream(out), compression), std::move(name), format);
  writer->EncodeFileHeader(writer->fBuffer);
  return writer;
}

bool EventWriter::Write(const TEyeEvent& event) {
  if (fClosed) {
    fError = fName + ": written after Close";
    return false;
  }
  if (fFailed) return false;
  std::string why;
  const std::size_t start = fBuffer.size();
  // A large event gets its room at once, so that its bytes are not copied again and again (with the old
  // copy held) as the buffer doubles.
  const std::size_t bound = SizeBound(event);
  if (bound > kFlushBytes) fBuffer.reserve(start + std::min(bound, EventFileLimits::kMaxEventBytes + kFlushBytes));
  if (!Encode(event, fBuffer, why)) {
    // Drops whatever the encoder appended; fLastEvent still points at the last accepted event, and
    // fFailed stays unset so that the next event can be written.
    fBuffer.resize(start);
    // The cast prints the number as signed: 4294967295 appears as -1.
    fError = fName + ": event " + std::to_string(static_cast<int32_t>(event.GetEventHeader()->GetEventNo())) +
             " not written: " + why;
    return false;
  }
  fLastEvent = start;
  ++fEventsWritten;
  return fBuffer.size() < kFlushBytes || Flush(HoldsLastEvent());
}

bool EventWriter::Flush(bool keepLast) {
  if (fFailed) return false;
  // With the last event at 900000 in a buffer of 1200000 bytes, keepLast writes 900000 bytes,
  // keeps 300000 and moves fLastEvent to 0.
  const std::size_t n = keepLast && fLastEvent != std::string::npos ? fLastEvent : fBuffer.size();
  std::string why;
  if (n > 0 && !fSink->Write(fBuffer.data(), n, why)) {
    fFailed = true;
    fError = fName + ": write failed: " + why;
    return false;
  }
  fBuffer.erase(0, n);
  // An event that was written out has no place in the buffer any more, hence npos.
  if (fLastEvent != std::string::npos) fLastEvent = fLastEvent >= n ? fLastEvent - n : std::string::npos;
  return true;
}

bool EventWriter::Close() {
  if (fClosed) return !fFailed;
  // Set before the work, so a second Close only repeats the outcome.
  fClosed = true;
  if (!fFailed) EncodeFileEnd(fBuffer, fEventsWritten ? fLastEvent : std::string::npos);
  bool ok = Flush();
  std::string why;
  // The sink is closed even after a failed flush, but the earlier error is then the one kept.
  if (!fSink->Close(why) && ok) {
    fFailed = true;
    fError = fName + ": close failed: " + why;
    ok = false;
  }
  return ok;
}

// For 200 pixels, each with a trace of 1000 bins, and no truth or trigger: 4096 + 200 * 64 + 200 *
// 6064 = 1229696, above kFlushBytes, so Write reserves the room.
std::size_t EventWriter::SizeBound(const TEyeEvent& event) {
  // Generous per item (a JSON pixel entry with its trace header, a trace word as "65535,", a trigger word
  // as "[20,99,4294967295],"), so that neither form outgrows it.
  std::size_t bytes = 4096 + event.GetTruth().size();
  if (const TEyePixelList* list = event.GetPixelList()) bytes += 64 * std::size_t{list->GetNumPixels()};
  if (const TEyeFADCData* fadc = event.GetFADCData())
    for (unsigned i = 0; i < fadc->GetNTraces(); ++i) bytes += 6 * std::size_t{fadc->GetTrace(i)->GetNFADCBins()} + 64;
  if (const TEyePixelData* trigger = event.GetPixelData())
    for (unsigned m = 1; m <= TEyePixelData::kMaxMirrors; ++m)
      if (trigger->GetPixelData(m)) bytes += 20 * std::size_t{TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins};
  return bytes;
}

std::string EventWriter::CheckWritable(const TEyeEvent& event) {
  eyet3::eventio::WritableCheck check;
  return check.Check(event);
}

namespace {

std::unique_ptr<EventWriter> MakeWriter(std::unique_ptr<EventWriter::Sink> sink, std::string name, EventFormat format) {
  std::unique_ptr<EventWriter> writer;
  if (format == EventFormat::kEventStream)
    writer = std::make_unique<eyet3::eventio::EventStreamWriter>(std::move(sink), std::move(name));
  else
    writer = std::make_unique<eyet3::eventio::JsonLinesWriter>(std::move(sink), std::move(name));
  return writer;
}

}  // namespace
