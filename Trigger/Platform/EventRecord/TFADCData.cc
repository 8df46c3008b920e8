/*
 * Fills and copies the trace of one pixel. Readers see fWords when it is set and fTrace otherwise,
 * so the filling methods go through Room, which drops the reference before they write. They check
 * the resolution code first, so a refused call leaves the trace as it was.
 */
#include "EventRecord/TFADCData.h"

#include <algorithm>
#include <cstring>

unsigned int TFADCData::GetBinWidth(unsigned int resolution) {
  switch (resolution) {
    case kFADC_RESOLUTION_1000_BINS: return kFADC_BINWIDTH_100NS;
    case kFADC_RESOLUTION_2000_BINS: return kFADC_BINWIDTH_50NS;
    case kFADC_RESOLUTION_4000_BINS: return kFADC_BINWIDTH_25NS;
    default: return 0;
  }
}

unsigned int TFADCData::GetNFADCBins(unsigned int resolution) {
  switch (resolution) {
    case kFADC_RESOLUTION_1000_BINS: return 1000;
    case kFADC_RESOLUTION_2000_BINS: return 2000;
    case kFADC_RESOLUTION_4000_BINS: return 4000;
    default: return 0;
  }
}

TFADCData::TFADCData(const TFADCData& other) { CopyFrom(other); }

TFADCData& TFADCData::operator=(const TFADCData& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void TFADCData::CopyFrom(const TFADCData& other) {
  fPixel = other.fPixel;
  fResolution = other.fResolution;
  // Read through the getter, since a referring source has its words outside fTrace.
  const TFADCWord* words = other.GetFADCTrace();
  const std::size_t n = other.fLength;
  fWords = nullptr;
  fTrace.assign(words, words + n);
  fLength = n;
}

void TFADCData::TakeOver(TFADCData& other) {
  fPixel = other.fPixel;
  fResolution = other.fResolution;
  // The swap leaves this trace's old storage in `other`, whose length is not adjusted: `other` is
  // then fit only to be discarded or refilled.
  fTrace.swap(other.fTrace);
  fLength = other.fLength;
  fWords = other.fWords;
}

TFADCWord* TFADCData::Room(std::size_t n) {
  fWords = nullptr;
  // After 4000 words, a request for 1000 keeps the vector at 4000 and sets only fLength to 1000.
  // Old words remain, so callers must write all n.
  if (fTrace.size() < n) fTrace.resize(n);
  fLength = n;
  return fTrace.data();
}

TFADCWord* TFADCData::Resize(Kestrel::_FdPixelNumber pixel, unsigned int resolution, std::size_t n) {
  if (resolution >= kNResolutions) return nullptr;
  fPixel = pixel;
  fResolution = resolution;
  TFADCWord* out = Room(n);
  std::fill(out, out + n, TFADCWord{});
  return out;
}

bool TFADCData::Set(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const uint16_t* words, std::size_t n) {
  if (resolution >= kNResolutions) return false;
  fPixel = pixel;
  fResolution = resolution;
  TFADCWord* out = Room(n);
  for (std::size_t i = 0; i < n; ++i) out[i].fWord = words[i];
  return true;
}

bool TFADCData::SetLittleEndian(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const unsigned char* bytes,
                                std::size_t n) {
  if (resolution >= kNResolutions) return false;
  fPixel = pixel;
  fResolution = resolution;
  TFADCWord* out = Room(n);
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(TFADCWord) == 2) {
    // With n 0 a pointer may be null, which memcpy does not accept even for no bytes.
    if (n > 0) std::memcpy(out, bytes, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i].fWord = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return true;
}
