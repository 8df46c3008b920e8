/*
 * Assembles a TEyeEvent through calls that return the builder, so that they can be chained.
 * Trigger and Pattern each change their own bits of a trigger word and may come in either order,
 * but MarkPatterns reads the row bits and has to follow them. Adding calls create a part that is
 * absent, so a call such as NoPixelList lasts only if no Pixel comes after it. LogCapture is
 * separate: it holds the logger's streams while it lives.
 */
#include "support/EventBuilder.h"

#include "Kestrel/Fd.h"
#include "SltPattern/SltPatternFinder.h"

namespace eyet3::test {

EventBuilder::EventBuilder(unsigned eventNo, unsigned eye) {
  fEvent.GetEventHeader()->SetEventNo(eventNo);
  fEvent.SetEyeNo(eye);
  fEvent.CreatePixelList();
  fEvent.CreateFADCData();
  fEvent.CreatePixelData();
}

EventBuilder& EventBuilder::MirrorData(unsigned mirror) {
  if (!fEvent.GetPixelData()) fEvent.CreatePixelData();
  // Adds the mirror only when it is absent, so that repeated calls keep the words already set.
  if (!fEvent.GetPixelData()->GetPixelData(mirror)) fEvent.GetPixelData()->AddMirror(mirror);
  return *this;
}

EventBuilder& EventBuilder::Trigger(unsigned mirror, unsigned col, unsigned bin, uint32_t rowBits) {
  MirrorData(mirror);
  TMirrorPixelData* data = fEvent.GetPixelData()->GetPixelData(mirror);
  // New rows join those already set: bits 0b001 and then 0b100 give 0b101. The mask keeps the 22
  // row bits from spilling into the pattern class.
  data->SetPixelData(col, bin, data->GetPixelData(col, bin)->fWord | (rowBits & 0x3FFFFFu));
  return *this;
}

EventBuilder& EventBuilder::TriggerRun(unsigned mirror, unsigned col, unsigned row, unsigned first, unsigned last) {
  // Row 1 is bit 0, so `row` must be at least 1. Nothing is set when `last` is below `first`.
  for (unsigned bin = first; bin <= last; ++bin) Trigger(mirror, col, bin, 1u << (row - 1));
  return *this;
}

EventBuilder& EventBuilder::Pattern(unsigned mirror, unsigned col, unsigned bin, unsigned patternClass) {
  MirrorData(mirror);
  TMirrorPixelData* data = fEvent.GetPixelData()->GetPixelData(mirror);
  const uint32_t word = data->GetPixelData(col, bin)->fWord;
  // Clears bits 23 to 29 first; with OR alone, class 5 written over class 3 would give 7.
  data->SetPixelData(col, bin, (word & ~(0x7Fu << 23)) | ((patternClass & 0x7Fu) << 23));
  return *this;
}

EventBuilder& EventBuilder::MarkPatterns(unsigned mirror) {
  const TMirrorPixelData* data = fEvent.GetPixelData() ? fEvent.GetPixelData()->GetPixelData(mirror) : nullptr;
  if (!data) return *this;
  for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
    // Indexed by column from 1, with entry 0 unused, and zeroed afresh for each bin.
    uint32_t bits[SltPatternFinder::kNColumn + 1] = {};
    uint8_t classes[SltPatternFinder::kNColumn + 1] = {};
    for (unsigned col = 1; col <= 20; ++col) bits[col] = data->GetPixelData(col, bin)->GetPixel();
    SltPatternFinder::Find(bits, classes);
    // A column without a pattern keeps the class it had.
    for (unsigned col = 1; col <= 20; ++col)
      if (classes[col] != SltPatternFinder::kNoPattern) Pattern(mirror, col, bin, classes[col]);
  }
  return *this;
}

EventBuilder& EventBuilder::Time(unsigned mirror, uint32_t nanoSec, uint32_t sec) {
  fEvent.GetEventHeader()->SetRawMirrorTimeStamp(mirror, TTimeStamp(sec, nanoSec));
  return *this;
}

EventBuilder& EventBuilder::Pixel(unsigned mirror, unsigned col, unsigned row) {
  if (!fEvent.GetPixelList()) fEvent.CreatePixelList();
  fEvent.GetPixelList()->AddPixel(Kestrel::Fd::MakeFdPixelNumber(mirror, col, row));
  return *this;
}

EventBuilder& EventBuilder::PixelWithTrace(unsigned mirror, unsigned col, unsigned row,
                                           const std::vector<uint16_t>& trace, unsigned resolution) {
  Pixel(mirror, col, row);
  if (!fEvent.GetFADCData()) fEvent.CreateFADCData();
  TFADCData* fadc = fEvent.GetFADCData()->AddFADCData(Kestrel::Fd::MakeFdPixelNumber(mirror, col, row));
  // No trace is added when AddFADCData returns null, though the pixel has been listed. The length
  // is not compared with the resolution, so tests can build mismatched traces.
  if (fadc) fadc->Set(fadc->GetPixelNumber(), resolution, trace.data(), trace.size());
  return *this;
}

EventBuilder& EventBuilder::NoPixelList() {
  fEvent.RemovePixelList();
  return *this;
}
EventBuilder& EventBuilder::NoFADCData() {
  fEvent.RemoveFADCData();
  return *this;
}
EventBuilder& EventBuilder::NoPixelData() {
  fEvent.RemovePixelData();
  return *this;
}

std::vector<uint16_t> FlatTrace(unsigned n, uint16_t value) { return std::vector<uint16_t>(n, value); }

std::vector<uint16_t> PulseTrace(unsigned n, uint16_t pedestal, unsigned first, unsigned last, uint16_t amplitude) {
  std::vector<uint16_t> t(n, pedestal);
  // Words past the end are dropped: n = 10 with first 8 and last 12 raises only words 8 and 9.
  for (unsigned i = first; i <= last && i < n; ++i) t[i] = static_cast<uint16_t>(pedestal + amplitude);
  return t;
}

LogCapture::LogCapture() {
  auto& log = Kestrel::ErrorLogger::GetInstance();
  log.SetStream(Kestrel::ErrorLogger::eInfo, fInfo);
  log.SetStream(Kestrel::ErrorLogger::eWarning, fWarning);
  log.SetStream(Kestrel::ErrorLogger::eError, fError);
  log.UnsetOption(Kestrel::ErrorLogger::eShowSeverity);
  log.UnsetOption(Kestrel::ErrorLogger::eShowGPSTime);
}

// Runs before the member streams are destroyed, so the logger is not left writing to dead ones.
LogCapture::~LogCapture() { Kestrel::ErrorLogger::GetInstance().ResetStreams(); }

void LogCapture::ClearText() {
  fInfo.str("");
  fWarning.str("");
  fError.str("");
}

}  // namespace eyet3::test
