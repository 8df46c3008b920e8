#pragma once
/// @file EventDisplay.h
/// @brief The picture of one classified event as SVG: the eye's cameras on the sky and the times along the track.

#include <cstddef>
#include <string>
#include <vector>

#include "Display/EventPicture.h"
#include "Display/SvgWriter.h"

namespace eyet3::display {

/// Layout of the event display, in pixels of the picture; the picture is kWidth by kHeight, taller only by
/// the lines of the decisive steps when the classification was explained.
struct EventDisplayLayout {
  static constexpr double kWidth = 1200.0;
  static constexpr double kHeight = 700.0;
  /// The sky panel: every camera of the eye at its true direction.
  static constexpr double kSkyLeft = 60.0, kSkyTop = 88.0, kSkyRight = 1180.0, kSkyBottom = 388.0;
  /// The time panel: trigger time of each pixel against its elevation.
  static constexpr double kTimeLeft = 100.0, kTimeTop = 492.0, kTimeRight = 1180.0, kTimeBottom = 652.0;
  /// Below kHeight, lines of this height for the decisive steps of an explained classification.
  static constexpr double kStepHeight = 18.0;
  /// Characters of one such line: 13 px type, bold at most about 7.5 px a character, within the width less
  /// the margins. A longer step is wrapped at its blanks onto the following lines.
  static constexpr std::size_t kStepChars = 148;
  /// The picture's height: kHeight, and the lines of the decisive steps when it has them.
  static double Height(const EventPicture& picture);
};

/// One line of the decisive steps as the picture writes it; `first`: a line of the first step (the rule that
/// set the class), drawn in bold; `continued`: not the step's first line.
struct StepLine {
  std::string text;
  bool first = false;
  bool continued = false;
};

/// The decisive steps wrapped at blanks into lines of at most `width` characters (a word longer than that is
/// cut), every word kept.
std::vector<StepLine> WrapSteps(const std::vector<std::string>& steps,
                                std::size_t width = EventDisplayLayout::kStepChars);

/// Where the sky panel puts a direction: azimuth across, increasing to the LEFT as the sky is seen
/// from the eye, elevation up, one scale in both (degrees of azimuth and elevation are not foreshortened,
/// so a fitted track, azimuth linear in elevation, is a straight line).
class SkyProjection {
 public:
  /// The projection that fits every camera of the picture into the sky panel, centred.
  explicit SkyProjection(const EventPicture& picture);

  /// The picture point of a direction in degrees.
  SvgPoint ToPicture(double azimuth, double elevation) const { return PlaceUnwrapped(Unwrap(azimuth), elevation); }
  /// The picture point of an azimuth already on the eye's side of the wrap (see Unwrap), and an elevation.
  SvgPoint PlaceUnwrapped(double azimuth, double elevation) const;
  /// An azimuth brought within 180 degrees of the eye's mean azimuth (so no camera is cut by the wrap).
  double Unwrap(double azimuth) const;
  /// The picture point of the centre of a pixel of a mirror of the picture; false for an unknown mirror or pixel.
  bool PixelCentre(const EventPicture& picture, int mirror, int col, int row, SvgPoint& point) const;
  /// Pixels of the picture per degree.
  double Scale() const { return fScale; }
  /// Azimuth and elevation at the centre of the panel, degrees.
  double CentreAzimuth() const { return fAzMid; }
  double CentreElevation() const { return fElMid; }

 private:
  double fReference = 0.0;  // mean axis azimuth of the cameras
  double fAzMid = 0.0;
  double fElMid = 0.0;
  double fScale = 1.0;
};

/// The SVG document of one event (EventDisplayLayout::kWidth by kHeight pixels).
///
/// Sky panel: every pixel as its hexagon; triggered pixels outlined in black; selected pixels filled with the
/// colour of their trigger time (legend in nanoseconds); pixels removed by the fits crossed out; the fitted
/// track line in red; mirror labels. Time panel: the trigger time of each selected pixel against its elevation
/// (against the azimuth for a horizontal shower timed along the azimuth) with the fitted time line; removed
/// pixels as crosses. The title carries the event number, the class and the key results. An explained
/// classification adds, under the panels, the steps that decided it (EventPicture::decisiveSteps).
std::string RenderEventSvg(const EventPicture& picture);

}  // namespace eyet3::display
