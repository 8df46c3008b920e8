/*
 * Packs the results of one part into a flat run of bytes and unpacks them again. The bytes hold no
 * field names or tags, so the order and width of the writes are the whole format. A field added,
 * moved or given another type in EncodeRunPart needs the same change at the same place in
 * DecodeRunPart.
 */
#include "Run/RunPart.h"

#include "Run/detail/Wire.h"

namespace eyet3::run {

std::string EncodeRunPart(const RunPart& part) {
  WireWriter out;
  out.Put(part.fSeq);
  for (const std::string* text :
       {&part.fStdout, &part.fStderr, &part.fCsv, &part.fPixels, &part.fLog, &part.fGeometry, &part.fFatal})
    out.PutString(*text);
  out.Put<uint64_t>(part.fItems.size());
  // The damaged flag goes first because it tells the reader which of the two sets of fields
  // follows.
  for (const PartItem& item : part.fItems) {
    out.Put<uint8_t>(item.fDamaged);
    out.Put(item.fStderrEnd);
    if (item.fDamaged) {
      out.Put(item.fError.fIndex);
      out.Put(item.fError.fLine);
      out.Put(item.fError.fOffset);
      out.Put<uint8_t>(item.fError.fWarning);
      out.PutString(item.fError.fField);
      out.PutString(item.fError.fMessage);
    } else {
      out.Put<uint8_t>(item.fPassed);
      out.Put<uint8_t>(item.fTaken);
      out.Put(item.fEventNo);
      out.Put(item.fClass);
      out.PutString(item.fTruthKind);
    }
  }
  out.Put(part.fStatistics);
  out.Put<uint64_t>(part.fEyes.size());
  for (const auto& [eye, n] : part.fEyes) {
    out.Put(eye);
    out.Put(n);
  }
  out.Put(part.fLines);
  out.Put(part.fWalkEnd);
  out.Put<uint8_t>(part.fComplete);
  out.Put(part.fCrc32);
  out.Put<uint8_t>(part.fSummed);
  out.Put<uint64_t>(part.fObserved.size());
  for (const std::string& observed : part.fObserved) out.PutString(observed);
  return std::move(out.Bytes());
}

// On false, part may already be partly overwritten, so its contents are not to be used.
bool DecodeRunPart(const std::string& bytes, RunPart& part) {
  WireReader in(bytes);
  in.Get(part.fSeq);
  for (std::string* text :
       {&part.fStdout, &part.fStderr, &part.fCsv, &part.fPixels, &part.fLog, &part.fGeometry, &part.fFatal})
    in.GetString(*text);
  uint64_t n = 0;
  // An item takes more than one byte, so a count above the message's size cannot be true. Checking
  // it first keeps a broken count, say a billion in a 200-byte message, from sizing the vector.
  if (!in.Get(n) || n > bytes.size()) return false;
  // Fresh items give the fields of the branch not taken their defaults: a damaged item comes back
  // with fTaken true, so fDamaged has to be looked at first.
  part.fItems.assign(n, PartItem{});
  for (PartItem& item : part.fItems) {
    uint8_t damaged = 0;
    in.Get(damaged);
    item.fDamaged = damaged != 0;
    in.Get(item.fStderrEnd);
    if (item.fDamaged) {
      in.Get(item.fError.fIndex);
      in.Get(item.fError.fLine);
      in.Get(item.fError.fOffset);
      uint8_t warning = 0;
      in.Get(warning);
      item.fError.fWarning = warning != 0;
      in.GetString(item.fError.fField);
      in.GetString(item.fError.fMessage);
    } else {
      uint8_t passed = 0, taken = 0;
      in.Get(passed);
      in.Get(taken);
      item.fPassed = passed != 0;
      item.fTaken = taken != 0;
      in.Get(item.fEventNo);
      in.Get(item.fClass);
      in.GetString(item.fTruthKind);
    }
  }
  uint8_t complete = 0;
  in.Get(part.fStatistics);
  uint64_t eyes = 0;
  if (!in.Get(eyes) || eyes > bytes.size()) return false;
  part.fEyes.clear();
  for (uint64_t i = 0; i < eyes; ++i) {
    // The types of eye and events set how many bytes are read, so they must match those
    // EncodeRunPart puts from the tally.
    unsigned eye = 0;
    uint64_t events = 0;
    in.Get(eye);
    in.Get(events);
    part.fEyes[eye] = events;
  }
  in.Get(part.fLines);
  in.Get(part.fWalkEnd);
  in.Get(complete);
  part.fComplete = complete != 0;
  uint8_t summed = 0;
  in.Get(part.fCrc32);
  in.Get(summed);
  part.fSummed = summed != 0;
  uint64_t observed = 0;
  if (!in.Get(observed) || observed > bytes.size()) return false;
  part.fObserved.assign(observed, std::string());
  for (std::string& text : part.fObserved) in.GetString(text);
  // Bytes left over mean that writer and reader disagree about the layout, so they fail the
  // decoding as well.
  return in.AtEnd();
}

}  // namespace eyet3::run
