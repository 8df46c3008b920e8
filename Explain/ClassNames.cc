/*
 * Translates between class codes and their spellings, drawing on the table here, the labels of the
 * statistics table and the verbose names of the event header. Output looks a code up and falls
 * back to its number when the table has no row for it. Parsing reduces the given text and each
 * known spelling to the same squeezed form and tries the codes upwards from 0, so the lowest code
 * wins where two share a spelling.
 */
#include "Explain/ClassNames.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "T3/T3Statistics.h"
#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::explain {

namespace {

struct ClassName {
  int code;
  const char* words;
  const char* identifier;
};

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

/// The classes the classifier gives, in code order.
constexpr int kClassifierCodes[] = {0, 2, 4, 5, 6, 7, 8, 9, 11, 12};

const ClassName* Find(int code) {
  for (const ClassName& name : kNames)
    if (name.code == code) return &name;
  return nullptr;
}

/// Lower case, without the blanks, underscores and hyphens between words.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Snake(const char* words) {
  std::string out = words;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

const char* StatisticsLabel(int code) {
  for (const T3ReportedClass& row : kT3ReportedClasses)
    if (row.fCode == code) return row.fLabel;
  return nullptr;
}

bool Named(const std::string& squeezed, int code) {
  const char* verbose = TEyeEventHeader::GetVerboseEventClass(code);
  // This test comes first, so a code without a verbose name of its own cannot be matched by its
  // label or its table row either.
  if (!verbose || Squeezed(verbose) == "unknownclass") return false;
  if (squeezed == Squeezed(verbose)) return true;
  const char* label = StatisticsLabel(code);
  if (label && squeezed == Squeezed(label)) return true;
  const ClassName* name = Find(code);
  if (!name) return false;
  const std::string identifier = Squeezed(name->identifier);
  // Dropping the first character of the squeezed identifier lets "LargeEvent" match kLargeEvent
  // without its "k".
  return squeezed == Squeezed(name->words) || squeezed == identifier || squeezed == identifier.substr(1);
}

}  // namespace

std::string ClassWords(int eventClass) {
  const ClassName* name = Find(eventClass);
  return name ? name->words : "class " + std::to_string(eventClass);
}

std::string ClassIdentifier(int eventClass) {
  const ClassName* name = Find(eventClass);
  return name ? name->identifier : std::to_string(eventClass);
}

bool ParseClass(const std::string& text, int& code) {
  // Text of digits alone is a code and is never tried as a name: "007" gives 7 and "256" is
  // refused. It need not be the code of a named class.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    errno = 0;
    const unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || number > 255) return false;
    code = static_cast<int>(number);
    return true;
  }
  const std::string squeezed = Squeezed(text);
  // Text of nothing but blanks, underscores and hyphens ends here.
  if (squeezed.empty()) return false;
  for (int c = 0; c <= 255; ++c)
    if (Named(squeezed, c)) {
      code = c;
      return true;
    }
  return false;
}

std::string ClassSpellings() {
  std::string text;
  for (const int code : kClassifierCodes) {
    // Every code in kClassifierCodes needs a row in kNames, because the result of Find() is
    // dereferenced untested.
    const ClassName& name = *Find(code);
    text += "  " + std::to_string(code) + (code < 10 ? "   " : "  ") + Snake(name.words) + ", " + name.identifier +
            ", " + TEyeEventHeader::GetVerboseEventClass(code);
    // The label is listed only when it differs from the verbose name after squeezing, so that no
    // line offers one spelling twice.
    const char* label = StatisticsLabel(code);
    if (label && Squeezed(label) != Squeezed(TEyeEventHeader::GetVerboseEventClass(code)))
      text += ", " + std::string(label);
    text += "\n";
  }
  return text;
}

}  // namespace eyet3::explain
