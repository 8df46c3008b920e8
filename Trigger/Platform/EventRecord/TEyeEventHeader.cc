/*
 * Keeps an event header's mirror time stamps and names its class codes. Stamp and flag sit at the
 * index of the mirror's own number, slot 0 staying unused, and the flag alone decides whether a
 * stamp counts.
 */
#include "EventRecord/TEyeEventHeader.h"

const TTimeStamp* TEyeEventHeader::GetRawMirrorTimeStamp(unsigned int mirror) const {
  if (mirror < 1 || mirror > kMaxMirrors || !fHasStamp[mirror]) return nullptr;
  return &fStamps[mirror];
}

bool TEyeEventHeader::SetRawMirrorTimeStamp(unsigned int mirror, const TTimeStamp& stamp) {
  if (mirror < 1 || mirror > kMaxMirrors) return false;
  fStamps[mirror] = stamp;
  fHasStamp[mirror] = true;
  return true;
}

void TEyeEventHeader::RemoveRawMirrorTimeStamp(unsigned int mirror) {
  // The old stamp stays in its slot behind the lowered flag; numbers outside 1..6 are ignored.
  if (mirror >= 1 && mirror <= kMaxMirrors) fHasStamp[mirror] = false;
}

void TEyeEventHeader::Clear() { *this = TEyeEventHeader(); }

const char* TEyeEventHeader::GetVerboseEventClass(int eventClass) {
  switch (eventClass) {
    case kUnClassified: return "Unclassified";
    case kNoPhysicsEvent: return "No Physics Event";
    case kLargeEvent: return "Large Event";
    case kUnhandledSignature: return "Unhandled Signature";
    case kEmpty: return "Empty";
    case kIsMuon: return "Muon";
    case kLongMuon: return "Long Muon";
    case kCloseShower: return "Close Shower";
    case kNoise: return "Noise";
    case kMuonAndNoise: return "Muon and Noise";
    case kVetoedEvent: return "Vetoed Event";
    case kShowerCandidate: return "Shower Candidate";
    case kHorizontalShower: return "Horizontal Shower";
    case kIsShower: return "Shower";
    case kUserDefined1: return "User Defined 1";
    case kUserDefined2: return "User Defined 2";
    case kUserDefined3: return "User Defined 3";
    case kUserDefined4: return "User Defined 4";
    case kRejected: return "Rejected";
    case kInvalidClass: return "Invalid Class";
    // Codes in the gaps of the enumeration, such as 14 to 89 or 94 to 97, and negative ones end
    // here; 99 has its own name.
    default: return "Unknown Class";
  }
}
