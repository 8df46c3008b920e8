#pragma once
/// @file TEyeEvent.h
/// @brief One event of an eye: header, geometry, and the optional pixel list, FADC data and trigger data.

#include <string>

#include "EventRecord/TEyeEventHeader.h"
#include "EventRecord/TEyeFADCData.h"
#include "EventRecord/TEyeGeometryData.h"
#include "EventRecord/TEyePixelData.h"
#include "EventRecord/TEyePixelList.h"

/// One eye event. Header and geometry always exist; the pixel list, the FADC data and the
/// pixel trigger data may each be absent. Storage is kept when a part is removed, so that
/// an event refilled by a reader allocates nothing once it has grown.
class TEyeEvent {
 public:
  TEyeEventHeader* GetEventHeader() { return &fHeader; }
  const TEyeEventHeader* GetEventHeader() const { return &fHeader; }
  TEyeGeometryData* GetGeometryData() { return &fGeometry; }
  const TEyeGeometryData* GetGeometryData() const { return &fGeometry; }

  /// The pixel list, null when the event has none.
  TEyePixelList* GetPixelList() const { return fHasPixelList ? &fPixelList : nullptr; }
  /// The FADC data, null when the event has none.
  TEyeFADCData* GetFADCData() const { return fHasFADCData ? &fFADCData : nullptr; }
  /// The pixel trigger data, null when the event has none.
  TEyePixelData* GetPixelData() const { return fHasPixelData ? &fPixelData : nullptr; }

  /// Gives the event an empty pixel list (replacing one it had) and returns it.
  TEyePixelList& CreatePixelList();
  /// Gives the event empty FADC data (replacing what it had) and returns it.
  TEyeFADCData& CreateFADCData();
  /// Gives the event empty pixel trigger data (replacing what it had) and returns it.
  TEyePixelData& CreatePixelData();
  void RemovePixelList() { fHasPixelList = false; }
  void RemoveFADCData() { fHasFADCData = false; }
  void RemovePixelData() { fHasPixelData = false; }

  /// Sets the eye number in the header and in the geometry data.
  void SetEyeNo(unsigned int eye);

  /// What a simulator knew about the event, as a compact JSON object; empty when there is no truth.
  const std::string& GetTruth() const { return fTruth; }
  /// The truth's kind (shower, muon, ...); empty when there is none.
  const std::string& GetTruthKind() const { return fTruthKind; }
  void SetTruth(std::string json, std::string kind) {
    fTruth = std::move(json);
    fTruthKind = std::move(kind);
  }

  /// Back to an event with a cleared header and geometry, no list, no FADC data, no trigger data, no truth.
  void Clear();

 private:
  TEyeEventHeader fHeader;
  TEyeGeometryData fGeometry;
  mutable TEyePixelList fPixelList;
  mutable TEyeFADCData fFADCData;
  mutable TEyePixelData fPixelData;
  bool fHasPixelList = false;
  bool fHasFADCData = false;
  bool fHasPixelData = false;
  std::string fTruth;
  std::string fTruthKind;
};
