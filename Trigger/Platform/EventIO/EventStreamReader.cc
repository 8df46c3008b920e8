#include "EventStreamReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EventStreamLayout.h"
#include "detail/FileAhead.h"
#include "detail/SyncSearch.h"

namespace eyet3::eventio {

namespace {

using L = StreamLayout;

const unsigned char* Bytes(const InputBuffer& in) { return reinterpret_cast<const unsigned char*>(in.Data()); }

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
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

detail::Crc32Window EventStreamReader::Window() const {
  return detail::Crc32Window(Bytes(fIn), fIn.Offset(), fIn.Offset() + fIn.Size(), fAhead.get());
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
      fDirectChecksumBytes + fPrefix.ChecksumBytes(),         buffer.fGrowths, buffer.fBytesMoved,
      buffer.fPeakBytes + (fAhead ? fAhead->Allocated() : 0), fSearchedBytes,  fAhead ? fAhead->BytesCopied() : 0};
}

void EventStreamReader::Drop(std::size_t n) {
  fPrefix.SetFront(Window(), fIn.Offset() + n);
  fIn.Consume(n);
  if (fAhead) fAhead->DropBefore(std::min(fIn.Offset(), fPrefix.Active() ? fPrefix.Front() : fIn.Offset()));
}

uint32_t EventStreamReader::PayloadCrc(std::size_t length, bool& summedAsClaim) {
  const uint64_t begin = fIn.Offset() + L::kFrameHeaderSize, end = begin + length;
  const detail::Crc32Window window = Window();
  summedAsClaim = false;
  if (fPrefix.Active() && begin >= fPrefix.Origin() && begin < fPrefix.End()) {
    // Inside bytes already claimed by a damaged frame: from the running values, extended as needed.
    if (end > fPrefix.End()) fPrefix.Extend(window, end);
    // The frame header's checksum held: its bytes need none (see RangeAfterChecked).
    return fPrefix.RangeAfterChecked(window, begin, end, L::kFrameHeaderSize);
  }
  if (length >= detail::Crc32Prefix::kBlockBytes && !(fPrefix.Active() && begin < fPrefix.End())) {
    // A long payload is summed as the claim of a damaged frame is, its running values kept on the way
    // at no extra cost: should it fail, the frames searched for inside it need no second pass.
    summedAsClaim = true;
    fPrefix.Reset(begin);
    fPrefix.Extend(window, end);
    return fPrefix.ValueAt(window, end);
  }
  fDirectChecksumBytes += length;
  return Crc32(Bytes(fIn) + L::kFrameHeaderSize, length);
}

void EventStreamReader::AtEndOfFile() {
  if (fMinorVersion < 1 || fLastWasEnd || (fEmptyAndWhole && !fSawFrames)) return;
  Warn(fIn.Offset(), "the stream ends without its end marker: the file may have been cut short (" +
                         std::to_string(fEventIndex) + (fEventIndex == 1 ? " frame" : " frames") + " read)");
}

void EventStreamReader::ReportQuiet() {
  if (fQuiet == 0) return;
  Report(fEventIndex++, 0, fQuietFirst, "",
         std::to_string(fQuiet) + (fQuiet == 1 ? " more damaged frame" : " more damaged frames") + " (from byte " +
             std::to_string(fQuietFirst) + " to byte " + std::to_string(fQuietLast) +
             ") inside the bytes claimed by a damaged frame before, reported together");
  fQuiet = 0;
}

bool EventStreamReader::SkipQuietly() {
  fLastWasEnd = false;
  return SkipToSync(1);
}

bool EventStreamReader::ReadFailed() {
  ReportQuiet();
  Report(fEventIndex, 0, fIn.Offset(), "", "read error: " + fIn.Error());
  fBytesRead = fIn.Offset();
  return false;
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

bool EventStreamReader::SkipDamagedRun(bool& took) {
  took = false;
  const unsigned char* window = Bytes(fIn);
  const uint64_t base = fIn.Offset();
  const std::size_t held = fIn.Size();
  const detail::Crc32Window bytes = Window();
  // The running value at `runAt`, once a frame needs one: frames passed over by their length alone
  // need none, so that a run of them costs only the search for their markers.
  bool haveRun = false;
  uint64_t runAt = 0;
  uint32_t runValue = 0;
  // Frames back to back claiming one length are checked as a chain (see Crc32Prefix::Chain).
  bool chained = false;
  detail::Crc32Prefix::Chain chain;
  uint64_t chainAt = 0;  // the chain's last frame
  std::size_t chainLength = 0;
  // Where the bytes claimed by damage begin and end, as StartsInsideDamage asks, kept here: only the
  // checks of frames move the end.
  const uint64_t damageFrom = fPrefix.Origin();
  uint64_t damageTo = fPrefix.Active() ? fPrefix.End() : 0;
  const auto endChain = [&] {
    if (!chained) return;
    fPrefix.EndChain(chain, fPrefix.ValueFromNearest(bytes, chainAt), chainLength, L::kFrameHeaderSize);
    damageTo = fPrefix.End();
    chained = false;
    haveRun = false;
  };
  std::size_t q = 0;  // the frame looked at, from the front
  for (;;) {
    const uint64_t offset = base + q;
    if (held - q < L::kFrameHeaderSize || offset + L::kFrameHeaderSize <= damageFrom || offset >= damageTo ||
        (took && PollInterrupt()))
      break;
    const unsigned char* p = window + q;
    const std::size_t length = LoadU32(p + 8);
    // As in ReadNext: a frame that cannot be whole, then the header checksum, then the payload's.
    if (!CannotBeWhole(offset, length, held - q) && FrameHeaderCrc(p) == LoadU32(p + 16)) {
      const uint64_t begin = offset + L::kFrameHeaderSize, end = begin + length;
      const bool reachable = end <= base + held || (fAhead && fAhead->Has(end));
      bool inChain = false;
      if (chained) {
        inChain = offset == chainAt + L::kFrameHeaderSize && length == chainLength &&
                  end == chain.end + L::kFrameHeaderSize && fPrefix.SameBlock(chain.end, end) && reachable;
        if (inChain) {
          chain.d = Crc32Update(chain.d, bytes.Get(chain.end, L::kFrameHeaderSize), L::kFrameHeaderSize) ^ chain.step;
          chain.end = end;
          chainAt = offset;
          fDirectChecksumBytes += L::kFrameHeaderSize;
          if ((chain.d ^ chain.check) == LoadU32(p + 12)) {
            endChain();
            break;  // a whole frame: ReadNext reads it
          }
        } else {
          endChain();
        }
      }
      if (!inChain) {
        // Only a frame wholly held or ahead in the file, whose payload starts in the running values,
        // after the front.
        if (!reachable || begin < fPrefix.Origin() || begin >= fPrefix.End() || offset < fPrefix.Front()) break;
        if (!haveRun) {
          runValue = fPrefix.ValueAt(bytes, offset);
        } else if (runAt < offset) {
          const std::size_t n = static_cast<std::size_t>(offset - runAt);
          const unsigned char* from = window + (runAt - base);
          runValue = Crc32Update(runValue, from, n);
          fDirectChecksumBytes += n;
        } else if (runAt > offset) {
          break;  // a marker inside the header before: left to ReadNext
        }
        uint32_t beginValue = 0;
        if (fPrefix.ExtendAndMatch(bytes, begin, end, L::kFrameHeaderSize, runValue, LoadU32(p + 12), beginValue))
          break;  // a whole frame: ReadNext reads it
        damageTo = fPrefix.End();
        if (fPrefix.End() == end) {
          chain = fPrefix.StartChain(runValue, length, L::kFrameHeaderSize);
          fPrefix.Note(offset, runValue);  // the chain's end is summed from here: each byte once
          chained = true;
          chainAt = offset;
          chainLength = length;
        }
        haveRun = true;
        runAt = begin;
        runValue = beginValue;
      }
    }
    CountQuiet(offset);  // inside damage, as the loop's first test found
    took = true;
    fLastWasEnd = false;
    const char* next = detail::FindSyncAfterHeader(fIn.Data() + q, held - q);
    fSearchedBytes += next ? static_cast<std::size_t>(next - (fIn.Data() + q)) : held - q;
    if (!next) {
      // No whole marker in the held bytes after this frame: only their last few may start one.
      endChain();
      Drop(q);
      return SkipToSync(std::max<std::size_t>(1, held - q - std::min(held - q, sizeof L::kSync - 1)));
    }
    q = static_cast<std::size_t>(next - fIn.Data());
  }
  endChain();
  Drop(q);
  return true;
}

bool EventStreamReader::Resync(uint64_t offset, std::string field, std::string message) {
  Report(fEventIndex++, 0, offset, std::move(field), std::move(message));
  fLastWasEnd = false;
  return SkipToSync(1);
}

bool EventStreamReader::ReadNext(TEyeEvent& event) {
  for (;;) {
    fBytesRead = fIn.Offset();
    if (PollInterrupt()) {
      ReportQuiet();
      return false;
    }
    if (!fIn.Fill(L::kFrameHeaderSize)) return ReadFailed();
    const uint64_t offset = fIn.Offset();
    const std::size_t held = fIn.Size();
    if (held == 0) {
      ReportQuiet();
      AtEndOfFile();
      return false;
    }
    // Frames that start inside the bytes a damaged frame claimed (hostile files hold any number of them)
    // are counted and reported together, once past them.
    if (fQuiet && !(fPrefix.Active() && offset < fPrefix.End())) ReportQuiet();
    fSawFrames = true;
    const unsigned char* p = Bytes(fIn);
    if (!StartsWithSync(p, held)) {
      if (!SkipToSync()) return ReadFailed();
      if (WasInterrupted()) return false;
      fLastWasEnd = false;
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
      Drop(held);
      fBytesRead = fIn.Offset();
      fLastWasEnd = false;
      AtEndOfFile();
      return false;
    }
    if (StartsInsideDamage(offset)) {
      bool took = false;
      if (!SkipDamagedRun(took)) return ReadFailed();
      if (took) continue;
    }
    const std::size_t length = LoadU32(p + 8);
    const uint32_t payloadCrc = LoadU32(p + 12), headerCrc = LoadU32(p + 16);
    // A frame inside damage that plainly cannot be whole (a length beyond the limit or beyond the end
    // of the file) is passed over without its header checksum: it fails either way, and all such
    // frames go into one report.
    if (CannotBeWhole(offset, length, held) && StartsInsideDamage(offset)) {
      InsideDamage(offset);
      if (!SkipQuietly()) return ReadFailed();
      continue;
    }
    if (FrameHeaderCrc(p) != headerCrc) {
      if (!(InsideDamage(offset) ? SkipQuietly() : Resync(offset, "frame header", "checksum mismatch")))
        return ReadFailed();
      continue;
    }
    if (length > EventFileLimits::kMaxEventBytes) {
      if (!(InsideDamage(offset) ? SkipQuietly()
                                 : Resync(offset, "frame header",
                                          "impossible length " + std::to_string(length) + " (more than " +
                                              std::to_string(EventFileLimits::kMaxEventBytes >> 20) + " MiB)")))
        return ReadFailed();
      continue;
    }
    const std::size_t frame = L::kFrameHeaderSize + length;
    // A claim of a megabyte or more of a regular file is checksummed from the file's bytes ahead, not
    // held: the buffer takes the frame once its checksum held.
    const bool ahead =
        fAhead && frame > fIn.Size() && length >= detail::FileAhead::kWindow && fAhead->Has(offset + frame);
    // A claim past the end of a regular file, where the end is known: no need to read up to it. The end
    // learnt is asked again now and then, and forgotten once the buffer holds bytes past it: a file may
    // grow while it is read.
    if (fAhead && fAhead->EndsBefore(fIn.Offset() + fIn.Size())) fAhead->ForgetEnd();
    const bool past = !ahead && fAhead && fAhead->End() >= offset + L::kFrameHeaderSize &&
                      fAhead->StillEndsBefore(offset + frame, offset);
    if (!ahead && !past && !fIn.Fill(frame)) return ReadFailed();
    if (PollInterrupt()) {
      ReportQuiet();
      return false;
    }
    p = Bytes(fIn);
    if (!ahead && fIn.Size() < frame) {
      const uint64_t after = past ? fAhead->End() - offset : fIn.Size();
      if (!(InsideDamage(offset)
                ? SkipQuietly()
                : Resync(offset, "",
                         "truncated event: the frame announces " + std::to_string(length) +
                             " bytes, the file ends after " + std::to_string(after - L::kFrameHeaderSize))))
        return ReadFailed();
      continue;
    }
    bool summedAsClaim = false;
    const uint32_t computed = PayloadCrc(length, summedAsClaim);
    if (computed == payloadCrc && summedAsClaim) fPrefix.Clear();  // a whole frame is no damage
    if (computed != payloadCrc && InsideDamage(offset)) {
      if (!SkipQuietly()) return ReadFailed();
      continue;
    }
    if (computed != payloadCrc) {
      // The bytes this frame claimed keep their running checksums (a long payload has them already), so
      // that the frames searched for inside them cost no second pass.
      if (!fPrefix.Active() || offset + L::kFrameHeaderSize >= fPrefix.End()) {
        fPrefix.Reset(offset + L::kFrameHeaderSize);
        fPrefix.Extend(Window(), offset + frame);
      }
      if (!Resync(offset, "", "checksum mismatch (stored " + Hex32(payloadCrc) + ", computed " + Hex32(computed) + ")"))
        return ReadFailed();
      continue;
    }
    if (ahead) {  // a whole frame: now the buffer takes it
      if (!fIn.Fill(frame)) return ReadFailed();
      p = Bytes(fIn);
      if (fIn.Size() < frame) {  // cut short since its bytes were summed
        if (!Resync(offset, "",
                    "truncated event: the frame announces " + std::to_string(length) + " bytes, the file ends after " +
                        std::to_string(fIn.Size() - L::kFrameHeaderSize)))
          return ReadFailed();
        continue;
      }
      // The bytes decoded are the ones checked, should the file have changed since they were read ahead.
      fDirectChecksumBytes += length;
      const uint32_t taken = Crc32(p + L::kFrameHeaderSize, length);
      if (taken != payloadCrc) {
        if (!Resync(offset, "", "checksum mismatch (stored " + Hex32(payloadCrc) + ", computed " + Hex32(taken) + ")"))
          return ReadFailed();
        continue;
      }
    }
    ReportQuiet();
    const uint64_t index = fEventIndex++;
    const bool ok = fDecoder.Decode(p + L::kFrameHeaderSize, length, event);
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

}  // namespace eyet3::eventio
