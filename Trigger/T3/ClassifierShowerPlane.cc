/// @file ClassifierShowerPlane.cc
/// @brief The ground quantities of a shower, its shower-detector plane and its total signal.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Kestrel/Angles.h"
#include "T3/EyeEventClassifier.h"
#include "TVector3.h"
#include "T3/detail/PixelKey.h"

using eyet3::t3::detail::PixelKey;

namespace {

using Kestrel::kPi;
// Degrees per radian as the ground azimuth has always been converted: five digits, not 180 / pi.
constexpr double kDegreesPerRadian = 57.2958;

// Viewing direction of a selected pixel as the plane computation builds it.
TVector3 PixelDirection(const T3PixelSel& pixel) {
  const float y = static_cast<float>(static_cast<double>(pixel.GetAzimuth()) * kPi / 180.0);
  const float x = static_cast<float>((90.0 - static_cast<double>(pixel.GetElevation())) * kPi / 180.0);
  TVector3 dir(1.0, 1.0, 1.0);
  dir.SetTheta(x);
  dir.SetPhi(y);
  return dir;
}

// Whether v.Phi() < 0, without the arc tangent where its sign is plain: for finite components of moderate
// size whose y is 0 or far from the subnormal range, atan2(y, x) is negative exactly when y < 0, or when y
// is -0 and x < 0 (Phi is 0 for x = y = 0).
bool PhiNegative(const TVector3& v) {
  const double x = v.X(), y = v.Y();
  const bool plain = std::fabs(x) <= 1e10 && std::fabs(y) <= 1e10 && (y == 0.0 || std::fabs(y) >= 1e-290);
  if (!plain) return v.Phi() < 0.0;  // also NaN
  if (y == 0.0) return std::signbit(y) && x < 0.0;
  return y < 0.0;
}

}  // namespace

void EyeEventClassifier::ConvertAzimuthTime() {
  fAzimuthAtGround = static_cast<float>(static_cast<double>(fAzimuth0) / kDegreesPerRadian);
  // Truncation toward zero; a time outside the range of int is clamped, NaN gives 0.
  if (std::isnan(fTime0))
    fTimeAtGround = 0;
  else if (fTime0 >= 2147483648.0f)
    fTimeAtGround = std::numeric_limits<int>::max();
  else if (fTime0 < -2147483648.0f)
    fTimeAtGround = std::numeric_limits<int>::min();
  else
    fTimeAtGround = static_cast<int>(fTime0);
}

TVector3 EyeEventClassifier::KnownDirection(const T3PixelSel& pixel) {
  // A direction depends only on the pixel's two angles: keep the last one built for each pixel of the eye.
  const int key = PixelKey(pixel.GetMirror(), pixel.GetCol(), pixel.GetRow());
  if (key < 0) return PixelDirection(pixel);
  KnownDirectionRec& known = fKnownDirections[key];
  const float azimuth = pixel.GetAzimuth(), elevation = pixel.GetElevation();
  if (!known.valid || std::memcmp(&known.azimuth, &azimuth, sizeof azimuth) != 0 ||
      std::memcmp(&known.elevation, &elevation, sizeof elevation) != 0) {
    known.direction = PixelDirection(pixel);
    known.azimuth = azimuth;
    known.elevation = elevation;
    known.valid = true;
  }
  return known.direction;
}

void EyeEventClassifier::FindSDP() {
  const int n = fT3List->GetT3Pixels();
  // Each pixel's direction is built once and used by both loops (the same values as building it twice).
  fDirections.clear();
  TVector3 meandir(0.0, 0.0, 0.0);
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    fDirections.push_back(KnownDirection(*sel));
    meandir += fDirections.back();
  }
  TVector3 SDPnormal(0.0, 0.0, 0.0);
  for (const TVector3& dir : fDirections) {
    TVector3 dircross = dir.Cross(meandir);
    // Reverse cross products that point to negative y, so opposite sides add up.
    if (PhiNegative(dircross)) {
      dircross.SetPhi(dircross.Phi() + kPi);
      dircross.SetTheta(kPi - dircross.Theta());
    }
    SDPnormal += dircross;
  }
  fSDPTheta = static_cast<float>(SDPnormal.Theta());
  fSDPPhi = static_cast<float>(SDPnormal.Phi());
  fSDPPhiGround = -atan2f(cosf(fSDPPhi), sinf(fSDPPhi));
}

void EyeEventClassifier::CalculateTotalSignal() {
  fTotSignal = 0.0f;
  if (!fT3List) return;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    fTotSignal = sel->GetIntegral() + fTotSignal;
  }
}
