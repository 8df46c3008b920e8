#pragma once
/// @file ShowerTestAccess.h
/// @brief White-box access to the classifier's shower stage: hand-made pixel lists, the fit members, the steps.
///
/// Each test program that includes this header gets the one definition of the
/// class the classifier befriends.

#include <climits>
#include <vector>

#include "EyeEventClassifier.h"
#include "FdGeometry.h"
#include "Singleton.h"
#include "T3PixelList.h"
#include "T3PixelSel.h"

/// One hand-made selected pixel: where it looks, when it triggered, its pulse.
struct PixelSpec {
  static constexpr int kPulseAtT1 = INT_MIN;  ///< pulse time equal to the trigger time

  float elevation;
  float azimuth;
  int t1;
  int tpulse = kPulseAtT1;
  float integral = 0.0f;
};

/// Runs the shower steps of the classifier on a hand-made list and reaches their members.
class EyeEventClassifierTestAccess {
 public:
  using Class = TEyeEventHeader::EEventClass;

  /// Marks a member that no step has written.
  static constexpr float kUnset = -777.0f;
  static constexpr int kUnsetTime = -777;

  static EyeEventClassifier& C() { return Kestrel::Singleton<EyeEventClassifier>::GetInstance(); }

  /// Replaces the event's list by records made from `pixels`, sets the entry class and marks
  /// every fit, plane and ground member unset. Record i sits at column i / 22 + 1, row i % 22 + 1,
  /// so Survivors() can name it after deletions.
  static void Load(const std::vector<PixelSpec>& pixels, Class entry) {
    static Kestrel::FdGeometry geo(Kestrel::FdGeometry::_CameraPointingRec{});
    auto* list = new T3PixelList();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const PixelSpec& s = pixels[i];
      const int col = static_cast<int>(i / 22 + 1);
      const int row = static_cast<int>(i % 22 + 1);
      geo.SetPixelDirection(static_cast<unsigned>(col), static_cast<unsigned>(row), s.azimuth, s.elevation);
      auto* pixel = new T3PixelSel(geo, 1, col, row, s.t1);
      pixel->SetTPulse(s.tpulse == PixelSpec::kPulseAtT1 ? s.t1 : s.tpulse);
      pixel->SetIntegral(s.integral);
      list->AddT3Pixel(pixel);
    }
    EyeEventClassifier& c = C();
    delete c.fT3List;
    c.fT3List = list;
    c.fNT1 = static_cast<int>(pixels.size());
    c.fEventClass = entry;
    c.fAzimuth0 = c.fAzimuthSlope = c.fTime0 = c.fTimeSlope = kUnset;
    c.fSDPTheta = c.fSDPPhi = c.fSDPPhiGround = c.fAzimuthAtGround = c.fTotSignal = kUnset;
    c.fTimeAtGround = kUnsetTime;
  }

  /// Indices, in the vector given to Load, of the records still in the list, in list order.
  static std::vector<int> Survivors() {
    std::vector<int> ids;
    const T3PixelList& list = *C().fT3List;
    for (int i = 0; i < list.GetT3Pixels(); ++i) {
      const T3PixelSel* p = list.GetPixel(static_cast<unsigned>(i));
      ids.push_back((p->GetCol() - 1) * 22 + p->GetRow() - 1);
    }
    return ids;
  }

  static void ProcessShower() { C().ProcessShower(); }
  static void FitTrack() { C().FitTrack(); }
  static void FitTime() { C().FitTime(); }
  static void PixelTrackReject() { C().PixelTrackReject(); }
  static void PixelTimeReject() { C().PixelTimeReject(); }
  static void ConvertAzimuthTime() { C().ConvertAzimuthTime(); }
  static void FindSDP() { C().FindSDP(); }

  static Class EventClass() { return C().fEventClass; }
  static void SetClass(Class c) { C().fEventClass = c; }
  static T3PixelList& List() { return *C().fT3List; }
  static float& Azimuth0() { return C().fAzimuth0; }
  static float& AzimuthSlope() { return C().fAzimuthSlope; }
  static float& Time0() { return C().fTime0; }
  static float& TimeSlope() { return C().fTimeSlope; }
  static float SDPTheta() { return C().fSDPTheta; }
  static float SDPPhi() { return C().fSDPPhi; }
  static float SDPPhiGround() { return C().fSDPPhiGround; }
  static float AzimuthAtGround() { return C().fAzimuthAtGround; }
  static int TimeAtGround() { return C().fTimeAtGround; }
  static float TotalSignal() { return C().fTotSignal; }
};
