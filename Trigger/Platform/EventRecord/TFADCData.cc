#include "TFADCData.h"

#include <algorithm>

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

TFADCWord* TFADCData::Resize(Kestrel::_FdPixelNumber pixel, unsigned int resolution, std::size_t n) {
  if (resolution >= kNResolutions) return nullptr;
  fPixel = pixel;
  fResolution = resolution;
  fTrace.assign(n, TFADCWord{});
  return fTrace.data();
}

bool TFADCData::Set(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const uint16_t* words, std::size_t n) {
  TFADCWord* out = Resize(pixel, resolution, n);
  if (!out && resolution >= kNResolutions) return false;
  for (std::size_t i = 0; i < n; ++i) out[i].fWord = words[i];
  return true;
}
