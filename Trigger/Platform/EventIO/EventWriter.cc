/*
 * Collects encoded events in a buffer and hands them to a sink in pieces of about a megabyte; the
 * writer chosen by MakeWriter does the encoding. Write appends, Flush passes on the front of the
 * buffer, and Close adds the file's end before the last flush. fLastEvent follows the newest
 * event's start so that EncodeFileEnd can be told where it lies. A refused event leaves the writer
 * usable, a failed sink write ends it.
 */
#include "EventWriter.h"

#include "EventStreamWriter.h"
#include "JsonLinesWriter.h"
#include "OutputSink.h"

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
  auto sink = Sink::OpenFile(path, error);
  if (!sink) return nullptr;
  auto writer = MakeWriter(std::move(sink), path, format);
  writer->EncodeFileHeader(writer->fBuffer);
  return writer;
}

std::unique_ptr<EventWriter> EventWriter::ToStream(std::ostream& out, std::string name, EventFormat format) {
  auto writer = MakeWriter(Sink::OverStream(out), std::move(name), format);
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
  if (!Encode(event, fBuffer, why)) {
    // Encode may have appended part of the event before refusing it; cutting back keeps the buffer
    // at whole events.
    fBuffer.resize(start);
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
  // With the last event starting at 1000000 in 1050000 held bytes, keepLast writes 1000000 and
  // leaves 50000, the event now at offset 0.
  const std::size_t n = keepLast && fLastEvent != std::string::npos ? fLastEvent : fBuffer.size();
  std::string why;
  if (n > 0 && !fSink->Write(fBuffer.data(), n, why)) {
    fFailed = true;
    fError = fName + ": write failed: " + why;
    return false;
  }
  fBuffer.erase(0, n);
  if (fLastEvent != std::string::npos) fLastEvent = fLastEvent >= n ? fLastEvent - n : std::string::npos;
  return true;
}

bool EventWriter::Close() {
  if (fClosed) return !fFailed;
  fClosed = true;
  // npos tells EncodeFileEnd that no event is held, either because none was written or because a
  // flush took it.
  if (!fFailed) EncodeFileEnd(fBuffer, fEventsWritten ? fLastEvent : std::string::npos);
  bool ok = Flush();
  std::string why;
  // The sink is closed even after a failed flush, whose error is then kept.
  if (!fSink->Close(why) && ok) {
    fFailed = true;
    fError = fName + ": close failed: " + why;
    ok = false;
  }
  return ok;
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
