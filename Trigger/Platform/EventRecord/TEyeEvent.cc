/*
 * Reuses one event object: each Create method empties its part, then raises the flag that lets the
 * getter return it.
 */
#include "EventRecord/TEyeEvent.h"

TEyePixelList& TEyeEvent::CreatePixelList() {
  fPixelList.Clear();
  fHasPixelList = true;
  return fPixelList;
}

TEyeFADCData& TEyeEvent::CreateFADCData() {
  fFADCData.Clear();
  fHasFADCData = true;
  return fFADCData;
}

TEyePixelData& TEyeEvent::CreatePixelData() {
  fPixelData.Clear();
  fHasPixelData = true;
  return fPixelData;
}

void TEyeEvent::SetEyeNo(unsigned int eye) {
  fHeader.SetEyeNo(eye);
  fGeometry.SetEyeNo(eye);
}

void TEyeEvent::Clear() {
  fHeader.Clear();
  fGeometry.Clear();
  // The geometry's own Clear keeps the eye number, so it is reset here.
  fGeometry.SetEyeNo(0);
  fFADCData.Clear();  // lets go of the reader's memory its traces may refer to
  fHasPixelList = fHasFADCData = fHasPixelData = false;
  fTruth.clear();
  fTruthKind.clear();
}
