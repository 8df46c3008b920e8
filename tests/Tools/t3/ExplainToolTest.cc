/// @file ExplainToolTest.cc
/// @brief `t3 explain` and `t3 classify --explain`, run as the built program on the sample and on files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "ToolRunner.h"

using eyet3::test::ReadFile;
using eyet3::test::RunTool;
using eyet3::test::SampleFile;
using eyet3::test::ToolResult;
using ExplainTool = eyet3::test::ToolTest;

namespace {

// getline drops the newline that ends the text, so "a\nb\n" gives two entries and an empty text
// gives none. The line counts below rely on this: a file of n newline-terminated records yields
// exactly n entries, while a blank line inside the text would still count as one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The class of the last decision that set one: the story's own verdict.
int DecidedClass(const nlohmann::json& explanation) {
  // Later decisions override earlier ones, so decisions setting 2 and then 5 give 5. Decisions
  // that leave the class alone are passed over, and 0 stands if none sets it.
  int decided = 0;
  for (const nlohmann::json& d : explanation.at("decisions"))
    if (d.at("sets_class").get<bool>()) decided = d.at("class").get<int>();
  return decided;
}

// One run writes both the table and the explanations, so object i and row i + 1 must describe the
// same event. Position, event number and class are compared across the two.
TEST_F(ExplainTool, EveryEventOfAFileExplainedWithTheClassOfItsTableRow) {
  const std::string jsonl = Path("explain.jsonl"), csv = Path("events.csv");
  const ToolResult r = RunTool({"classify", "--quiet", SampleFile(), "--csv", csv, "--explain", jsonl});
  ASSERT_EQ(r.fStatus, 0) << r.fErr;
  const std::vector<std::string> rows = Lines(ReadFile(csv));
  const std::vector<std::string> objects = Lines(ReadFile(jsonl));
  ASSERT_GT(objects.size(), 2u);
  // The table has one row more than there are objects, its header. Checking this first keeps
  // rows[i + 1] within bounds.
  ASSERT_EQ(objects.size() + 1, rows.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(objects[i].substr(0, 120));
    const nlohmann::json e = nlohmann::json::parse(objects[i]);
    EXPECT_EQ(e.at("schema"), "t3-explanation/1");
    EXPECT_EQ(e.at("file"), SampleFile());
    EXPECT_EQ(e.at("index").get<std::size_t>(), i);
    // file,index,event,eye,class,...
    std::vector<std::string> fields;
    std::istringstream row(rows[i + 1]);
    // A plain split at commas with no regard for quoting, so a comma in the sample's path would
    // shift every later field.
    for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
    ASSERT_GT(fields.size(), 5u);
    EXPECT_EQ(e.at("event").get<long long>(), std::stoll(fields[2]));
    EXPECT_EQ(e.at("class").get<int>(), std::stoi(fields[4]));
    // Replaying the decisions must lead to the class the object reports, which catches a decision
    // step that changes the class without being recorded.
    EXPECT_EQ(DecidedClass(e), e.at("class").get<int>());
    // Must stay ahead of the next two checks, since front() and back() are undefined on an empty
    // array.
    ASSERT_FALSE(e.at("decisions").empty());
    EXPECT_EQ(e.at("decisions").front().at("rule"), "inputs");
    EXPECT_EQ(e.at("decisions").back().at("rule"), "final");
  }
  // One event explained alone is the same object.
  const ToolResult one = RunTool({"explain", SampleFile(), "--index", "2", "--json"});
  ASSERT_EQ(one.fStatus, 0) << one.fErr;
  // The comparison is byte for byte, so it also shows that nothing but the object and its newline
  // reaches standard output.
  EXPECT_EQ(one.fOut, objects[2] + "\n");
}

TEST_F(ExplainTool, TellsTheStoryInWordsEndingWithTheClass) {
  const ToolResult r = RunTool({"explain", "--index", "0"});
  ASSERT_EQ(r.fStatus, 0) << r.fErr;
  const std::vector<std::string> lines = Lines(r.fOut);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0], "<sample> index 0, event 1");
  EXPECT_EQ(lines[1], "inputs: pixel list, FADC data and trigger data present");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(lines.back().rfind("class: ", 0), 0u) << lines.back();
  // Standard output holds the story alone: the statistics table goes to standard error.
  EXPECT_EQ(r.fOut.find("T3 Statistics"), std::string::npos);
  EXPECT_NE(r.fErr.find("T3 Statistics"), std::string::npos);
  // Positions count from 0 while the sample's event numbers start at 1, so --event 1 picks the
  // event that --index 0 told above.
  const ToolResult json = RunTool({"explain", "--event", "1", "--json"});
  ASSERT_EQ(json.fStatus, 0) << json.fErr;
  const nlohmann::json e = nlohmann::json::parse(json.fOut);
  // The story is one heading line followed by one line per decision, hence the offset of one here
  // and in lines[i + 1].
  ASSERT_EQ(e.at("decisions").size() + 1, lines.size());
  for (std::size_t i = 0; i < e.at("decisions").size(); ++i)
    EXPECT_EQ(e.at("decisions")[i].at("text").get<std::string>(), lines[i + 1]);
}

TEST_F(ExplainTool, SettingsAloneOrBeforeTheStory) {
  const ToolResult alone = RunTool({"explain", "--settings", "--eye", "5"});
  ASSERT_EQ(alone.fStatus, 0) << alone.fErr;
  EXPECT_EQ(alone.fOut.rfind("=== Current settings of class EyeEventClassifier ===\n\tAxis[25]= (", 0), 0u)
      << alone.fOut;
  EXPECT_NE(alone.fOut.find("\n\tlarge_share= 0.15 "), std::string::npos) << alone.fOut;
  const ToolResult before = RunTool({"explain", "--settings", "--index", "0"});
  ASSERT_EQ(before.fStatus, 0) << before.fErr;
  // Only the text ahead of the first Axis line is compared, because --eye 5 was given to the first
  // run alone and the axes may differ between the two.
  EXPECT_EQ(before.fOut.rfind(alone.fOut.substr(0, alone.fOut.find("\tAxis")), 0), 0u);
  EXPECT_NE(before.fOut.find("=\n<sample> index 0, event 1\n"), std::string::npos) << before.fOut;
}

TEST_F(ExplainTool, UsageErrorsAndUnwritableOutputsFailWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string csv = Path("events.csv");
  // An index is held to the unsigned 64-bit range and an event number to the signed 32-bit one. So
  // --index -1 fails as out of range, while --event -4 is a valid number that no event carries.
  const std::vector<Case> cases = {
      {{"explain"}, "give --event N or --index I"},
      {{"explain", SampleFile(), "--index", "99999"}, "no event at position 99999"},
      {{"explain", "--event", "-4"}, "no event with number -4"},
      // Out of range before any file is read, as display and dump refuse them.
      {{"explain", "--index", "-1"}, "--index: must be an integer from 0 to 18446744073709551615, not -1"},
      {{"explain", "--event", "99999999999"},
       "--event: must be an integer from -2147483648 to 2147483647, not 99999999999"},
      {{"explain", "--settings", "--json"}, "--json"},
      {{"explain", Path("missing.jsonl"), "--index", "0"}, "missing.jsonl"},
      {{"classify", "--quiet", SampleFile(), "--csv", csv, "--explain", csv}, "--explain"},
      {{"classify", "--quiet", SampleFile(), "--explain", Path("no/such/dir/x.jsonl")}, "no/such/dir/x.jsonl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find(c.message), std::string::npos) << r.fErr;
  }
}

}  // namespace
