// `t3 geometry`: the pixel directions the classifier gets, for every mirror of an eye.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Kestrel/FdGeometry.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using Kestrel::CameraGrid;
using Kestrel::FdGeometry;

TEST(GeometryTool, RowsAreTheDirectionsOfTheDefaultCameraPointing) {
  for (unsigned eye : {1u, 2u, 5u}) {
    SCOPED_TRACE("eye " + std::to_string(eye));
    const ToolResult r = RunTool({"geometry", "--eye", std::to_string(eye)});
    ASSERT_EQ(r.fStatus, 0) << r.fErr;
    const std::vector<std::string> lines = Lines(r.fOut);
    const unsigned mirrors = CameraGrid::MirrorsOfEye(eye);
    // One header line plus one row per pixel of each mirror. This must stop the test on a
    // mismatch, because the loops below index lines without a bounds check.
    ASSERT_EQ(lines.size(), 1 + mirrors * CameraGrid::kNPixels);
    EXPECT_EQ(lines[0], "eye,mirror,telescope,col,row,azimuth,elevation");
    std::size_t line = 1;
    for (unsigned mirror = 1; mirror <= mirrors; ++mirror) {
      // The geometry made afresh from the default pointing, and the class-level lookup, agree with the table.
      const FdGeometry fromPointing(FdGeometry::GetDefaultPointing(eye, mirror));
      for (unsigned col = 1; col <= CameraGrid::kNColumns; ++col) {
        // The line index advances with the row and is never reset, so the table must list rows
        // fastest, then columns, then mirrors.
        for (unsigned row = 1; row <= CameraGrid::kNRows; ++row, ++line) {
          const std::vector<std::string> f = CsvFields(lines[line]);
          ASSERT_EQ(f.size(), 7u) << lines[line];
          EXPECT_EQ(f[0], std::to_string(eye));
          EXPECT_EQ(f[1], std::to_string(mirror));
          // Telescope numbers run on across eyes in steps of six: mirror 1 of eye 2 is 7, and
          // mirror 1 of eye 5 is 25.
          EXPECT_EQ(f[2], std::to_string(6 * (eye - 1) + mirror));
          EXPECT_EQ(f[3], std::to_string(col));
          EXPECT_EQ(f[4], std::to_string(row));
          const double azimuth = std::strtod(f[5].c_str(), nullptr);
          const double elevation = std::strtod(f[6].c_str(), nullptr);
          // Compared exactly, with no tolerance, so the printed decimals must read back as the
          // very same double. The first differing pixel ends the test.
          ASSERT_EQ(azimuth, FdGeometry::GetPixelAzimuth(eye, mirror, col, row)) << lines[line];
          ASSERT_EQ(azimuth, fromPointing.GetPixelAzimuth(col, row)) << lines[line];
          ASSERT_EQ(elevation, fromPointing.GetPixelElevation(col, row)) << lines[line];
        }
      }
    }
  }
}

}  // namespace
}  // namespace eyet3::test
