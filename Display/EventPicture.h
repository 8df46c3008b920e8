#pragma once
/// @file EventPicture.h
/// @brief A plain snapshot of what one classified event shows: cameras, pixels, times, fits and results.

#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "Kestrel/FdGeometry.h"

class EyeEventClassifier;
class TEyeEvent;
class T3PixelSel;

namespace eyet3::display {

/// One pixel the classifier selected (or removed by its fits), with its time and pulse.
struct PicturePixel {
  int mirror = 0;
  int col = 0;
  int row = 0;
  /// Direction as the classifier's record holds it, degrees.
  float azimuth = 0.0f;
  float elevation = 0.0f;
  /// The record's trigger time (nanoseconds once the classifier converted it, else a trigger bin).
  int t1 = 0;
  /// The record's pulse time, -1 for no pulse.
  int tpulse = -1;
  /// Trigger time in nanoseconds on the scale of the mirror's time stamp, whether converted by the classifier or here.
  long long timeNs = 0;
  float integral = 0.0f;
  double peak = 0.0;
  float signOvSigm = 0.0f;
  /// Index of the pixel in the event's pixel list, -1 for none.
  int listIndex = -1;

  /// A copy of a selected-pixel record.
  static PicturePixel FromRecord(const T3PixelSel& record);
};

/// One camera of the eye: where each of its 440 pixels looks and which of them triggered.
struct PictureMirror {
  int mirror = 0;
  Kestrel::FdGeometry::_CameraPointingRec pointing;
  /// Whether the event has trigger data for this mirror (a mirror without is drawn as an outline only).
  bool hasData = false;
  /// Pixel directions in degrees, indexed by the linear pixel index 1..440 (entry 0 unused).
  std::array<double, Kestrel::CameraGrid::kNPixels + 1> azimuth{};
  std::array<double, Kestrel::CameraGrid::kNPixels + 1> elevation{};
  /// Pixels with a row bit set in any trigger bin 0..99, by linear index.
  std::bitset<Kestrel::CameraGrid::kNPixels + 1> triggered;
  /// Whether the mirror has a raw time stamp, and its nanoseconds.
  bool hasTimeStamp = false;
  int nanoSec = 0;

  /// Number of triggered pixels.
  int NTriggered() const { return static_cast<int>(triggered.count()); }
};

/// Everything the event display draws of one event, copied out of the event and the classifier.
struct EventPicture {
  unsigned eye = 0;
  unsigned eventNo = 0;
  unsigned runNo = 0;
  int eventClass = 0;
  std::string className;
  std::string truthKind;

  /// Every camera of the eye, and any other mirror with trigger data, in mirror order.
  std::vector<PictureMirror> mirrors;
  /// Pixels left in the classifier's list after the classification, in list order.
  std::vector<PicturePixel> selected;
  /// Pixels the track and time fits removed, in removal order.
  std::vector<PicturePixel> removed;

  /// The classifier had no list: an input of the event was missing.
  bool missingInput = false;
  /// The classifier converted the record times to nanoseconds (pulse finding ran).
  bool timesConverted = false;
  int nSelected = 0;
  int nTriggered = 0;  ///< the classifier's count (bins 0..98), summed over mirrors

  /// Track line: azimuth = azimuth0 + azimuthSlope * elevation, degrees.
  float azimuth0 = 0.0f;
  float azimuthSlope = 0.0f;
  /// Time line: time = time0 + timeSlope * x, nanoseconds, x the elevation (or the azimuth, see below).
  float time0 = 0.0f;
  float timeSlope = 0.0f;
  bool hasTrackLine = false;
  bool hasTimeLine = false;
  /// The stored time line was fitted against the azimuth (a horizontal shower).
  bool timeLineAgainstAzimuth = false;

  /// Plane and ground quantities as the classifier gives them (radians, nanoseconds).
  bool hasPlane = false;
  float sdpTheta = 0.0f;
  float sdpPhi = 0.0f;
  float sdpPhiGround = 0.0f;
  float azimuthAtGround = 0.0f;
  int timeAtGround = 0;
  float totalSignal = 0.0f;
  /// The steps that decided the class (explain::DecisiveSteps), when the classification was explained:
  /// Make fills them when the classifier's observer is an explain::ExplanationRecorder.
  std::vector<std::string> decisiveSteps;

  /// The snapshot of an event right after `classifier.DoClassification(&event)`.
  static EventPicture Make(const TEyeEvent& event, const EyeEventClassifier& classifier);

  /// The mirror entry of a mirror number, null when the picture has none.
  const PictureMirror* FindMirror(int mirror) const;
};

}  // namespace eyet3::display
