// The selected-pixel record and the event's owning list of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Kestrel/ErrorLogger.h"
#include "support/EventBuilder.h"
#include "Kestrel/FdGeometry.h"
#include "T3/T3PixelList.h"

using eyet3::test::LogCapture;
using Kestrel::ErrorLogger;
using Kestrel::FdGeometry;

namespace {

// Show is not a const method, so the list comes in by non-const reference.
std::string ShowText(T3PixelList& list) {
  std::ostringstream out;
  list.Show(out);
  return out.str();
}

// Writes the list to a temporary file and reads it back. The flush and rewind must stand between
// the two, because a C stream opened for update may not go straight from output to input. Closing
// the file also removes it.
std::string ShowFileText(T3PixelList& list) {
  FILE* f = std::tmpfile();
  list.Show(f);
  std::fflush(f);
  std::rewind(f);
  std::string text;
  // The character stays an int until it has been compared with EOF; as a char, byte 0xFF could
  // pass for the end of the file.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(T3PixelSel, ThreeConstructorsTakeTheirGeometry) {
  FdGeometry::_CameraPointingRec axis;
  axis.fHashValue = 7;
  axis.fAzimuth = 20.0;
  axis.fElevation = 10.0;
  FdGeometry own(axis);
  // Thirds have no exact binary form, so the float and double values differ and the comparison
  // below really depends on the rounding to single precision. They are set on this local object,
  // which shows that the second constructor reads the geometry it is handed.
  own.SetPixelDirection(4, 9, 1.0 / 3.0, 2.0 / 3.0);

  const T3PixelSel byAxis(axis, 3, 4, 9, 55);
  const T3PixelSel byGeometry(own, 3, 4, 9, 55);
  const T3PixelSel byEye(2, 3, 4, 9, 55);

  const FdGeometry& station = FdGeometry::GetInstance(2u, 3u);
  struct Case {
    const T3PixelSel& pixel;
    double azimuth, elevation;
  };
  const Case cases[] = {
      {byAxis, FdGeometry::GetInstance(axis).GetPixelAzimuth(4, 9),
       FdGeometry::GetInstance(axis).GetPixelElevation(4, 9)},
      {byGeometry, 1.0 / 3.0, 2.0 / 3.0},
      {byEye, station.GetPixelAzimuth(4, 9), station.GetPixelElevation(4, 9)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pixel.GetMirror(), 3);
    EXPECT_EQ(c.pixel.GetCol(), 4);
    EXPECT_EQ(c.pixel.GetRow(), 9);
    EXPECT_EQ(c.pixel.GetT1(), 55);
    EXPECT_EQ(c.pixel.GetAzimuth(), static_cast<float>(c.azimuth));  // rounded to single precision
    EXPECT_EQ(c.pixel.GetElevation(), static_cast<float>(c.elevation));
    // What the later steps fill in starts at "nothing yet".
    EXPECT_EQ(c.pixel.GetTPulse(), 0);
    EXPECT_EQ(c.pixel.GetPeakValue(), 0.0);
    // The index starts at -1 because 0 is a real position in the event's pixel list.
    EXPECT_EQ(c.pixel.GetfPixel(), -1);
    EXPECT_EQ(c.pixel.GetIntegral(), 0.0f);
    EXPECT_EQ(c.pixel.GetSignOvSigm(), 0.0f);
  }
  // Guards the table above: if both geometries gave the same azimuth, a constructor using the
  // wrong one could pass unnoticed.
  EXPECT_NE(byAxis.GetAzimuth(), byEye.GetAzimuth());
}

TEST(T3PixelSel, IntegralIsASinglePrecisionValue) {
  T3PixelSel p(1, 1, 1, 1, 1);
  p.SetIntegral(static_cast<float>(0.1));
  EXPECT_EQ(p.GetIntegral(), 0.1f);
  // Widening 0.1f does not give the double 0.1, so equality here would mean that the integral had
  // kept double precision.
  EXPECT_NE(static_cast<double>(p.GetIntegral()), 0.1);
  p.SetPeakValue(0.1);
  EXPECT_EQ(p.GetPeakValue(), 0.1);  // the peak keeps double precision
}

// Column, row and T1 are padded to two characters, pulse time and integral to three. Wider values
// push the line out instead of being cut, as -987654 does, and the integral is printed with six
// significant digits, so 1234567 becomes 1.23457e+06.
TEST(T3PixelList, ShowFormat) {
  struct Case {
    int col, row, t1, tpulse;
    float integral;
    const char* line;
  };
  const Case cases[] = {
      {5, 12, 34, 7, 1234.5f, "Col  5 Row 12 T1 34 TPulse   7 Integral 1234.5\n"},
      {20, 1, 3, -1, 0.0f, "Col 20 Row  1 T1  3 TPulse  -1 Integral   0\n"},
      {1, 22, -987654, 123456, 0.125f, "Col  1 Row 22 T1 -987654 TPulse 123456 Integral 0.125\n"},
      {2, 2, 0, 0, 1234567.0f, "Col  2 Row  2 T1  0 TPulse   0 Integral 1.23457e+06\n"},
  };
  T3PixelList list;
  std::string all;
  for (const Case& c : cases) {
    auto* p = new T3PixelSel(1, 1, c.col, c.row, c.t1);
    p->SetTPulse(c.tpulse);
    p->SetIntegral(c.integral);
    list.AddT3Pixel(p);
    all += c.line;
  }
  EXPECT_EQ(ShowText(list), all);
  EXPECT_EQ(ShowFileText(list), all);

  T3PixelList empty;
  EXPECT_EQ(ShowText(empty), "");
  EXPECT_EQ(ShowFileText(empty), "");
}

// Show(FILE*) goes through the virtual stream form, so a derived list's own format is used.
TEST(T3PixelList, FileFormUsesTheOverride) {
  struct Tagged : T3PixelList {
    // Declaring this one overload hides the base's FILE* form inside Tagged; the using-declaration
    // brings it back for calls made on a Tagged object.
    void Show(std::ostream& o) override { o << "tagged\n"; }
    using T3PixelList::Show;
  } list;
  EXPECT_EQ(ShowFileText(list), "tagged\n");
}

TEST(T3PixelList, DeleteMovesTheLaterRecordsDown) {
  LogCapture capture;
  T3PixelList list;
  for (int col = 1; col <= 4; ++col) list.AddT3Pixel(new T3PixelSel(1, 1, col, 1, 0));
  // The addresses are kept so that the checks below can tell moved pointers from copied records.
  T3PixelSel* third = list.GetPixel(2);
  T3PixelSel* fourth = list.GetPixel(3);

  list.DeleteT3Pixel(1);
  ASSERT_EQ(list.GetT3Pixels(), 3);
  EXPECT_EQ(list.GetPixel(0)->GetCol(), 1);
  EXPECT_EQ(list.GetPixel(1), third);
  EXPECT_EQ(list.GetPixel(2), fourth);
  EXPECT_EQ(capture.Warning() + capture.Error(), "");

  list.DeleteT3Pixel(2);  // the last one
  ASSERT_EQ(list.GetT3Pixels(), 2);
  EXPECT_EQ(list.GetPixel(1), third);
}

TEST(T3PixelList, OutOfRangeIndicesAreReported) {
  LogCapture capture;
  T3PixelList list;
  EXPECT_EQ(list.GetT3Pixels(), 0);
  EXPECT_EQ(list.GetPixel(0), nullptr);
  list.DeleteT3Pixel(0);
  // The refused delete adds nothing to the error text: a bad read is an error, a bad delete only a
  // warning.
  EXPECT_EQ(capture.Error(), "T3PixelSel::GetPixel() - the index 0 is out-of-bounds !\n");
  EXPECT_EQ(capture.Warning(), "T3PixelList::DeleteT3Pixel() - denied request to delete pixel 0 !\n");

  capture.ClearText();
  list.AddT3Pixel(new T3PixelSel(1, 1, 7, 8, 9));
  list.AddT3Pixel(new T3PixelSel(1, 1, 7, 9, 9));
  EXPECT_EQ(list.GetPixel(1)->GetRow(), 9);  // count - 1 is the last record
  EXPECT_EQ(list.GetPixel(2), nullptr);
  // The largest 32-bit unsigned value turns into -1 as a signed int, so a bounds check that only
  // asked for index < count in signed arithmetic would let it through.
  EXPECT_EQ(list.GetPixel(4294967295u), nullptr);
  list.DeleteT3Pixel(2);
  EXPECT_EQ(list.GetT3Pixels(), 2);
  EXPECT_EQ(capture.Error(),
            "T3PixelSel::GetPixel() - the index 2 is out-of-bounds !\n"
            "T3PixelSel::GetPixel() - the index 4294967295 is out-of-bounds !\n");
  EXPECT_EQ(capture.Warning(), "T3PixelList::DeleteT3Pixel() - denied request to delete pixel 2 !\n");

  capture.ClearText();
  ErrorLogger::GetInstance().SetOption(ErrorLogger::eShowSeverity);
  list.Show(static_cast<FILE*>(nullptr));
  EXPECT_EQ(capture.Error(), "ERR:T3PixelList::Show() - FILE is NULL !\n");
  EXPECT_EQ(capture.Info(), "");
}

}  // namespace
