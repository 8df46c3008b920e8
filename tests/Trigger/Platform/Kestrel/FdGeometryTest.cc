/*
 * Checks the pointing directions of camera pixels, from a single camera on a chosen axis up to the
 * numbered eyes and mirrors. The parameterised test compares angular distances on the sky with a
 * 1.5 degree pixel spacing, using its own spherical formula. The later tests check that the ways
 * to reach a camera (by axis, by eye and mirror, by telescope number) agree exactly, and that
 * invalid numbers give zero. Tests that change directions do so on a local geometry, not on the
 * instances handed out by GetInstance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Kestrel/FdConfig.h"
#include "Kestrel/FdGeometry.h"

using Kestrel::FdGeometry;

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

// Angle in degrees between two sky directions given in degrees.
double Separation(double az1, double el1, double az2, double el2) {
  const double c = std::sin(el1 * kDeg) * std::sin(el2 * kDeg) +
                   std::cos(el1 * kDeg) * std::cos(el2 * kDeg) * std::cos((az1 - az2) * kDeg);
  // Rounding can lift the cosine just above 1 for nearly equal directions, and acos would then
  // return NaN.
  return std::acos(std::fmin(1.0, c)) / kDeg;
}

FdGeometry::_CameraPointingRec Axis(double azimuth, double elevation) {
  FdGeometry::_CameraPointingRec rec;
  rec.fAzimuth = azimuth;
  rec.fElevation = elevation;
  return rec;
}

TEST(FdConfig, EyeIdIsOneUntilSet) {
  auto& config = Kestrel::Singleton<Kestrel::FdConfig>::GetInstance();
  EXPECT_EQ(config.GetEyeId(), 1u);
  config.SetEyeId(5);
  EXPECT_EQ(Kestrel::Singleton<Kestrel::FdConfig>::GetInstance().GetEyeId(), 5u);
  // The configuration is a singleton, so the eye number goes back to 1 for whatever runs next in
  // this process.
  config.SetEyeId(1);
}

// Low and high axes: at 45 degrees a real rotation spreads the columns wider in azimuth.
class PixelDirections : public testing::TestWithParam<double> {};

TEST_P(PixelDirections, CameraIsTheAxisTurnedByThePixelOffsets) {
  const double elevation = GetParam();
  const FdGeometry geo(Axis(10.0, elevation));

  // The camera centre lies halfway between pixels (10, 11) and (11, 12).
  EXPECT_NEAR((geo.GetPixelAzimuth(10, 11) + geo.GetPixelAzimuth(11, 12)) / 2.0, 10.0, 0.01);
  EXPECT_NEAR((geo.GetPixelElevation(10, 11) + geo.GetPixelElevation(11, 12)) / 2.0, elevation, 0.01);

  for (unsigned col = 1; col <= 20; ++col)
    for (unsigned row = 1; row <= 22; ++row) {
      SCOPED_TRACE(testing::Message() << "col " << col << " row " << row);
      const double az = geo.GetPixelAzimuth(col, row);
      const double el = geo.GetPixelElevation(col, row);
      if (col < 20) {
        // Azimuth must grow with the column and elevation with the row; the separation alone would
        // also accept a mirrored camera.
        EXPECT_GT(geo.GetPixelAzimuth(col + 1, row), az);
        EXPECT_NEAR(Separation(az, el, geo.GetPixelAzimuth(col + 1, row), geo.GetPixelElevation(col + 1, row)), 1.5,
                    0.05);
      }
      if (row < 22) {
        EXPECT_GT(geo.GetPixelElevation(col, row + 1), el);
        // The neighbour above: same column from an odd row, one column back from an even row.
        const unsigned up = row % 2 == 1 ? col : col - 1;
        // Column 1 of an even row has no such neighbour, because up becomes 0 there. For
        // comparison, (5, 7) is paired with (5, 8), and (5, 8) with (4, 9).
        if (up >= 1) {
          EXPECT_NEAR(Separation(az, el, geo.GetPixelAzimuth(up, row + 1), geo.GetPixelElevation(up, row + 1)), 1.5,
                      0.05);
        }
      }
    }

  // Adding angles would put neighbours in a row 1.5 degrees apart in azimuth at any elevation.
  const double step = geo.GetPixelAzimuth(11, 12) - geo.GetPixelAzimuth(10, 12);
  // The expected step is about 1.56 degrees at elevation 16 and 2.12 at 45. Both differ from a
  // plain 1.5 by more than the tolerance, so either axis exposes simple addition of angles.
  EXPECT_NEAR(step, 1.5 / std::cos(elevation * kDeg), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Axes, PixelDirections, testing::Values(16.0, 45.0));

TEST(FdGeometry, PixelsOutsideTheCameraGiveZero) {
  const FdGeometry& geo = FdGeometry::GetInstance(1, 1);
  // Columns run from 1 to 20 and rows from 1 to 22, so most of these pairs miss the camera by a
  // single step.
  const unsigned outside[][2] = {{0, 1}, {21, 1}, {1, 0}, {1, 23}, {0, 0}, {100000, 5}};
  for (const auto& p : outside) {
    EXPECT_EQ(geo.GetPixelAzimuth(p[0], p[1]), 0.0);
    EXPECT_EQ(geo.GetPixelElevation(p[0], p[1]), 0.0);
    EXPECT_EQ(FdGeometry::GetPixelAzimuth(1, 1, p[0], p[1]), 0.0);
  }
  // Unknown eyes and mirrors, including the missing mirrors 4 to 6 of eye 5.
  const unsigned badTelescopes[][2] = {{0, 1}, {6, 1}, {1, 0}, {1, 7}, {5, 4}, {5, 6}};
  for (const auto& t : badTelescopes) {
    EXPECT_EQ(FdGeometry::GetPixelAzimuth(t[0], t[1], 10, 10), 0.0);
    const FdGeometry::_CameraPointingRec rec = FdGeometry::GetDefaultPointing(t[0], t[1]);
    EXPECT_EQ(rec.fAzimuth, 0.0);
    EXPECT_EQ(rec.fElevation, 0.0);
  }
  // By the numbering 6 * (eye - 1) + mirror, 28 and 30 would be mirrors 4 and 6 of eye 5, and 31
  // lies past the last eye.
  for (int telescope : {0, -1, 28, 30, 31}) {
    // Starting from 7 shows that the call writes zeros and does not merely leave its outputs
    // alone.
    double az = 7.0, el = 7.0;
    FdGeometry::GetTelescopeAxis(telescope, az, el);
    EXPECT_EQ(az, 0.0);
    EXPECT_EQ(el, 0.0);
  }
}

TEST(FdGeometry, StationPixelsFollowTheDefaultPointing) {
  for (unsigned eye = 1; eye <= 5; ++eye)
    for (unsigned mirror = 1; mirror <= (eye == 5 ? 3u : 6u); ++mirror) {
      SCOPED_TRACE(testing::Message() << "eye " << eye << " mirror " << mirror);
      const FdGeometry::_CameraPointingRec axis = FdGeometry::GetDefaultPointing(eye, mirror);
      double az = 0.0, el = 0.0;
      // Each eye takes up six numbers: eye 2 mirror 3 is telescope 9, and eye 5 mirror 3 is 27,
      // the highest used here.
      FdGeometry::GetTelescopeAxis(static_cast<int>(6 * (eye - 1) + mirror), az, el);
      EXPECT_EQ(axis.fAzimuth, az);
      EXPECT_EQ(axis.fElevation, el);
      // A positive elevation rules out that the two lookups agree only because both returned the
      // zeros of an unknown telescope.
      EXPECT_GT(el, 0.0);
      const FdGeometry& byAxis = FdGeometry::GetInstance(axis);
      // The reference obtained by axis is still read after this call, so a later lookup must not
      // invalidate an earlier one.
      const FdGeometry& byNumber = FdGeometry::GetInstance(eye, mirror);
      for (unsigned col : {1u, 10u, 20u})
        for (unsigned row : {1u, 12u, 22u}) {
          EXPECT_EQ(FdGeometry::GetPixelAzimuth(eye, mirror, col, row), byAxis.GetPixelAzimuth(col, row));
          EXPECT_EQ(byNumber.GetPixelAzimuth(col, row), byAxis.GetPixelAzimuth(col, row));
          EXPECT_EQ(byNumber.GetPixelElevation(col, row), byAxis.GetPixelElevation(col, row));
        }
    }
  // Neighbouring mirrors of an eye look 30 degrees apart.
  EXPECT_NEAR(FdGeometry::GetDefaultPointing(1, 2).fAzimuth - FdGeometry::GetDefaultPointing(1, 1).fAzimuth, 30.0,
              1e-9);
}

TEST(FdGeometry, CalibratedDirectionReplacesOnePixel) {
  FdGeometry geo(Axis(0.0, 16.0));
  // Taken before the change, to prove that setting pixel (5, 7) leaves the one beside it
  // untouched.
  const double neighbour = geo.GetPixelAzimuth(6, 7);
  EXPECT_TRUE(geo.SetPixelDirection(5, 7, 12.5, 3.25));
  EXPECT_EQ(geo.GetPixelAzimuth(5, 7), 12.5);
  EXPECT_EQ(geo.GetPixelElevation(5, 7), 3.25);
  EXPECT_EQ(geo.GetPixelAzimuth(6, 7), neighbour);
  EXPECT_FALSE(geo.SetPixelDirection(21, 7, 1.0, 1.0));
  EXPECT_FALSE(geo.SetPixelDirection(1, 0, 1.0, 1.0));
}

}  // namespace
