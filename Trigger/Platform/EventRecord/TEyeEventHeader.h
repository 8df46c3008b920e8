#pragma once
/// @file TEyeEventHeader.h
/// @brief Header of an eye event: numbers, raw mirror time stamps and the event class codes.

#include <array>
#include <cstdint>

#include "EventRecord/TTimeStamp.h"

/// Header of one eye event.
class TEyeEventHeader {
 public:
  /// Event class codes.
  enum EEventClass {
    kUnClassified = 0,
    kNoPhysicsEvent = 1,
    kLargeEvent = 2,
    kUnhandledSignature = 3,
    kEmpty = 4,
    kIsMuon = 5,
    kLongMuon = 6,
    kCloseShower = 7,
    kNoise = 8,
    kMuonAndNoise = 9,
    kVetoedEvent = 10,
    kShowerCandidate = 11,
    kHorizontalShower = 12,
    kIsShower = 13,
    kUserDefined1 = 90,
    kUserDefined2 = 91,
    kUserDefined3 = 92,
    kUserDefined4 = 93,
    kRejected = 98,
    kInvalidClass = 99
  };

  static constexpr unsigned kMaxMirrors = 6;

  /// Event number (a signed number in the files, kept as its 32-bit pattern).
  unsigned int GetEventNo() const { return fEventNo; }
  void SetEventNo(unsigned int no) { fEventNo = no; }
  /// Run number.
  uint32_t GetRunNo() const { return fRunNo; }
  void SetRunNo(uint32_t run) { fRunNo = run; }
  /// Eye number, 1 to 5.
  unsigned int GetEyeNo() const { return fEyeNo; }
  void SetEyeNo(unsigned int eye) { fEyeNo = eye; }

  /// Raw time stamp of mirror 1..6, null when the mirror has none.
  const TTimeStamp* GetRawMirrorTimeStamp(unsigned int mirror) const;
  /// Sets the raw time stamp of mirror 1..6; false for another mirror number.
  bool SetRawMirrorTimeStamp(unsigned int mirror, const TTimeStamp& stamp);
  /// Removes the raw time stamp of a mirror.
  void RemoveRawMirrorTimeStamp(unsigned int mirror);

  /// Readable name of an event class code; "Unknown Class" for a code without one.
  static const char* GetVerboseEventClass(int eventClass);

  /// Back to a header with number 0, run 0, eye 0 and no time stamps.
  void Clear();

 private:
  unsigned int fEventNo = 0;
  uint32_t fRunNo = 0;
  unsigned int fEyeNo = 0;
  std::array<TTimeStamp, kMaxMirrors + 1> fStamps{};
  std::array<bool, kMaxMirrors + 1> fHasStamp{};
};
