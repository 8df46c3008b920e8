/// @file ClassNamesTest.cc
/// @brief Every spelling of a class names it: the event table's, the statistics table's, the explanations'
/// words and identifiers, snake case, codes; and nothing else does.

#include <gtest/gtest.h>

#include <string>

#include "Explain/ClassNames.h"
#include "T3/T3Statistics.h"
#include "EventRecord/TEyeEventHeader.h"

namespace {

using eyet3::explain::ParseClass;

// Walks the table of reported classes, so a row added there is tested without a change here.
TEST(ClassNames, EverySpellingOfEveryReportedClassGivesItsCode) {
  for (const T3ReportedClass& row : kT3ReportedClasses) {
    const int code = row.fCode;
    // Snake case is derived from the words: "horizontal shower" becomes "horizontal_shower".
    std::string snake = eyet3::explain::ClassWords(code);
    for (char& c : snake)
      if (c == ' ') c = '_';
    for (const std::string& spelling :
         {std::string(row.fLabel), std::string(TEyeEventHeader::GetVerboseEventClass(code)),
          eyet3::explain::ClassWords(code), eyet3::explain::ClassIdentifier(code), snake, std::to_string(code)}) {
      // Starts at -1 so that a parser that returns true without setting the code is caught.
      int parsed = -1;
      EXPECT_TRUE(ParseClass(spelling, parsed)) << spelling;
      EXPECT_EQ(parsed, code) << spelling;
    }
  }
}

// Case, separators and a leading k may vary, but part of a name is refused: "horizontal" alone
// names nothing. "_" is refused like the empty text. Numbers are accepted at 255 and refused at
// 256.
TEST(ClassNames, CaseAndSeparatorsDoNotMatterButTheWordsDo) {
  struct Case {
    const char* text;
    int code;  // -1: refused
  };
  const Case cases[] = {
      {"HORIZONTAL-SHOWER", TEyeEventHeader::kHorizontalShower},
      {"HorizontalShower", TEyeEventHeader::kHorizontalShower},
      {"khorizontalshower", TEyeEventHeader::kHorizontalShower},
      {"IsMuon", TEyeEventHeader::kIsMuon},
      {"muon and noise", TEyeEventHeader::kMuonAndNoise},
      {"Rejected", TEyeEventHeader::kRejected},
      {"255", 255},
      {"256", -1},
      {"Unknown Class", -1},
      {"horizontal", -1},
      {"", -1},
      {"_", -1},
  };
  for (const Case& c : cases) {
    int parsed = -1;
    EXPECT_EQ(ParseClass(c.text, parsed), c.code >= 0) << c.text;
    // The code is compared only for accepted texts; what a refusal leaves in parsed is not tested.
    if (c.code >= 0) {
      EXPECT_EQ(parsed, c.code) << c.text;
    }
  }
  // Checks one full line of the listing, including the order of the spellings and the line end.
  EXPECT_NE(eyet3::explain::ClassSpellings().find("12  horizontal_shower, kHorizontalShower, Horizontal Shower, "
                                                  "Horizontal Showers\n"),
            std::string::npos);
}

}  // namespace
