#pragma once
/// @file SelectionTestAccess.h
/// @brief White-box access to the classifier's selection, pulse and classification steps.
///
/// Each test program that includes this header gets the one definition of the
/// class the classifier befriends, so a single step can run on a hand-made state.

#include "EyeEventClassifier.h"
#include "Singleton.h"
#include "TEyeEvent.h"

/// Runs the classifier's protected steps one at a time and reaches the members they use.
class EyeEventClassifierTestAccess {
 public:
  using Class = TEyeEventHeader::EEventClass;

  /// The process's classifier.
  static EyeEventClassifier& Classifier() { return Kestrel::Singleton<EyeEventClassifier>::GetInstance(); }

  /// Starts an event by hand: the previous one cleared, the inputs of `event` taken, an empty list.
  static T3PixelList& BeginEvent(TEyeEvent& event) {
    EyeEventClassifier& c = Classifier();
    c.Clear();
    c.fHeader = event.GetEventHeader();
    c.fEyePixelList = event.GetPixelList();
    c.fEyeFadcData = event.GetFADCData();
    c.fT3List = new T3PixelList();
    c.fNT1 = 0;
    return *c.fT3List;
  }

  /// Runs the pixel selection of one mirror of `event` the way the driver prepares it.
  static void SelectMirror(TEyeEvent& event, int mirror) {
    EyeEventClassifier& c = Classifier();
    c.ClearMirrorData();
    c.fPixelData = event.GetPixelData()->GetPixelData(static_cast<unsigned>(mirror));
    c.fCurrentMirror = mirror;
    event.GetGeometryData()->GetCameraPointing(static_cast<unsigned>(mirror), c.fCurrentAxis);
    c.PixelSelection();
  }

  /// The multiple-pattern test on the mirror that SelectMirror prepared last.
  static void TestMultiPattern(int col, int row, int time) { Classifier().TestMultiPattern(col, row, time); }
  /// Marks or unmarks a pixel as selected in the current mirror.
  static void SetSelected(int col, int row, bool selected) { Classifier().fPixelSelected[col][row] = selected; }

  static void AssignPixel() { Classifier().AssignPixel(); }
  static void PulseFinding() { Classifier().PulseFinding(); }
  static void RejectMuons() { Classifier().RejectMuons(); }
  static void ConvertAzimuthTimePixel() { Classifier().ConvertAzimuthTimePixel(); }
  static void ClassifyEvent() { Classifier().ClassifyEvent(); }

  static int NT1() { return Classifier().fNT1; }
  static void SetNT1(int n) { Classifier().fNT1 = n; }
  static void SetNanoTime(int mirror, int nanoSec) { Classifier().fNanoTime[mirror] = nanoSec; }
  static Class EventClass() { return Classifier().fEventClass; }
  static void SetEventClass(Class c) { Classifier().fEventClass = c; }
  static T3PixelList& List() { return *Classifier().fT3List; }
};
