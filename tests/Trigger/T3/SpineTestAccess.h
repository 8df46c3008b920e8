/*
 * Test code reads and overwrites the live classifier here, because the accessors return references
 * into the one process-wide object that Get() yields. A value written by one test therefore stays
 * until a classifier step or another test changes it. The two free functions go through the same
 * object: StatisticsText() captures the printed table, and StatisticsCounts() parses that text
 * into numbers that tests can compare before and after an event.
 */
#pragma once
/// @file SpineTestAccess.h
/// @brief White-box access to the classifier's state and protected steps, for its unit tests.

#include <cstdio>
#include <map>
#include <string>

#include "EyeEventClassifier.h"

/// Reaches the classifier's members and protected operations (the class is its friend).
class EyeEventClassifierTestAccess {
 public:
  using C = EyeEventClassifier;
  static C& Get() { return Kestrel::Singleton<EyeEventClassifier>::GetInstance(); }

  static TEyeEventHeader::EEventClass& EventClass() { return Get().fEventClass; }
  // A reference to the pointer itself: assigning through it swaps the pointer and deletes nothing.
  static T3PixelList*& List() { return Get().fT3List; }
  static TEyeEventHeader*& Header() { return Get().fHeader; }
  static TEyePixelList*& EyePixelList() { return Get().fEyePixelList; }
  static TEyeFADCData*& EyeFadcData() { return Get().fEyeFadcData; }
  static TMirrorPixelData*& PixelData() { return Get().fPixelData; }
  // Returning a reference to the array keeps both extents in the type, so a member of another size
  // fails to compile.
  static bool (&PixelSelected())[21][23] { return Get().fPixelSelected; }
  static int (&NanoTime())[7] { return Get().fNanoTime; }
  static int& CurrentMirror() { return Get().fCurrentMirror; }
  static Kestrel::FdGeometry::_CameraPointingRec& CurrentAxis() { return Get().fCurrentAxis; }
  static int& NT1() { return Get().fNT1; }
  static float& Azimuth0() { return Get().fAzimuth0; }
  static float& AzimuthSlope() { return Get().fAzimuthSlope; }
  static float& Time0() { return Get().fTime0; }
  static float& TimeSlope() { return Get().fTimeSlope; }
  static float& SDPTheta() { return Get().fSDPTheta; }
  static float& SDPPhi() { return Get().fSDPPhi; }
  static float& SDPPhiGround() { return Get().fSDPPhiGround; }
  static float& AzimuthAtGround() { return Get().fAzimuthAtGround; }
  static int& TimeAtGround() { return Get().fTimeAtGround; }
  static float& TotSignal() { return Get().fTotSignal; }
  static unsigned& PrintLevel() { return Get().fPrintLevel; }
  static unsigned& LogLevel() { return Get().fLogLevel; }
  static FILE*& Logfile() { return Get().fLogfile; }
  static TStopwatch& Stopwatch() { return Get().fClassificationTime; }

  static void Clear() { Get().Clear(); }
  static void ClearMirrorData() { Get().ClearMirrorData(); }
  // Static in the classifier, so counting needs no instance.
  static void CountEvent(TEyeEventHeader::EEventClass c) { C::CountEvent(c); }
  static void ResetCounters() { C::ResetCounters(); }
};

namespace eyet3::test {

/// Everything PrintStatistics writes, read back from a temporary file.
inline std::string StatisticsText() {
  FILE* f = std::tmpfile();
  EyeEventClassifierTestAccess::Get().PrintStatistics(f);
  std::string text;
  // Repositioning is required between writing and reading the same stream, and makes the read
  // start at the first byte.
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

/// The counts of the statistics table by row name ("Muons", "Total", ...); empty without a table.
inline std::map<std::string, int> StatisticsCounts() {
  std::map<std::string, int> counts;
  const std::string text = StatisticsText();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    // Without a final newline, end is npos: substr stops at the text's end and pos ends the loop.
    pos = end == std::string::npos ? text.size() : end + 1;
    char name[32];
    int n = 0;
    // Rows look like "*              Muons    %4d           *".
    if (line.size() == 40 && std::sscanf(line.c_str() + 1, "%22[ A-Za-z] %d", name, &n) == 2) {
      std::string key(name);
      key.erase(0, key.find_first_not_of(' '));
      // For an all-blank name the key is already empty, and npos + 1 wraps to 0, a valid position.
      key.erase(key.find_last_not_of(' ') + 1);
      counts[key] = n;
    }
  }
  return counts;
}

}  // namespace eyet3::test
