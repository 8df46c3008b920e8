#include "EventStreamReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EventStreamLayout.h"

namespace eyet3::eventio {

namespace {

using L = StreamLayout;

const unsigned char* Bytes(const InputBuffer& in) { return reinterpret_cast<const unsigned char*>(in.Data()); }

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

}  // namespace

EventStreamReader::EventStreamReader(InputBuffer buffer, std::string name)
    : EventReader(std::move(name), EventFormat::kEventStream), fIn(std::move(buffer)) {
  fFileSize = fIn.FileSize();
}

std::unique_ptr<EventReader> EventStreamReader::Create(InputBuffer in, std::string name, std::string& error) {
  const std::string where = name + ": byte 0: ";
  if (!in.Fill(L::kFileHeaderSize)) {
    error = name + ": read error: " + in.Error();
    return nullptr;
  }
  const unsigned char* p = Bytes(in);
  const std::size_t held = in.Size();
  if (std::memcmp(p, L::kMagic, std::min(held, sizeof L::kMagic)) != 0) {
    error = where + "bad magic number: not an event stream";
    return nullptr;
  }
  if (held < L::kFileHeaderSize) {
    error = where + "truncated file header: " + std::to_string(held) + " of " + std::to_string(L::kFileHeaderSize) +
            " bytes";
    return nullptr;
  }
  const unsigned major = LoadU16(p + 8), minor = LoadU16(p + 10);
  if (major != L::kVersionMajor) {
    error = where + "unknown version " + std::to_string(major) + "." + std::to_string(minor) +
            " (this reader reads version " + std::to_string(L::kVersionMajor) + ".x)";
    return nullptr;
  }
  const std::size_t headerSize = LoadU32(p + 12);
  if (headerSize < L::kFileHeaderSize || headerSize > L::kMaxFileHeaderSize) {
    error = where + "impossible file header size " + std::to_string(headerSize);
    return nullptr;
  }
  if (!in.Fill(headerSize)) {
    error = name + ": read error: " + in.Error();
    return nullptr;
  }
  if (in.Size() < headerSize) {
    error =
        where + "truncated file header: " + std::to_string(in.Size()) + " of " + std::to_string(headerSize) + " bytes";
    return nullptr;
  }
  p = Bytes(in);
  const uint32_t stored = LoadU32(p + headerSize - 4), computed = Crc32(p, headerSize - 4);
  if (stored != computed) {
    error = where + "file header checksum mismatch (stored " + Hex32(stored) + ", computed " + Hex32(computed) + ")";
    return nullptr;
  }
  in.Consume(headerSize);
  std::unique_ptr<EventStreamReader> reader(new EventStreamReader(std::move(in), std::move(name)));
  reader->fBytesRead = headerSize;
  return reader;
}

bool EventStreamReader::ReadFailed() {
  Report(fEventIndex, 0, fIn.Offset(), "", "read error: " + fIn.Error());
  fBytesRead = fIn.Offset();
  return false;
}

bool EventStreamReader::SkipToSync() {
  for (;;) {
    const void* hit = memmem(fIn.Data(), fIn.Size(), L::kSync, sizeof L::kSync);
    if (hit) {
      fIn.Consume(static_cast<const char*>(hit) - fIn.Data());
      return true;
    }
    // Keep a tail that may be the start of a marker completed by the next read.
    const std::size_t keep = fIn.AtEnd() ? 0 : std::min(fIn.Size(), sizeof L::kSync - 1);
    fIn.Consume(fIn.Size() - keep);
    if (fIn.AtEnd()) return true;
    if (!fIn.More()) return false;
  }
}

bool EventStreamReader::Resync(uint64_t offset, std::string field, std::string message) {
  Report(fEventIndex++, 0, offset, std::move(field), std::move(message));
  fIn.Consume(1);
  return SkipToSync();
}

bool EventStreamReader::ReadNext(TEyeEvent& event) {
  for (;;) {
    fBytesRead = fIn.Offset();
    if (!fIn.Fill(L::kFrameHeaderSize)) return ReadFailed();
    const uint64_t offset = fIn.Offset();
    const std::size_t held = fIn.Size();
    if (held == 0) return false;
    const unsigned char* p = Bytes(fIn);
    const bool syncStart = std::memcmp(p, L::kSync, std::min(held, sizeof L::kSync)) == 0;
    if (!syncStart) {
      if (!SkipToSync()) return ReadFailed();
      const uint64_t skipped = fIn.Offset() - offset;
      Report(fEventIndex++, 0, offset, "",
             "no sync marker; " + std::to_string(skipped) + " bytes skipped to " +
                 (fIn.Size() ? "the next event" : "the end of the file"));
      continue;
    }
    if (held < L::kFrameHeaderSize) {
      Report(fEventIndex++, 0, offset, "",
             "truncated event: the file ends inside the frame header (" + std::to_string(held) + " of " +
                 std::to_string(L::kFrameHeaderSize) + " bytes)");
      fIn.Consume(held);
      fBytesRead = fIn.Offset();
      return false;
    }
    const std::size_t length = LoadU32(p + 8);
    const uint32_t payloadCrc = LoadU32(p + 12), headerCrc = LoadU32(p + 16);
    if (Crc32(p, 16) != headerCrc) {
      if (!Resync(offset, "frame header", "checksum mismatch")) return ReadFailed();
      continue;
    }
    if (length > EventFileLimits::kMaxEventBytes) {
      if (!Resync(offset, "frame header",
                  "impossible length " + std::to_string(length) + " (more than " +
                      std::to_string(EventFileLimits::kMaxEventBytes >> 20) + " MiB)"))
        return ReadFailed();
      continue;
    }
    const std::size_t frame = L::kFrameHeaderSize + length;
    if (!fIn.Fill(frame)) return ReadFailed();
    p = Bytes(fIn);
    if (fIn.Size() < frame) {
      if (!Resync(offset, "",
                  "truncated event: the frame announces " + std::to_string(length) + " bytes, the file ends after " +
                      std::to_string(fIn.Size() - L::kFrameHeaderSize)))
        return ReadFailed();
      continue;
    }
    const uint32_t computed = Crc32(p + L::kFrameHeaderSize, length);
    if (computed != payloadCrc) {
      if (!Resync(offset, "", "checksum mismatch (stored " + Hex32(payloadCrc) + ", computed " + Hex32(computed) + ")"))
        return ReadFailed();
      continue;
    }
    const uint64_t index = fEventIndex++;
    const bool ok = fDecoder.Decode(p + L::kFrameHeaderSize, length, event);
    fIn.Consume(frame);
    fBytesRead = fIn.Offset();
    if (ok) {
      SetPosition(index, 0, offset);
      return true;
    }
    Report(index, 0, offset, fDecoder.Field(), fDecoder.Message());
  }
}

}  // namespace eyet3::eventio
