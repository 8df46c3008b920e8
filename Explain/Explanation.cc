/*
 * Finds the verdict in a recorded list of decisions and turns class codes into names. DecidedClass
 * builds on DecidingDecision, and both name functions share one table through Find. Nothing is
 * cached, so an answer follows the list as it stands at the call.
 */
#include "Explanation.h"

namespace eyet3::explain {

const Decision* Explanation::DecidingDecision() const {
  // Searches from the back, so the last of several decisions that set the class wins. The pointer
  // goes into the vector and may dangle once the vector grows.
  for (auto it = decisions.rbegin(); it != decisions.rend(); ++it)
    if (it->setsClass) return &*it;
  return nullptr;
}

int Explanation::DecidedClass() const {
  const Decision* deciding = DecidingDecision();
  return deciding ? deciding->eventClass : TEyeEventHeader::kUnClassified;
}

namespace {

struct ClassName {
  int code;
  const char* words;
  const char* identifier;
};

// Searched by code, so the order of the entries does not matter.
constexpr ClassName kNames[] = {
    {TEyeEventHeader::kUnClassified, "unclassified", "kUnClassified"},
    {TEyeEventHeader::kNoPhysicsEvent, "no physics event", "kNoPhysicsEvent"},
    {TEyeEventHeader::kLargeEvent, "large event", "kLargeEvent"},
    {TEyeEventHeader::kUnhandledSignature, "unhandled signature", "kUnhandledSignature"},
    {TEyeEventHeader::kEmpty, "empty", "kEmpty"},
    {TEyeEventHeader::kIsMuon, "muon", "kIsMuon"},
    {TEyeEventHeader::kLongMuon, "long muon", "kLongMuon"},
    {TEyeEventHeader::kCloseShower, "close shower", "kCloseShower"},
    {TEyeEventHeader::kNoise, "noise", "kNoise"},
    {TEyeEventHeader::kMuonAndNoise, "muon and noise", "kMuonAndNoise"},
    {TEyeEventHeader::kVetoedEvent, "vetoed event", "kVetoedEvent"},
    {TEyeEventHeader::kShowerCandidate, "shower candidate", "kShowerCandidate"},
    {TEyeEventHeader::kHorizontalShower, "horizontal shower", "kHorizontalShower"},
    {TEyeEventHeader::kIsShower, "shower", "kIsShower"},
};

const ClassName* Find(int code) {
  for (const ClassName& name : kNames)
    if (name.code == code) return &name;
  return nullptr;
}

}  // namespace

std::string ClassWords(int eventClass) {
  const ClassName* name = Find(eventClass);
  // A code n without an entry becomes "class n", where ClassIdentifier gives the bare number.
  return name ? name->words : "class " + std::to_string(eventClass);
}

std::string ClassIdentifier(int eventClass) {
  const ClassName* name = Find(eventClass);
  return name ? name->identifier : std::to_string(eventClass);
}

}  // namespace eyet3::explain
