#pragma once
/// @file SimTestSupport.h
/// @brief Independent reference computations and small readers of generated events for the simulator tests.

#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Kestrel/Fd.h"
#include "SltPattern/SltPattern.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::sim::test {

/// Mirror, column and row of an entry of an event's pixel list.
struct ListedPixel {
  unsigned mirror, col, row;
};

inline ListedPixel Describe(const Kestrel::_FdPixelNumber* p) {
  const Kestrel::_PixelNumber* n = Kestrel::Fd::GetPixelNumber(p);
  return {Kestrel::Fd::GetEyeMirrorNo(p), Kestrel::Fd::GetColumnNo(n), Kestrel::Fd::GetRowNo(n)};
}

/// The ADC values (12 bits) of a trace.
inline std::vector<int> Values(const TFADCData& trace) {
  std::vector<int> v(trace.GetNFADCBins());
  for (unsigned j = 0; j < v.size(); ++j) v[j] = static_cast<int>(trace.GetFADCTrace()[j].GetData());
  return v;
}

/// The pixel trigger written out the long way: a pixel fires at sample j when the sum of samples
/// j - L + 1 .. j minus L pedestals exceeds the threshold, and stays triggered for `hold`
/// samples after each firing; bin k covers samples k * perBin .. (k + 1) * perBin - 1.
inline std::bitset<100> ReferenceTrigger(const std::vector<int>& adc, int pedestal, int threshold, unsigned length,
                                         unsigned hold, unsigned perBin) {
  std::vector<bool> fired(adc.size(), false);
  for (std::size_t j = length - 1; j < adc.size(); ++j) {
    long s = 0;
    for (std::size_t i = j + 1 - length; i <= j; ++i) s += adc[i] - pedestal;
    fired[j] = s > threshold;
  }
  std::bitset<100> bits;
  long lastFired = -1000000;
  for (std::size_t j = 0; j < adc.size(); ++j) {
    if (fired[j]) lastFired = static_cast<long>(j);
    if (static_cast<long>(j) - lastFired < static_cast<long>(hold)) bits.set(j / perBin);
  }
  return bits;
}

/// The class a column word should carry in one bin: 0 when no pattern starts in the column,
/// the class when patterns of one class start there, 127 for several classes. A pattern needs all
/// four pixels set and inside the camera, within columns c..c+4 and rows r-4..r+4 of its start.
inline unsigned ReferenceClass(const uint32_t rows[21], unsigned col) {
  unsigned found = 0;
  for (int p = 1; p <= SltPattern::kNPattern; ++p) {
    bool classHere = false;
    for (unsigned row = 1; row <= 22 && !classHere; ++row) {
      if (!((rows[col] >> (row - 1)) & 1u)) continue;
      const short* diff = (row % 2 == 1) ? SltPattern::fgDiffOdd[p - 1] : SltPattern::fgDiffEven[p - 1];
      const int start = static_cast<int>((col - 1) * 22 + row);
      bool all = true;
      for (int k = 0; k < 3 && all; ++k) {
        const int i = start + diff[k];
        if (i < 1 || i > 440) {
          all = false;
          break;
        }
        const int c = (i - 1) / 22 + 1, r = (i - 1) % 22 + 1;
        const bool inWindow = c >= static_cast<int>(col) && c <= static_cast<int>(col) + 4 &&
                              r >= static_cast<int>(row) - 4 && r <= static_cast<int>(row) + 4;
        all = inWindow && ((rows[c] >> (r - 1)) & 1u);
      }
      classHere = all;
    }
    if (classHere) found = found == 0 ? static_cast<unsigned>(p) : 127u;
  }
  return found;
}

/// Every byte the event carries, in a fixed order: header, stamps, trigger words, pixel list, traces, truth.
inline std::string Serialise(const TEyeEvent& e) {
  std::string out;
  auto put = [&out](uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  const TEyeEventHeader* h = e.GetEventHeader();
  put(h->GetEventNo());
  put(h->GetRunNo());
  put(h->GetEyeNo());
  for (unsigned m = 1; m <= 6; ++m) {
    const TTimeStamp* s = h->GetRawMirrorTimeStamp(m);
    put(s ? (static_cast<uint64_t>(s->GetSec()) << 32 | static_cast<uint32_t>(s->GetNanoSec())) : ~0ULL);
    const TMirrorPixelData* d = e.GetPixelData() ? e.GetPixelData()->GetPixelData(m) : nullptr;
    put(d != nullptr);
    if (d)
      for (unsigned c = 1; c <= 20; ++c)
        for (unsigned b = 0; b < 100; ++b) put(d->GetPixelData(c, b)->fWord);
  }
  const TEyePixelList* list = e.GetPixelList();
  put(list ? list->GetNumPixels() : ~0u);
  for (unsigned i = 0; list && i < list->GetNumPixels(); ++i) {
    const Kestrel::_FdPixelNumber* p = list->GetPixel(i);
    put(p->fWord);
    const TFADCData* t = e.GetFADCData() ? e.GetFADCData()->GetFADCData(p) : nullptr;
    put(t ? t->GetTraceResolution() : 99);
    if (t) out.append(reinterpret_cast<const char*>(t->GetFADCTrace()), t->GetNFADCBins() * sizeof(TFADCWord));
  }
  out += e.GetTruthKind();
  out += e.GetTruth();
  return out;
}

}  // namespace eyet3::sim::test
