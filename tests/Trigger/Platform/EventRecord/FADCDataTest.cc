#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "EventRecord/TEyeFADCData.h"

using Kestrel::Fd;

namespace {

TEST(TFADCData, ResolutionCodes) {
  struct Case {
    unsigned code, width, bins;
  };
  // Width times number of bins is 100000 for each known code, so a finer resolution covers the
  // same span. Unknown codes give 0 for both, which a caller must check before dividing.
  const Case cases[] = {{kFADC_RESOLUTION_1000_BINS, 100, 1000},
                        {kFADC_RESOLUTION_2000_BINS, 50, 2000},
                        {kFADC_RESOLUTION_4000_BINS, 25, 4000},
                        {3, 0, 0},
                        {0xFFFFFFFFu, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TFADCData::GetBinWidth(c.code), c.width) << c.code;
    EXPECT_EQ(TFADCData::GetNFADCBins(c.code), c.bins) << c.code;
  }
}

TEST(TFADCData, TraceWordsAndAnUnknownResolution) {
  TFADCData trace;
  // Each word from the second to the fifth sets a single bit above the 12 data bits: 12 and 13 are
  // the unused ones, 14 is the threshold change and 15 the pixel trigger.
  const uint16_t words[] = {0x0FFF, 0x1000, 0x2000, 0x4000, 0x8000, 0xFFFF};
  ASSERT_TRUE(trace.Set(Fd::MakeFdPixelNumber(1, 2, 3), kFADC_RESOLUTION_2000_BINS, words, 6));
  EXPECT_EQ(trace.GetTraceResolution(), 1u);
  // The trace reports the six words it was given, not the 2000 that its resolution code stands
  // for.
  ASSERT_EQ(trace.GetNFADCBins(), 6u);
  const TFADCWord* w = trace.GetFADCTrace();
  EXPECT_EQ(w[0].GetData(), 4095u);
  EXPECT_EQ(w[0].GetUnused1() + w[0].GetUnused2() + w[0].GetThresholdChanged() + w[0].GetPixelTrigger(), 0u);
  EXPECT_EQ(w[1].GetUnused1(), 1u);
  EXPECT_EQ(w[1].GetData(), 0u);
  EXPECT_EQ(w[2].GetUnused2(), 1u);
  EXPECT_EQ(w[3].GetThresholdChanged(), 1u);
  EXPECT_EQ(w[4].GetPixelTrigger(), 1u);
  EXPECT_EQ(w[4].GetThresholdChanged(), 0u);
  EXPECT_EQ(w[5].GetData(), 4095u);

  // An unknown code changes nothing.
  EXPECT_FALSE(trace.Set(Fd::MakeFdPixelNumber(1, 2, 4), 3, words, 2));
  // Resize answers an unknown code with null where Set returns false. After both refusals the old
  // resolution, length and pixel must still stand.
  EXPECT_EQ(trace.Resize(Fd::MakeFdPixelNumber(1, 2, 4), 7, 10), nullptr);
  EXPECT_EQ(trace.GetTraceResolution(), 1u);
  EXPECT_EQ(trace.GetNFADCBins(), 6u);
  EXPECT_EQ(trace.GetPixelNumber().GetPixelNo(), Fd::MakeFdPixelNumber(1, 2, 3).GetPixelNo());
}

TEST(TEyeFADCData, TracesAreFoundByPixelAndNeverTwice) {
  TEyeFADCData data;
  const Kestrel::_FdPixelNumber a = Fd::MakeFdPixelNumber(1, 5, 6);
  // The last pixel of the last mirror: 5 * 440 + 19 * 22 + 22 = 2640, the highest valid number.
  const Kestrel::_FdPixelNumber b = Fd::MakeFdPixelNumber(6, 20, 22);
  // Same column and row as a but on mirror 2, so a lookup that ignored the mirror would find the
  // wrong trace.
  const Kestrel::_FdPixelNumber other = Fd::MakeFdPixelNumber(2, 5, 6);
  const uint16_t wa[] = {11, 12};
  const uint16_t wb[] = {21, 22, 23};
  // AddFADCData returns null for a pixel that already has a trace, so chaining Set onto it is only
  // valid for a new pixel.
  ASSERT_TRUE(data.AddFADCData(a)->Set(a, 0, wa, 2));
  ASSERT_TRUE(data.AddFADCData(b)->Set(b, 2, wb, 3));
  EXPECT_EQ(data.AddFADCData(a), nullptr);                          // a second trace for a pixel is refused
  EXPECT_EQ(data.AddFADCData(Kestrel::_FdPixelNumber{}), nullptr);  // number 0 is no pixel
  EXPECT_EQ(data.GetNTraces(), 2u);

  ASSERT_NE(data.GetFADCData(&a), nullptr);
  EXPECT_EQ(data.GetFADCData(&a)->GetFADCTrace()[1].GetData(), 12u);
  ASSERT_NE(data.GetFADCData(&b), nullptr);
  EXPECT_EQ(data.GetFADCData(&b)->GetTraceResolution(), 2u);
  EXPECT_EQ(data.GetFADCData(&b)->GetFADCTrace()[2].GetData(), 23u);
  EXPECT_EQ(data.GetFADCData(&other), nullptr);
  EXPECT_EQ(data.GetFADCData(static_cast<const Kestrel::_FdPixelNumber*>(nullptr)), nullptr);
  // 0 and 2641 lie just outside the valid numbers 1 to 2640.
  for (unsigned no : {0u, 2641u, 0xFFFFFFFFu}) EXPECT_EQ(data.GetFADCData(no), nullptr);
  // GetTrace goes by the order of adding, from 0, and must give the same object as the lookup by
  // pixel.
  EXPECT_EQ(data.GetTrace(1), data.GetFADCData(&b));
  EXPECT_EQ(data.GetTrace(2), nullptr);
}

TEST(TEyeFADCData, ReuseAfterClearForgetsTheOldPixels) {
  TEyeFADCData data;
  const Kestrel::_FdPixelNumber a = Fd::MakeFdPixelNumber(1, 1, 1);
  const Kestrel::_FdPixelNumber b = Fd::MakeFdPixelNumber(1, 1, 2);
  const uint16_t wa[] = {1};
  const uint16_t wb[] = {2, 2};
  data.AddFADCData(a)->Set(a, 0, wa, 1);
  data.Clear();
  EXPECT_EQ(data.GetNTraces(), 0u);
  EXPECT_EQ(data.GetFADCData(&a), nullptr);

  // The storage of a's trace now serves b; a stays unknown.
  data.AddFADCData(b)->Set(b, 0, wb, 2);
  EXPECT_EQ(data.GetFADCData(&a), nullptr);
  ASSERT_NE(data.GetFADCData(&b), nullptr);
  // Two words, not the single one of the trace before Clear: the length must follow the new Set.
  EXPECT_EQ(data.GetFADCData(&b)->GetNFADCBins(), 2u);
  ASSERT_NE(data.AddFADCData(a), nullptr);
}

// A trace that Set renames to another pixel is never handed out for its old pixel, also
// after its storage has been reused for a third pixel, and the old pixel can get a trace again.
TEST(TEyeFADCData, ARenamedTraceIsNeverFoundUnderItsOldPixel) {
  TEyeFADCData data;
  const Kestrel::_FdPixelNumber a = Fd::MakeFdPixelNumber(1, 1, 1);
  const Kestrel::_FdPixelNumber b = Fd::MakeFdPixelNumber(1, 1, 2);
  const uint16_t w[] = {7};
  // The trace is added for a but then carries b, so finding it for a would return data of another
  // pixel.
  data.AddFADCData(a)->Set(b, 0, w, 1);
  EXPECT_EQ(data.GetFADCData(&a), nullptr);
  data.Clear();
  // Takes up storage again without calling Set, so that anything left over from a or b would show
  // in the two lookups below.
  data.AddFADCData(Fd::MakeFdPixelNumber(3, 3, 3));
  EXPECT_EQ(data.GetFADCData(&a), nullptr);
  EXPECT_EQ(data.GetFADCData(&b), nullptr);
  EXPECT_NE(data.AddFADCData(a), nullptr);
}

// Traces may refer to words in memory the FADC data keeps: only aligned words, and only with that memory
// kept; the traces stay right as the FADC data grows; copies and traces moved out own their words, so
// they outlive the kept memory, which Clear lets go.
TEST(TEyeFADCData, TracesInKeptMemoryAndTheirCopies) {
  constexpr unsigned kTraces = 40, kWords = 8;  // more traces than the first two growths hold
  const auto pixel = [](unsigned i) { return Fd::MakeFdPixelNumber(1, 1 + i % 20, 1 + i / 20); };
  const auto word = [](unsigned i, unsigned w) { return static_cast<uint16_t>(0x1000 * (w % 16) + 37 * i + w); };
  constexpr unsigned kApart = 2 * kWords + 2;
  auto bytes = std::make_shared<std::vector<unsigned char>>(kApart * kTraces);
  const auto at = [&](unsigned i) { return bytes->data() + kApart * i + (i == 7 ? 1 : 0); };  // trace 7 odd
  for (unsigned i = 0; i < kTraces; ++i)
    for (unsigned w = 0; w < kWords; ++w) {
      at(i)[2 * w] = static_cast<unsigned char>(word(i, w) & 0xFF);
      at(i)[2 * w + 1] = static_cast<unsigned char>(word(i, w) >> 8);
    }
  const auto expectWords = [&](const TFADCData* trace, unsigned i, const char* what) {
    ASSERT_NE(trace, nullptr) << what << " " << i;
    ASSERT_EQ(trace->GetNFADCBins(), kWords) << what << " " << i;
    for (unsigned w = 0; w < kWords; ++w) ASSERT_EQ(trace->GetFADCTrace()[w].fWord, word(i, w)) << what << " " << i;
  };

  TEyeFADCData data;
  data.KeepBytes(bytes);
  for (unsigned i = 0; i < kTraces; ++i) ASSERT_NE(data.AddFADCDataAt(pixel(i), 1, at(i), kWords), nullptr) << i;
  EXPECT_EQ(data.AddFADCDataAt(pixel(3), 1, at(3), kWords), nullptr);        // a second trace for a pixel
  EXPECT_EQ(data.AddFADCDataAt(pixel(kTraces), 3, at(3), kWords), nullptr);  // an unknown resolution
  for (unsigned i = 0; i < kTraces; ++i) {
    const TFADCData* trace = data.GetFADCData(pixel(i).GetPixelNo());
    expectWords(trace, i, "held");
    EXPECT_EQ(trace->GetTraceResolution(), 1u);
    const bool inPlace = static_cast<const void*>(trace->GetFADCTrace()) == at(i);
    EXPECT_EQ(inPlace, i != 7) << i;
  }

  const TEyeFADCData copy(data);
  TEyeFADCData assigned;
  assigned = data;
  const TFADCData one(*data.GetFADCData(pixel(3).GetPixelNo()));
  // A trace moved out of its FADC data must not keep referring to the memory the FADC data keeps.
  const TFADCData moved(std::move(*data.GetFADCData(pixel(4).GetPixelNo())));  // NOLINT(performance-move-const-arg)
  const std::weak_ptr<std::vector<unsigned char>> watch = bytes;
  bytes.reset();
  EXPECT_FALSE(watch.expired());
  data.Clear();
  EXPECT_TRUE(watch.expired());
  for (unsigned i = 0; i < kTraces; ++i) {
    expectWords(copy.GetFADCData(pixel(i).GetPixelNo()), i, "copy");
    expectWords(assigned.GetFADCData(pixel(i).GetPixelNo()), i, "assigned");
  }
  expectWords(&one, 3, "one");
  expectWords(&moved, 4, "moved");

  // Without kept memory the words are copied.
  std::vector<unsigned char> loose(2 * kWords, 0);
  TEyeFADCData plain;
  const TFADCData* trace = plain.AddFADCDataAt(pixel(0), 0, loose.data(), kWords);
  ASSERT_NE(trace, nullptr);
  EXPECT_NE(static_cast<const void*>(trace->GetFADCTrace()), loose.data());
}

}  // namespace
