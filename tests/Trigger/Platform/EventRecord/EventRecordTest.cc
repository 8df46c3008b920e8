/*
 * Checks how the parts of an event record behave at their limits: what is absent, out of range,
 * unknown or cleared. Each test builds its own objects, so the tests share no state and can run in
 * any order. Several first store conspicuous values, so that a later zero or null can only come
 * from the call under test and not from a fresh object.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "EventRecord/TEyeEvent.h"

namespace {

// The header and geometry come with the event, while the pixel list, FADC data and pixel data are
// null until their Create call. Clear drops those three but keeps the header object and empties
// it.
TEST(TEyeEvent, OptionalPartsAreAbsentUntilCreatedAndAfterRemoval) {
  TEyeEvent event;
  EXPECT_NE(event.GetEventHeader(), nullptr);
  EXPECT_NE(event.GetGeometryData(), nullptr);
  EXPECT_EQ(event.GetPixelList(), nullptr);
  EXPECT_EQ(event.GetFADCData(), nullptr);
  EXPECT_EQ(event.GetPixelData(), nullptr);

  event.CreatePixelList().AddPixel(Kestrel::Fd::MakeFdPixelNumber(1, 1, 1));
  event.CreateFADCData().AddFADCData(Kestrel::Fd::MakeFdPixelNumber(1, 1, 1));
  event.CreatePixelData().AddMirror(2);
  ASSERT_NE(event.GetPixelList(), nullptr);
  ASSERT_NE(event.GetFADCData(), nullptr);
  ASSERT_NE(event.GetPixelData(), nullptr);

  event.RemoveFADCData();
  EXPECT_EQ(event.GetFADCData(), nullptr);
  EXPECT_NE(event.GetPixelList(), nullptr);

  // Creating again gives an empty part, not the old content.
  EXPECT_EQ(event.CreatePixelList().GetNumPixels(), 0u);
  EXPECT_EQ(event.CreateFADCData().GetNTraces(), 0u);
  // Mirror 2 was added above, so null shows that the mirror itself is gone, not merely zeroed.
  EXPECT_EQ(event.CreatePixelData().GetPixelData(2), nullptr);

  event.GetEventHeader()->SetEventNo(17);
  event.GetEventHeader()->SetRawMirrorTimeStamp(1, TTimeStamp(5, 6));
  event.Clear();
  EXPECT_EQ(event.GetPixelList(), nullptr);
  EXPECT_EQ(event.GetFADCData(), nullptr);
  EXPECT_EQ(event.GetPixelData(), nullptr);
  EXPECT_EQ(event.GetEventHeader()->GetEventNo(), 0u);
  EXPECT_EQ(event.GetEventHeader()->GetRawMirrorTimeStamp(1), nullptr);
}

TEST(TEyeEventHeader, TimeStampsOnlyForMirrorsOneToSix) {
  TEyeEventHeader header;
  // Unset mirrors and the numbers outside the range, 0 and 7, both read as null.
  for (unsigned m = 0; m <= 7; ++m) EXPECT_EQ(header.GetRawMirrorTimeStamp(m), nullptr);
  EXPECT_TRUE(header.SetRawMirrorTimeStamp(6, TTimeStamp(100, 999999999)));
  EXPECT_FALSE(header.SetRawMirrorTimeStamp(0, TTimeStamp(1, 1)));
  EXPECT_FALSE(header.SetRawMirrorTimeStamp(7, TTimeStamp(1, 1)));
  ASSERT_NE(header.GetRawMirrorTimeStamp(6), nullptr);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(6)->GetNanoSec(), 999999999);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(6)->GetSec(), 100u);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(5), nullptr);
  header.RemoveRawMirrorTimeStamp(6);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(6), nullptr);
}

TEST(TEyeEventHeader, EveryClassCodeHasItsOwnName) {
  const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 90, 91, 92, 93, 98, 99};
  // Code 14 has no class, so its text serves as the reference for every unknown code.
  const std::string unknown = TEyeEventHeader::GetVerboseEventClass(14);
  std::set<std::string> names;
  for (int code : codes) {
    const char* name = TEyeEventHeader::GetVerboseEventClass(code);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name, unknown) << code;
    EXPECT_FALSE(std::string(name).empty()) << code;
    names.insert(name);
  }
  // The set compares texts, so two codes sharing a name would make it smaller than the 20 codes.
  EXPECT_EQ(names.size(), sizeof codes / sizeof codes[0]);
  // These lie mostly just outside the known ranges: -1 and 14 around 0 to 13, 89 and 94 around 90
  // to 93, 97 and 100 around 98 and 99.
  for (int code : {-1, 14, 89, 94, 97, 100, 127, 1 << 30})
    EXPECT_EQ(TEyeEventHeader::GetVerboseEventClass(code), unknown) << code;
  // Names the reports print.
  EXPECT_STREQ(TEyeEventHeader::GetVerboseEventClass(TEyeEventHeader::kShowerCandidate), "Shower Candidate");
  EXPECT_STREQ(TEyeEventHeader::GetVerboseEventClass(TEyeEventHeader::kCloseShower), "Close Shower");
}

// Columns run from 1 to 20 and time bins from 0 to 99. A read outside them gives a pointer to a
// zero word, not null, so a caller can read the result without a check.
TEST(TMirrorPixelData, OutOfRangeWordsAreZeroAndCannotBeWritten) {
  TEyePixelData eye;
  TMirrorPixelData* data = eye.AddMirror(3);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(eye.AddMirror(0), nullptr);
  EXPECT_EQ(eye.AddMirror(7), nullptr);
  for (unsigned m : {0u, 1u, 7u}) EXPECT_EQ(eye.GetPixelData(m), nullptr);

  // With all bits set everywhere, an outside read that strayed into a stored word would not be
  // zero.
  for (unsigned col = 1; col <= 20; ++col)
    for (unsigned bin = 0; bin < 100; ++bin) ASSERT_TRUE(data->SetPixelData(col, bin, 0xFFFFFFFFu));
  // In a flat array with 100 bins per column, {1, 100} would fall on column 2, bin 0, so each
  // index needs its own check.
  const unsigned outside[][2] = {{0, 0}, {21, 0}, {1, 100}, {20, 1000}, {0xFFFFFFFFu, 5}};
  for (const auto& o : outside) {
    const TPixelTriggerWord* word = data->GetPixelData(o[0], o[1]);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->fWord, 0u);
    EXPECT_FALSE(data->SetPixelData(o[0], o[1], 1u));
  }
  EXPECT_EQ(data->GetPixelData(1, 0)->fWord, 0xFFFFFFFFu);
  EXPECT_EQ(data->GetPixelData(20, 99)->fWord, 0xFFFFFFFFu);

  // Adding the mirror again gives it zero words; removing it makes it absent.
  EXPECT_EQ(eye.AddMirror(3)->GetPixelData(20, 99)->fWord, 0u);
  eye.RemoveMirror(3);
  EXPECT_EQ(eye.GetPixelData(3), nullptr);
}

// The word holds the 22 pixel bits in 0 to 21, parity in 22, the 7-bit pattern class in 23 to 29,
// the parity error in 30 and the external trigger in 31.
TEST(TPixelTriggerWord, BitFields) {
  TPixelTriggerWord w;
  w.fWord = TPixelTriggerWord::Compose(0x3FFFFFu, 127, 1, 1, 1);
  EXPECT_EQ(w.fWord, 0xFFFFFFFFu);

  w.fWord = TPixelTriggerWord::Compose((1u << 0) | (1u << 21), 53);
  EXPECT_EQ(w.GetPixel(), 0x200001u);
  EXPECT_EQ(w.GetPatternClass(), 53u);
  EXPECT_EQ(w.GetParity(), 0u);
  EXPECT_EQ(w.GetParityError(), 0u);
  EXPECT_EQ(w.GetExtTrigger(), 0u);
  // Row r is bit r - 1, so bits 0 and 21 are rows 1 and 22. Rows 0 and 23 do not exist and read as
  // not triggered.
  EXPECT_TRUE(w.IsRowTriggered(1));
  EXPECT_TRUE(w.IsRowTriggered(22));
  EXPECT_FALSE(w.IsRowTriggered(2));
  EXPECT_FALSE(w.IsRowTriggered(0));
  EXPECT_FALSE(w.IsRowTriggered(23));

  // Each field is masked to its width.
  w.fWord = TPixelTriggerWord::Compose(0xFFFFFFFFu, 0xFFu);
  EXPECT_EQ(w.GetPixel(), 0x3FFFFFu);
  EXPECT_EQ(w.GetPatternClass(), 127u);
  // Unmasked, bit 22 of the pixel value would set the parity, and the eighth bit of 0xFF would
  // land in bit 30, the parity error.
  EXPECT_EQ(w.GetParity(), 0u);
  EXPECT_EQ(w.GetParityError(), 0u);

  w.fWord = 1u << 22;
  EXPECT_EQ(w.GetParity(), 1u);
  EXPECT_EQ(w.GetPixel(), 0u);
  w.fWord = 1u << 30;
  EXPECT_EQ(w.GetParityError(), 1u);
  EXPECT_EQ(w.GetPatternClass(), 0u);
  w.fWord = 1u << 31;
  EXPECT_EQ(w.GetExtTrigger(), 1u);
}

TEST(TEyePixelList, EntriesPastTheEndAreNull) {
  TEyePixelList list;
  EXPECT_EQ(list.GetPixel(0), nullptr);
  list.AddPixel(Kestrel::Fd::MakeFdPixelNumber(2, 3, 4));
  list.AddPixel(Kestrel::Fd::MakeFdPixelNumber(2, 3, 4));  // the same pixel may appear twice
  EXPECT_EQ(list.GetNumPixels(), 2u);
  ASSERT_NE(list.GetPixel(1), nullptr);
  // Mirror 2, column 3, row 4: one full mirror of 20 * 22 = 440 pixels, two full columns of 22,
  // then row 4, which makes 488.
  EXPECT_EQ(list.GetPixel(1)->GetPixelNo(), 440u + 2 * 22 + 4);
  EXPECT_EQ(list.GetPixel(2), nullptr);
  EXPECT_EQ(list.GetPixel(0xFFFFFFFFu), nullptr);
  list.Clear();
  EXPECT_EQ(list.GetPixel(0), nullptr);
}

TEST(TEyeGeometryData, PointingsOwnOrFromTheStation) {
  TEyeGeometryData geo;
  geo.SetEyeNo(2);
  Kestrel::FdGeometry::_CameraPointingRec p;
  geo.GetCameraPointing(3, p);
  const Kestrel::FdGeometry::_CameraPointingRec station = Kestrel::FdGeometry::GetDefaultPointing(2, 3);
  EXPECT_EQ(p.fAzimuth, station.fAzimuth);
  EXPECT_EQ(p.fElevation, station.fElevation);
  // A pointing taken from the station carries hash value 0, unlike the own one set below.
  EXPECT_EQ(p.fHashValue, 0u);

  Kestrel::FdGeometry::_CameraPointingRec own;
  own.fHashValue = 77;
  own.fAzimuth = 12.25;
  own.fElevation = 3.5;
  EXPECT_TRUE(geo.SetCameraPointing(3, own));
  EXPECT_FALSE(geo.SetCameraPointing(7, own));
  geo.GetCameraPointing(3, p);
  EXPECT_EQ(p.fHashValue, 77u);
  EXPECT_EQ(p.fAzimuth, 12.25);
  EXPECT_EQ(p.fElevation, 3.5);

  for (unsigned m : {0u, 7u}) {
    // Filling p first proves that the call writes the zeros itself for a mirror outside 1 to 6.
    p = own;
    geo.GetCameraPointing(m, p);
    EXPECT_EQ(p.fHashValue, 0u);
    EXPECT_EQ(p.fAzimuth, 0.0);
    EXPECT_EQ(p.fElevation, 0.0);
  }
  geo.Clear();
  // With the own pointing cleared, mirror 3 falls back to the station's value again.
  geo.GetCameraPointing(3, p);
  EXPECT_EQ(p.fAzimuth, station.fAzimuth);
}

// Eye 5 has three mirrors and eye 1 has six. Comparing found with expected also catches a surplus
// name, such as "mirror 4" for eye 5.
TEST(TEyeGeometryData, PrintNamesEveryMirrorOfTheEye) {
  for (unsigned eye : {1u, 5u}) {
    TEyeGeometryData geo;
    geo.SetEyeNo(eye);
    std::ostringstream out;
    geo.Print(out, 1);
    const std::string text = out.str();
    for (unsigned m = 1; m <= 6; ++m)
      EXPECT_EQ(text.find("mirror " + std::to_string(m)) != std::string::npos, m <= (eye == 5 ? 3u : 6u))
          << eye << " " << m;
  }
}

}  // namespace
