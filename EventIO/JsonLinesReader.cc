#include "EventIO/JsonLinesReader.h"

#include <algorithm>
#include <cstring>

#include "EventIO/detail/BlankLines.h"

namespace eyet3::eventio {

namespace {

bool IsBlank(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n') return false;
  return true;
}

}  // namespace

JsonLinesReader::JsonLinesReader(InputBuffer buffer, std::string name, uint64_t linesBefore)
    : EventReader(std::move(name), EventFormat::kJsonLines), fIn(std::move(buffer)), fLineNo(linesBefore) {
  fFileSize = fIn.FileSize();
}

ReadCost JsonLinesReader::Cost() const {
  const BufferCost& buffer = fIn.Cost();
  return ReadCost{0, buffer.fGrowths, buffer.fBytesMoved, buffer.fPeakBytes};
}

bool JsonLinesReader::DiscardLine() {
  for (;;) {
    if (PollInterrupt()) return true;
    const void* nl = std::memchr(fIn.Data(), '\n', fIn.Size());
    if (nl) {
      fIn.Consume(static_cast<const char*>(nl) - fIn.Data() + 1);
      return true;
    }
    fIn.Consume(fIn.Size());
    if (fIn.AtEnd()) return true;
    if (!fIn.More()) return false;
  }
}

bool JsonLinesReader::ReadNext(TEyeEvent& event) {
  for (;;) {
    if (PollInterrupt()) return false;
    if (fScanned == 0) {
      // Whole blank lines held at the start of a line are passed at once; those found within the line
      // limit's length are shorter than the limit (a longer one is refused below as any line is).
      const detail::BlankRun blank =
          detail::FindBlankRun(fIn.Data(), std::min<std::size_t>(fIn.Size(), EventFileLimits::kMaxEventBytes));
      if (blank.fLines) {
        fIn.Consume(blank.fWholeBytes);
        fLineNo += blank.fLines;
        fBytesRead = fIn.Offset();
      }
    }
    // Find the end of the next line, reading more of the file as needed.
    const char* nl = nullptr;
    for (;;) {
      nl = static_cast<const char*>(std::memchr(fIn.Data() + fScanned, '\n', fIn.Size() - fScanned));
      if (nl || fIn.AtEnd()) break;
      fScanned = fIn.Size();
      if (fIn.Size() > EventFileLimits::kMaxEventBytes) break;
      if (PollInterrupt()) return false;
      if (!fIn.More()) break;
    }
    if (!fIn.Error().empty()) {
      Report(fEventIndex, fLineNo + 1, fIn.Offset(), "", "read error: " + fIn.Error());
      fBytesRead = fIn.Offset();
      return false;
    }
    const std::size_t length = nl ? static_cast<std::size_t>(nl - fIn.Data()) : fIn.Size();
    fScanned = 0;
    if (!nl && length == 0) {
      fBytesRead = fIn.Offset();
      return false;  // the end of the file
    }
    ++fLineNo;
    const uint64_t offset = fIn.Offset();
    if (length > EventFileLimits::kMaxEventBytes) {
      Report(fEventIndex++, fLineNo, offset, "",
             "line longer than " + std::to_string(EventFileLimits::kMaxEventBytes >> 20) + " MiB; skipped");
      if (!DiscardLine()) {
        Report(fEventIndex, fLineNo + 1, fIn.Offset(), "", "read error: " + fIn.Error());
        return false;
      }
      if (WasInterrupted()) return false;
      fBytesRead = fIn.Offset();
      continue;
    }
    if (IsBlank(fIn.Data(), length)) {
      fIn.Consume(nl ? length + 1 : length);
      fBytesRead = fIn.Offset();
      continue;
    }
    // The buffer keeps padding readable past its held bytes, as the parser needs.
    const bool ok = fParser.Parse(fIn.Data(), length, event);
    fParser.ReleaseLarge();
    fIn.Consume(nl ? length + 1 : length);
    fBytesRead = fIn.Offset();
    const uint64_t index = fEventIndex++;
    if (ok) {
      SetPosition(index, fLineNo, offset);
      return true;
    }
    // A last line without its newline that is not even JSON is most likely one still being written.
    if (!nl && fParser.NotJson())
      Report(index, fLineNo, offset, "", "the file ends inside the line (" + fParser.Message() + ")");
    else
      Report(index, fLineNo, offset, fParser.Field(), fParser.Message());
  }
}

}  // namespace eyet3::eventio
