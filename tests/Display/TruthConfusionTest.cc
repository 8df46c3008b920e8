/// @file TruthConfusionTest.cc
/// @brief The truth-against-class model: its row order, its text table byte for byte, and the report's table in
/// the same order.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Display/RunReport.h"
#include "EventRecord/TEyeEventHeader.h"
#include "Display/TruthConfusion.h"

namespace eyet3::display::test {

namespace {

// Captures the table in memory, because PrintConfusionText writes to a FILE* and the tests compare
// its exact bytes.
std::string Text(const TruthConfusion& confusion) {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  PrintConfusionText(f, confusion);
  // Closing flushes the stream and brings buffer and size up to date, so it has to come before
  // either is read.
  std::fclose(f);
  std::string text(buffer ? buffer : "", size);
  // open_memstream allocates the buffer with malloc and leaves it to the caller, who may free it
  // only once the text is copied.
  std::free(buffer);
  return text;
}

// Kinds in an order unlike the simulator's, one the simulator does not know, and events without truth.
TruthConfusion Mixed() {
  // Gives shower 3 events (2 candidates, 1 empty), noise 3 (2 noise, 1 candidate), a_custom_kind
  // 1, and one event without truth. The custom kind is counted first and noise before shower, so
  // rows listed purely by first appearance would fail the order test.
  TruthConfusion confusion;
  confusion.Count("a_custom_kind", TEyeEventHeader::kNoise);
  confusion.Count("noise", TEyeEventHeader::kNoise);
  confusion.Count("", TEyeEventHeader::kIsMuon);
  confusion.Count("shower", TEyeEventHeader::kShowerCandidate);
  confusion.Count("noise", TEyeEventHeader::kShowerCandidate);
  confusion.Count("shower", TEyeEventHeader::kShowerCandidate);
  confusion.Count("noise", TEyeEventHeader::kNoise);
  confusion.Count("shower", TEyeEventHeader::kEmpty);
  return confusion;
}

TEST(TruthConfusion, RowsFollowTheSimulatorsKindsThenFirstAppearance) {
  const TruthConfusion confusion = Mixed();
  std::vector<std::string> names;
  for (const TruthConfusion::Kind* kind : confusion.Rows()) names.push_back(kind->fName);
  // The event without truth has no row here; it is reached through NoTruth() alone.
  EXPECT_EQ(names, (std::vector<std::string>{"shower", "noise", "a_custom_kind"}));
  EXPECT_EQ(confusion.Rows()[0]->fTotal, 3u);
  EXPECT_EQ(confusion.NoTruth().fTotal, 1u);
  EXPECT_EQ(confusion.NoTruth().fByClass.at(TEyeEventHeader::kIsMuon), 1u);
}

TEST(TruthConfusion, TextTableGivesFractionsPerClassCode) {
  // Columns by code, as the event header names them, at least 6 wide; events without truth are left out.
  const std::string expected =
      "Truth against class (fraction of each kind's events in each class):\n"
      "truth kind      events   Empty   Noise  Shower Candidate\n"
      "shower               3   0.333   0.000             0.667\n"
      "noise                3   0.000   0.667             0.333\n"
      "a_custom_kind        1   0.000   1.000             0.000\n";
  // Each fraction is a cell over its row's total, such as 2 of 3 noise events in Noise for 0.667.
  // The muon class gets no column, because only the event without truth fell into it.
  EXPECT_EQ(Text(Mixed()), expected);

  // With no event of known truth there is nothing to print, not even the title line.
  TruthConfusion none;
  none.Count("", TEyeEventHeader::kNoise);
  EXPECT_EQ(Text(none), "");
}

TEST(TruthConfusion, ReportListsTheKindsInTheTextTablesOrder) {
  // Unlike the text table, the report does show events without truth, in a row of their own after
  // the kinds.
  RunReport report;
  for (const auto& [kind, code] :
       std::vector<std::pair<std::string, int>>{{"a_custom_kind", TEyeEventHeader::kNoise},
                                                {"", TEyeEventHeader::kIsMuon},
                                                {"noise", TEyeEventHeader::kNoise},
                                                {"shower", TEyeEventHeader::kShowerCandidate}}) {
    EventPicture picture;
    picture.eventClass = code;
    picture.truthKind = kind;
    report.AddPicture(picture, {}, -1.0);
  }
  const std::string page = report.Html();
  std::vector<std::size_t> at;
  // The closing tag and the leading bracket make each search match a whole cell, not a kind's name
  // elsewhere in the page.
  for (const char* row : {">shower</td>", ">noise</td>", ">a_custom_kind</td>", ">(no truth)</td>"}) {
    at.push_back(page.find(row));
    ASSERT_NE(at.back(), std::string::npos) << row;
  }
  // Strictly growing offsets prove the row order; the assertion above has already ruled out npos,
  // which would pass as a very large offset.
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);
}

}  // namespace

}  // namespace eyet3::display::test
