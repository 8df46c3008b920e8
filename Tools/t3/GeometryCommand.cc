/// @file GeometryCommand.cc
/// @brief `t3 geometry`: the pixel directions of every mirror of an eye, as the classifier gets them.

#include <cstdio>

#include "t3/Command.h"
#include "Run/ExitStatus.h"
#include "Kestrel/FdGeometry.h"
#include "t3/Signals.h"
#include "Run/StandardOutput.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// `t3 geometry [--eye E]`.
class GeometryCommand : public Command {
 public:
  explicit GeometryCommand(CLI::App& parent)
      : Command(parent.add_subcommand("geometry", "Print the station geometry: one row per pixel of the eye")) {
    CLI::App& app = App();
    app.footer(
        "Columns: eye,mirror,telescope,col,row,azimuth,elevation; directions in degrees (%.17g),\n"
        "telescope = 6 * (eye - 1) + mirror.");
    app.add_option("--eye", fEye, "Eye number 1 to 5 (default 1)")->type_name("E")->check(CLI::Range(1, 5));
  }

  int Run() override {
    IgnoreBrokenPipes();
    std::printf("eye,mirror,telescope,col,row,azimuth,elevation\n");
    const unsigned mirrors = Kestrel::CameraGrid::MirrorsOfEye(fEye);
    std::string error;
    bool works = true;
    // Checked per mirror: a closed pipe (`t3 geometry | head`) is a failed write like any other.
    for (unsigned mirror = 1; mirror <= mirrors && works; ++mirror) {
      const Kestrel::FdGeometry& geometry = Kestrel::FdGeometry::GetInstance(fEye, mirror);
      const unsigned telescope = 6 * (fEye - 1) + mirror;
      for (unsigned col = 1; col <= Kestrel::CameraGrid::kNColumns; ++col) {
        for (unsigned row = 1; row <= Kestrel::CameraGrid::kNRows; ++row) {
          std::printf("%u,%u,%u,%u,%u,%.17g,%.17g\n", fEye, mirror, telescope, col, row,
                      geometry.GetPixelAzimuth(col, row), geometry.GetPixelElevation(col, row));
        }
      }
      works = StandardOutputWorks(error);
    }
    if (works) {
      std::fflush(stdout);
      works = StandardOutputWorks(error);
    }
    if (!works) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    return kExitOk;
  }

 private:
  unsigned fEye = 1;
};

}  // namespace

std::unique_ptr<Command> MakeGeometryCommand(CLI::App& parent) { return std::make_unique<GeometryCommand>(parent); }

}  // namespace eyet3::tool
