#include "EventIO/EventStreamReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EventIO/EventStreamLayout.h"
#include "EventIO/detail/Crc32Prefix.h"
#include "EventIO/detail/SyncSearch.h"

namespace eyet3::eventio {

namespace {

using L = StreamLayout;

const unsigned char* Bytes(const InputBuffer& in) { return reinterpret_cast<const unsigned char*>(in.Data()); }

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string Truncated(std::size_t length, uint64_t after) {
  return "truncated event: the frame announces " + std::to_string(length) + " bytes, the file ends after " +
         std::to_string(after);
}

std::string Mismatch(uint32_t stored, uint32_t computed) {
  return "checksum mismatch (stored " + Hex32(stored) + ", computed " + Hex32(computed) + ")";
}

/// Whether the n bytes at p start with the sync marker (as much of it as they hold).
bool StartsWithSync(const unsigned char* p, std::size_t n) {
  if (n >= sizeof L::kSync) return std::memcmp(p, L::kSync, sizeof L::kSync) == 0;
  return std::memcmp(p, L::kSync, n) == 0;
}

}  // namespace

EventStreamReader::EventStreamReader(InputBuffer buffer, std::string name)
    : EventReader(std::move(name), EventFormat::kEventStream), fIn(std::move(buffer)) {
  fFileSize = fIn.FileSize();
  if (fIn.CanReadAt()) fAhead = std::make_unique<detail::FileAhead>(fIn);
}

EventStreamReader::~EventStreamReader() = default;

detail::DamagedClaims::Held EventStreamReader::HeldBytes() const {
  return {Bytes(fIn), fIn.Offset(), fIn.Size(), fIn.AtEnd(), fAhead.get()};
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
  const bool emptyAndWhole = minor >= 1 && headerSize >= L::kFileHeaderSize + 4 &&
                             (LoadU32(p + L::kFileHeaderFlagsAt) & L::kFlagEmptyAndWhole) != 0;
  in.Consume(headerSize);
  std::unique_ptr<EventStreamReader> reader(new EventStreamReader(std::move(in), std::move(name)));
  reader->fBytesRead = headerSize;
  reader->fMinorVersion = minor;
  reader->fEmptyAndWhole = emptyAndWhole;
  return reader;
}

ReadCost EventStreamReader::Cost() const {
  const BufferCost& buffer = fIn.Cost();
  return ReadCost{
      fDirectChecksumBytes + fDamage.ChecksumBytes(),         buffer.fGrowths, buffer.fBytesMoved,
      buffer.fPeakBytes + (fAhead ? fAhead->Allocated() : 0), fSearchedBytes,  fAhead ? fAhead->BytesCopied() : 0};
}

// The normal path: sync marker, header checksum, length, the frame's bytes, payload checksum, decoding.
// Each failure is reported and the next marker looked for; frames that fail inside the bytes claimed by
// a damaged frame are counted instead, and reported together once past them (detail::DamagedClaims).
bool EventStreamReader::ReadNext(TEyeEvent& event) {
  for (;;) {
    fBytesRead = fIn.Offset();
    if (PollInterrupt()) return Stop();
    if (!fIn.Fill(L::kFrameHeaderSize)) return ReadFailed();
    const uint64_t offset = fIn.Offset();
    if (fIn.Size() == 0) return EndOfFile();
    if (fDamage.HasQuiet() && !fDamage.Before(offset)) ReportQuiet();
    fSawFrames = true;
    if (!StartsWithSync(Bytes(fIn), fIn.Size())) {
      const Step step = SkipUnsynced(offset);
      if (step == Step::kSkipped) continue;
      return Stopped(step);
    }
    if (fIn.Size() < L::kFrameHeaderSize) return CutInsideHeader(offset);
    const bool inside = fDamage.Inside(offset);
    if (inside) {
      const Step step = TakeDamagedRun();
      if (step == Step::kSkipped) continue;
      if (step != Step::kNext) return Stopped(step);
    }
    const unsigned char* p = Bytes(fIn);
    const std::size_t length = LoadU32(p + 8);
    const uint32_t payloadCrc = LoadU32(p + 12);
    if (inside && HeldBytes().CannotBeWhole(offset, length)) {  // fails either way: no header checksum
      if (!Fail(offset, true, "", [] { return std::string(); })) return ReadFailed();
      continue;
    }
    if (FrameHeaderCrc(p) != LoadU32(p + 16)) {
      if (!Fail(offset, inside, "frame header", [] { return std::string_view("checksum mismatch"); }))
        return ReadFailed();
      continue;
    }
    if (length > EventFileLimits::kMaxEventBytes) {
      if (!Fail(offset, inside, "frame header", [&] { return ImpossibleLength(length); })) return ReadFailed();
      continue;
    }
    const std::size_t frame = L::kFrameHeaderSize + length;
    uint64_t after = 0;
    const FrameBytes bytes = FillFrame(offset, frame, after);
    if (bytes == FrameBytes::kError) return ReadFailed();
    if (PollInterrupt()) return Stop();
    if (bytes == FrameBytes::kCut) {
      if (!Fail(offset, inside, "", [&] { return Truncated(length, after - L::kFrameHeaderSize); }))
        return ReadFailed();
      continue;
    }
    const uint32_t computed = PayloadCrc(length);
    if (computed != payloadCrc) {
      // Asked again: a long payload that begins past the bytes claimed starts a claim of its own.
      const bool failedInside = fDamage.Inside(offset);
      if (!failedInside) fDamage.Failed(HeldBytes(), frame);
      if (!Fail(offset, failedInside, "", [&] { return Mismatch(payloadCrc, computed); })) return ReadFailed();
      continue;
    }
    fDamage.Whole();
    if (bytes == FrameBytes::kAhead) {
      const Step step = TakeFrameReadAhead(offset, frame, payloadCrc);
      if (step == Step::kSkipped) continue;
      if (step != Step::kNext) return Stopped(step);
    }
    ReportQuiet();
    const uint64_t index = fEventIndex++;
    // The event's traces refer to the frame's bytes in the buffer, which the event keeps (when the
    // buffer can let it).
    const bool ok = fDecoder.Decode(Bytes(fIn) + L::kFrameHeaderSize, length, event, fIn.Share(frame));
    fLastWasEnd = fDecoder.EndMarker();
    Drop(frame);
    fBytesRead = fIn.Offset();
    if (ok) {
      SetPosition(index, 0, offset);
      return true;
    }
    Report(index, 0, offset, fDecoder.Field(), fDecoder.Message());
  }
}

template <class Words>
bool EventStreamReader::Fail(uint64_t offset, bool inside, const char* field, Words words) {
  fLastWasEnd = false;
  if (inside) {
    fDamage.CountQuiet(offset);
    return SkipToSync(1);
  }
  return Resync(offset, field, words());
}

bool EventStreamReader::Resync(uint64_t offset, std::string_view field, std::string_view message) {
  Report(fEventIndex++, 0, offset, field, message);
  fLastWasEnd = false;
  return SkipToSync(1);
}

bool EventStreamReader::Stopped(Step step) { return step == Step::kError ? ReadFailed() : false; }

bool EventStreamReader::Stop() {
  ReportQuiet();
  return false;
}

bool EventStreamReader::ReadFailed() {
  ReportQuiet();
  Report(fEventIndex, 0, fIn.Offset(), "", "read error: " + fIn.Error());
  fBytesRead = fIn.Offset();
  return false;
}

bool EventStreamReader::EndOfFile() {
  ReportQuiet();
  WarnOfMissingEnd();
  return false;
}

void EventStreamReader::WarnOfMissingEnd() {
  if (fMinorVersion < 1 || fLastWasEnd || (fEmptyAndWhole && !fSawFrames)) return;
  Warn(fIn.Offset(), "the stream ends without its end marker: the file may have been cut short (" +
                         std::to_string(fEventIndex) + (fEventIndex == 1 ? " frame" : " frames") + " read)");
}

std::string_view EventStreamReader::ImpossibleLength(std::size_t length) {
  // Into memory kept from one report to the next: a hostile file may hold a length every 20 bytes.
  fWords.assign("impossible length ");
  fWords += std::to_string(length);
  fWords += " (more than ";
  fWords += std::to_string(EventFileLimits::kMaxEventBytes >> 20);
  fWords += " MiB)";
  return fWords;
}

void EventStreamReader::ReportQuiet() {
  if (!fDamage.HasQuiet()) return;
  const detail::DamagedClaims::Quiet quiet = fDamage.TakeQuiet();
  Report(fEventIndex++, 0, quiet.first, "",
         std::to_string(quiet.count) + (quiet.count == 1 ? " more damaged frame" : " more damaged frames") +
             " (from byte " + std::to_string(quiet.first) + " to byte " + std::to_string(quiet.last) +
             ") inside the bytes claimed by a damaged frame before, reported together");
}

EventStreamReader::Step EventStreamReader::SkipUnsynced(uint64_t offset) {
  if (!SkipToSync()) return Step::kError;
  if (WasInterrupted()) return Step::kStop;
  fLastWasEnd = false;
  const uint64_t skipped = fIn.Offset() - offset;
  Report(fEventIndex++, 0, offset, "",
         "no sync marker; " + std::to_string(skipped) + " bytes skipped to " +
             (fIn.Size() ? "the next event" : "the end of the file"));
  return Step::kSkipped;
}

bool EventStreamReader::CutInsideHeader(uint64_t offset) {
  // Frames counted inside damage before it come first: this is the file's last word.
  ReportQuiet();
  const std::size_t held = fIn.Size();
  Report(fEventIndex++, 0, offset, "",
         "truncated event: the file ends inside the frame header (" + std::to_string(held) + " of " +
             std::to_string(L::kFrameHeaderSize) + " bytes)");
  Drop(held);
  fBytesRead = fIn.Offset();
  fLastWasEnd = false;
  WarnOfMissingEnd();
  return false;
}

EventStreamReader::Step EventStreamReader::TakeDamagedRun() {
  const detail::DamagedClaims::Run run = fDamage.TakeRun(HeldBytes(), [this] { return PollInterrupt(); });
  fSearchedBytes += run.searched;
  if (run.took) fLastWasEnd = false;
  Drop(run.drop);
  if (run.searchOn && !SkipToSync(run.from)) return Step::kError;
  return run.took ? Step::kSkipped : Step::kNext;
}

EventStreamReader::FrameBytes EventStreamReader::FillFrame(uint64_t offset, std::size_t frame, uint64_t& after) {
  // A claim of a megabyte or more of a regular file is checksummed from the file's bytes ahead, not
  // held: the buffer takes the frame once its checksum held.
  if (fAhead && frame > fIn.Size() && frame - L::kFrameHeaderSize >= detail::FileAhead::kWindow) {
    if (fDamage.Inside(offset)) {
      if (fAhead->Has(offset + frame)) return FrameBytes::kAhead;
    } else {
      // Outside damage the payload is summed from its start on, in order: by the window ahead alone, from
      // the block that the held bytes end in (no piece, none zeroed for it), its end found by one byte.
      const uint64_t held = fIn.Offset() + fIn.Size();
      fAhead->GoOnFrom(held - std::min<uint64_t>(fIn.Size(), detail::Crc32Prefix::kBlockBytes));
      if (fAhead->Reaches(offset + frame)) return FrameBytes::kAhead;
    }
  }
  // A claim past the end of a regular file, where the end is known: no need to read up to it. The end
  // learnt is asked again now and then, and forgotten once the buffer holds bytes past it: a file may
  // grow while it is read.
  if (fAhead && fAhead->EndsBefore(fIn.Offset() + fIn.Size())) fAhead->ForgetEnd();
  if (fAhead && fAhead->End() >= offset + L::kFrameHeaderSize && fAhead->StillEndsBefore(offset + frame, offset)) {
    after = fAhead->End() - offset;
    return FrameBytes::kCut;
  }
  if (!fIn.Fill(frame)) return FrameBytes::kError;
  after = fIn.Size();
  return fIn.Size() < frame ? FrameBytes::kCut : FrameBytes::kHeld;
}

uint32_t EventStreamReader::PayloadCrc(std::size_t length) {
  uint32_t crc = 0;
  if (fDamage.PayloadCrc(HeldBytes(), length, crc)) return crc;
  fDirectChecksumBytes += length;
  return Crc32(Bytes(fIn) + L::kFrameHeaderSize, length);
}

EventStreamReader::Step EventStreamReader::TakeFrameReadAhead(uint64_t offset, std::size_t frame, uint32_t stored) {
  if (!fIn.Fill(frame)) return Step::kError;
  const std::size_t length = frame - L::kFrameHeaderSize;
  if (fIn.Size() < frame)  // cut short since its bytes were summed
    return Resync(offset, "", Truncated(length, fIn.Size() - L::kFrameHeaderSize)) ? Step::kSkipped : Step::kError;
  // The bytes decoded are the ones checked, should the file have changed since they were read ahead.
  fDirectChecksumBytes += length;
  const uint32_t taken = Crc32(Bytes(fIn) + L::kFrameHeaderSize, length);
  if (taken == stored) return Step::kNext;
  return Resync(offset, "", Mismatch(stored, taken)) ? Step::kSkipped : Step::kError;
}

void EventStreamReader::Drop(std::size_t n) {
  fDamage.SetFront(HeldBytes().Window(), fIn.Offset() + n);
  fIn.Consume(n);
  if (fAhead) fAhead->DropBefore(fDamage.KeptFrom(fIn.Offset()));
}

bool EventStreamReader::SkipToSync(std::size_t from) {
  for (;;) {
    const std::size_t held = fIn.Size();
    from = std::min(from, held);
    const char* hit = detail::FindSync(fIn.Data() + from, held - from);
    fSearchedBytes += hit ? static_cast<std::size_t>(hit - (fIn.Data() + from)) : held - from;
    if (hit) {
      Drop(static_cast<std::size_t>(hit - fIn.Data()));
      return true;
    }
    // Keep a tail that may be the start of a marker completed by the next read.
    const std::size_t keep = fIn.AtEnd() ? 0 : std::min(held - from, sizeof L::kSync - 1);
    Drop(held - keep);
    from = 0;
    if (fIn.AtEnd() || PollInterrupt()) return true;
    if (!fIn.More()) return false;
  }
}

}  // namespace eyet3::eventio
