#include "EventIO/EventReader.h"

#include <cstring>

#include "EventIO/CompressedInput.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/EventStreamReader.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/JsonLinesReader.h"
#include "EventIO/detail/BlankLines.h"

using eyet3::eventio::InputBuffer;

namespace {

/// Tells the compression and the form by the first bytes and makes the form's reader.
std::unique_ptr<EventReader> MakeReader(std::unique_ptr<eyet3::eventio::ByteSource> source, std::string name,
                                        std::string& error, EventCompression& compressionFound,
                                        bool decompressed = false) {
  InputBuffer in(std::move(source));
  if (!in.Fill(decompressed ? 1 : eyet3::eventio::kCompressionMagicBytes)) {
    // A decompressing source says what failed itself (damage, a refused frame, or its own read error).
    error = name + (decompressed ? ": " : ": read error: ") + in.Error();
    return nullptr;
  }
  const EventCompression compression = eyet3::eventio::DetectCompression(in.Data(), in.Size());
  if (!decompressed && in.Size() == 0 && eyet3::eventio::NamedCompressed(name)) {
    // A compressed file holds at least one member: an empty one was cut before its first byte.
    error = name + ": unexpected end of file: it is empty, and a compressed file is never empty";
    return nullptr;
  }
  if (!decompressed && compression != EventCompression::kNone) {
    compressionFound = compression;
    return MakeReader(eyet3::eventio::MakeDecompressingSource(std::move(in), compression), std::move(name), error,
                      compressionFound, true);
  }
  if (in.Size() > 0 && static_cast<unsigned char>(in.Data()[0]) == eyet3::eventio::StreamLayout::kMagic[0])
    return eyet3::eventio::EventStreamReader::Create(std::move(in), std::move(name), error);
  // A UTF-8 byte-order mark, which some editors put first in a text file, is not part of the first line.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (!in.Fill(3)) {
    error = name + ": read error: " + in.Error();
    return nullptr;
  }
  if (in.Size() >= 3 && std::memcmp(in.Data(), kByteOrderMark, 3) == 0) in.Consume(3);
  // JSON Lines: the first byte that is not white space opens an object. A file of white space only
  // is an empty JSON Lines file. Whole blank lines are dropped as they are passed (and counted, for the
  // line numbers), so that leading white space is looked at once and never piles up in the buffer.
  uint64_t blankLines = 0;
  std::size_t i = 0;  // held bytes known to be white space, with no newline among them
  for (;;) {
    const eyet3::eventio::detail::BlankRun run = eyet3::eventio::detail::FindBlankRun(in.Data() + i, in.Size() - i);
    if (run.fLines) {
      blankLines += run.fLines;
      in.Consume(i + run.fWholeBytes);
      i = run.fLength - run.fWholeBytes;
    } else {
      i += run.fLength;
    }
    if (i < in.Size()) {
      if (in.Data()[i] == '{') break;
      if (const char* other = decompressed ? nullptr : eyet3::eventio::DetectUnreadCompression(in.Data(), in.Size())) {
        error = name + ": " + other +
                "-compressed, which is not read: event files are read uncompressed or compressed by gzip or zstd "
                "(decompress it first, or recompress it with gzip or zstd)";
        return nullptr;
      }
      error = name +
              ": not an event file: it starts neither with '{' (JSON Lines) nor with the event stream's "
              "magic number, uncompressed or compressed by gzip or zstd";
      return nullptr;
    }
    if (in.AtEnd() || in.Size() > EventFileLimits::kMaxEventBytes) break;
    // A regular file is read on in chunks (it has the bytes; a pipe is read as its bytes come).
    if (!(in.FileSize() > 0 ? in.Fill(in.Size() + InputBuffer::kChunk) : in.More())) {
      error = name + ": read error: " + in.Error();
      return nullptr;
    }
  }
  return std::make_unique<eyet3::eventio::JsonLinesReader>(std::move(in), std::move(name), blankLines);
}

}  // namespace

std::string ReadError::ToString() const {
  std::string text = fFile + ": ";
  if (fLine) text += "line " + std::to_string(fLine) + " (";
  // The event's position, from 0, is its index (as `--index` takes it), never its event number.
  if (!fWarning) text += "index " + std::to_string(fIndex) + ", ";
  text += "byte " + std::to_string(fOffset);
  if (fLine) text += ")";
  text += ": ";
  if (!fField.empty()) text += fField + ": ";
  if (fWarning) text += "warning: ";
  return text + fMessage;
}

EventReader::~EventReader() = default;

std::unique_ptr<EventReader> EventReader::Open(const std::string& path, std::string& error) {
  auto source = eyet3::eventio::OpenFileSource(path, error);
  if (!source) return nullptr;
  return FromSource(std::move(source), path, error);
}

std::unique_ptr<EventReader> EventReader::FromSource(std::unique_ptr<eyet3::eventio::ByteSource> source,
                                                     std::string name, std::string& error) {
  EventCompression compression = EventCompression::kNone;
  auto reader = MakeReader(std::move(source), std::move(name), error, compression);
  if (reader) reader->fCompression = compression;
  return reader;
}

std::unique_ptr<EventReader> EventReader::FromStream(std::istream& in, std::string name, std::string& error) {
  EventCompression compression = EventCompression::kNone;
  auto reader = MakeReader(eyet3::eventio::MakeStreamSource(in), std::move(name), error, compression);
  if (reader) reader->fCompression = compression;
  return reader;
}

bool EventReader::Next(TEyeEvent& event) {
  if (fEnded || !ReadNext(event)) {
    fEnded = true;
    event.Clear();
    return false;
  }
  ++fEventsRead;
  return true;
}

void EventReader::Report(uint64_t index, uint64_t line, uint64_t offset, std::string_view field,
                         std::string_view message) {
  ++fErrorCount;
  ++fEventsSkipped;
  if (!fHandler) {
    if (fErrors.size() < kMaxKeptErrors)
      fErrors.push_back(ReadError{fName, index, line, offset, std::string(field), std::string(message)});
    return;
  }
  fReport.fFile = fName;
  fReport.fIndex = index;
  fReport.fLine = line;
  fReport.fOffset = offset;
  fReport.fField = field;
  fReport.fMessage = message;
  fHandler(fReport);
}

void EventReader::Warn(uint64_t offset, std::string message) {
  ++fWarningCount;
  ReadError warning{fName, 0, 0, offset, "", std::move(message), true};
  if (fWarningHandler)
    fWarningHandler(warning);
  else if (fWarnings.size() < kMaxKeptErrors)
    fWarnings.push_back(std::move(warning));
}

std::string EventReader::Summary() const { return FormatReadSummary(fEventsRead, fEventsSkipped); }

std::string FormatReadSummary(uint64_t read, uint64_t skipped) {
  return std::to_string(read) + (read == 1 ? " event" : " events") + " read, " + std::to_string(skipped) + " skipped";
}

const char* GetEventFormatName(EventFormat format) {
  switch (format) {
    case EventFormat::kJsonLines: return "JSON Lines";
    case EventFormat::kEventStream: return "event stream";
  }
  return "unknown";
}

const char* GetEventCompressionName(EventCompression compression) {
  switch (compression) {
    case EventCompression::kNone: return "none";
    case EventCompression::kGzip: return "gzip";
    case EventCompression::kZstd: return "zstd";
  }
  return "unknown";
}
