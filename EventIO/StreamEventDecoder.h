#pragma once
/// @file StreamEventDecoder.h
/// @brief Turns the payload of one event stream frame into a TEyeEvent, checking every field.

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>

#include "Kestrel/Fd.h"
#include "EventRecord/TEyeEvent.h"
#include "EventRecord/TMirrorPixelData.h"
#include "EventIO/TruthJson.h"

namespace eyet3::eventio {

/// Decodes and validates one event payload (its tagged sections). On failure Field() and Message() say
/// what is wrong and the event holds a partial, meaningless fill.
class StreamEventDecoder {
 public:
  /// `owner`, when given, owns the memory of the payload and keeps it unchanged while it is held (see
  /// InputBuffer::Share): the event's traces then refer to their words in the payload, the event keeping
  /// the owner, instead of copying them.
  bool Decode(const unsigned char* payload, std::size_t size, TEyeEvent& event,
              std::shared_ptr<const void> owner = nullptr);

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }
  /// Whether the payload last decoded carries the end marker (an END section), valid or not otherwise.
  bool EndMarker() const { return fEndMarker; }

 private:
  struct Section {
    const unsigned char* fBody = nullptr;
    std::size_t fSize = 0;
    bool fPresent = false;
  };

  bool DecodeHead(const Section& s, TEyeEvent& event);
  bool DecodeTimes(const Section& s, TEyeEvent& event);
  bool DecodePointing(const Section& s, TEyeEvent& event);
  bool DecodeTrigger(const Section& s, TEyeEvent& event);
  bool DecodePixels(const Section& s, TEyeEvent& event);
  bool DecodeTraces(const Section& s, TEyeEvent& event, std::shared_ptr<const void> owner);
  bool DecodeTruth(const Section& s, TEyeEvent& event);
  /// Reads the entry count of a section of fixed-size entries and checks the section's length against it.
  bool CountEntries(const Section& s, unsigned tag, std::size_t entryBytes, std::size_t maxEntries, std::size_t& n);
  bool Fail(std::string field, std::string message);

  std::string fField;
  std::string fMessage;
  bool fEndMarker = false;
  TruthText fTruthText;
  std::string fTruth;
  std::string fTruthKind;
  std::bitset<Kestrel::Fd::kMaxPixelNo + 1> fListed;
  std::bitset<TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins> fWordSeen;
};

}  // namespace eyet3::eventio
