/// @file RecycledMemoryTest.cc
/// @brief Records, lists and their arrays are recycled: after the first event, classifying allocates nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "support/EventBuilder.h"
#include "T3/EyeEventClassifier.h"
#include "T3/T3BlockCache.h"

namespace {
long gHeapAllocations = 0;  // calls of the global operator new of this program
}  // namespace

void* operator new(std::size_t size) {
  ++gHeapAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++gHeapAllocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using eyet3::test::EventBuilder;

/// A two-mirror track of 24 pixels with its trigger patterns and pulses: selection, pulses, fits, plane.
void BuildShower(EventBuilder& b) {
  for (unsigned m : {1u, 2u}) b.Time(m, 500000000u);
  unsigned k = 0;
  for (unsigned row = 22; row >= 11; --row, ++k) {
    b.TriggerRun(2, 1, row, 20 + k, 24 + k);
    b.PixelWithTrace(2, 1, row, eyet3::test::PulseTrace(1000, 30, 10 * (20 + k) + 2, 10 * (20 + k) + 4, 60));
  }
  for (unsigned row = 12; row >= 1; --row, ++k) {
    b.TriggerRun(1, 20, row, 20 + k, 24 + k);
    b.PixelWithTrace(1, 20, row, eyet3::test::PulseTrace(1000, 30, 10 * (20 + k) + 2, 10 * (20 + k) + 4, 60));
  }
  for (unsigned m : {1u, 2u}) b.MarkPatterns(m);
}

TEST(RecycledMemory, AnEventAfterTheFirstAllocatesNothing) {
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  classifier.SetPrintLevel(0);
  EventBuilder b;
  BuildShower(b);
  classifier.DoClassification(&b.Event());
  ASSERT_EQ(classifier.GetEventClass(), TEyeEventHeader::kShowerCandidate);
  const int selected = classifier.GetNPixels();
  ASSERT_GT(selected, 10);

  const long before = gHeapAllocations;
  classifier.DoClassification(&b.Event());
  EXPECT_EQ(gHeapAllocations - before, 0);
  EXPECT_EQ(classifier.GetNPixels(), selected);
}

TEST(RecycledMemory, BlocksGoBackToTheirOwnSizeClass) {
  T3BlockCache::Release();
  void* small = T3BlockCache::Take(40);
  void* large = T3BlockCache::Take(3000);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  T3BlockCache::Give(small, 40);
  T3BlockCache::Give(large, 3000);
  const long before = gHeapAllocations;
  EXPECT_EQ(T3BlockCache::Take(48), small);        // the same 48-byte class
  EXPECT_EQ(T3BlockCache::Allocate(4096), large);  // the same 4 KiB class
  EXPECT_EQ(gHeapAllocations, before);
  void* other = T3BlockCache::Take(40);  // the class is empty again: from the heap
  EXPECT_EQ(gHeapAllocations, before + 1);
  EXPECT_NE(other, small);
  for (auto [p, size] : {std::pair<void*, std::size_t>{small, 40}, {large, 3000}, {other, 40}})
    T3BlockCache::Give(p, size);
  T3BlockCache::Release();
}

}  // namespace
