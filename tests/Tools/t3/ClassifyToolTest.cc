// `t3 classify` run as a program: its outputs, its tables and its exit status.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "EventRecord/TEyeEventHeader.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

// Runs the t3 program as a separate process and judges it from outside, by exit status, standard
// output, error output and the files it writes. Small readers turn the CSV tables and the report
// lines back into values, so that the tests can check one output against another and against the
// lines of the input. The GoodFile tests share the results of a single run, while the ClassifyTool
// tests start their own runs with other input forms, damaged events, bad options, failing outputs
// and an interrupt. Across these runs status 0 stands for a complete run, 1 for skipped events, 2
// for errors and 130 for an interrupt.
const std::string kEventHeader =
    "file,index,event,eye,class,class_name,selected,triggered,sdp_theta,sdp_phi,sdp_phi_ground,"
    "azimuth_at_ground,time_at_ground,total_signal,azimuth0,azimuth_slope,time0,time_slope,truth";
const std::string kPixelHeader =
    "file,index,event,i,mirror,col,row,pixel,t1,tpulse,azimuth,elevation,integral,peak,sign_ov_sigm";
// Serves as the sign that a classifier was created: it must open the output of a good run and be
// absent after a usage error.
const std::string kFirstLine = "EyeEventClassifier::EyeEventClassifier() - initializing ...";

std::string Sample() { return SampleFile(); }
std::string Fixture(const std::string& name) { return DataDir() + "/t3/" + name; }

/// Non-blank lines of a JSON Lines file: its events.
std::vector<std::string> EventLines(const std::string& path) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(ReadFile(path))) {
    // Lines of only blanks, tabs or a carriage return are dropped, so that positions in the result
    // match the event indices in the tables.
    if (line.find_first_not_of(" \t\r") != std::string::npos) events.push_back(line);
  }
  return events;
}

/// A CSV file: its header and its rows split into fields.
struct Csv {
  std::string fHeader;
  std::vector<std::vector<std::string>> fRows;
};
Csv ReadCsv(const std::string& path) {
  Csv csv;
  const std::vector<std::string> lines = Lines(ReadFile(path));
  // An empty file gives an empty header and no rows. The tests then fail on their comparisons
  // instead of reading a first line that does not exist.
  if (lines.empty()) return csv;
  csv.fHeader = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) csv.fRows.push_back(CsvFields(lines[i]));
  return csv;
}

/// The "T3 results" report lines of standard output: event number, selected pixels, class name.
struct Report {
  int fEvent;
  int fSelected;
  std::string fClass;
};
std::vector<Report> Reports(const std::string& out) {
  std::vector<Report> reports;
  // The groups are the event number, which may be negative, the selected pixels and the class name
  // up to the end of the line. The search may start anywhere in a line, so a prefix before the
  // report does no harm.
  const std::regex line("T3 results: event +(-?[0-9]+), sel pixels= ([0-9]+) - class= (.*)");
  for (const std::string& text : Lines(out)) {
    std::smatch m;
    if (std::regex_search(text, m, line)) reports.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3]});
  }
  return reports;
}

/// The statistics table's total, -1 when there is no table.
int StatisticsTotal(const std::string& out) {
  const std::size_t at = out.find("*              Total    ");
  // The text searched for is 24 characters long, so the number is read from just behind it. The
  // two must be changed together.
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 24);
}

/// Whether a field is a float written with %.9g: it reads back as a float that prints the same.
bool IsFloatText(const std::string& field) {
  char text[64];
  // Nine significant digits are enough to restore a float exactly. The text "0.1" would fail,
  // because the nearest float prints as 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::strtof(field.c_str(), nullptr)));
  return field == text;
}

// Drops the input's name, the one column that has to differ when the same events are read from
// another file or from standard input, and joins the rest of the row into one string to compare.
std::vector<std::string> WithoutFileColumn(const Csv& csv) {
  std::vector<std::string> rows;
  // The row is taken by value, so erasing its first field leaves the caller's table as it was.
  for (std::vector<std::string> row : csv.fRows) {
    row.erase(row.begin());
    std::string joined;
    for (const std::string& f : row) joined += f + ",";
    rows.push_back(joined);
  }
  return rows;
}

using ClassifyTool = ToolTest;

// One run on a good file, read by several tests.
class GoodFile : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the tool runs a single time.
  // The scratch directory must exist before the run, and the tables can be read only after it. The
  // tests share these objects and must not change them.
  static void SetUpTestSuite() {
    sDir = new ScratchDir;
    sResult = new ToolResult(
        RunTool({"classify", Sample(), "--csv", sDir->Path("events.csv"), "--pixels-csv", sDir->Path("pixels.csv")}));
    sEvents = new Csv(ReadCsv(sDir->Path("events.csv")));
    sPixels = new Csv(ReadCsv(sDir->Path("pixels.csv")));
  }
  static void TearDownTestSuite() {
    delete sDir;
    delete sResult;
    delete sEvents;
    delete sPixels;
  }
  static ScratchDir* sDir;
  static ToolResult* sResult;
  static Csv* sEvents;
  static Csv* sPixels;
};
// These stay null until SetUpTestSuite fills them, so the tool is not started while the test
// program is still setting up its static objects.
ScratchDir* GoodFile::sDir = nullptr;
ToolResult* GoodFile::sResult = nullptr;
Csv* GoodFile::sEvents = nullptr;
Csv* GoodFile::sPixels = nullptr;

TEST_F(GoodFile, ExitsCleanlyWithTheLibraryOutputInOrder) {
  const std::size_t n = EventLines(Sample()).size();
  EXPECT_EQ(sResult->fStatus, 0);
  EXPECT_EQ(sResult->fErr, "");
  const std::string& out = sResult->fOut;
  ASSERT_FALSE(Lines(out).empty());
  EXPECT_EQ(Lines(out)[0], kFirstLine);
  // Reports, then the reader's summary, then the truth comparison, then the statistics at exit.
  const std::size_t summary = out.find(Sample() + ": " + std::to_string(n) + " events read, 0 skipped\n");
  const std::size_t confusion = out.find("Truth against class");
  const std::size_t statistics = out.find("************ T3 Statistics *************\n");
  ASSERT_NE(summary, std::string::npos) << out;
  ASSERT_NE(confusion, std::string::npos);
  ASSERT_NE(statistics, std::string::npos);
  // The last report is the one compared, which places all the reports before the summary.
  EXPECT_LT(out.rfind("T3 results"), summary);
  EXPECT_LT(summary, confusion);
  EXPECT_LT(confusion, statistics);
  EXPECT_EQ(StatisticsTotal(out), static_cast<int>(n));
}

TEST_F(GoodFile, EventTableHasOneRowPerEventMatchingTheReports) {
  const std::vector<std::string> lines = EventLines(Sample());
  EXPECT_EQ(sEvents->fHeader, kEventHeader);
  ASSERT_EQ(sEvents->fRows.size(), lines.size());
  const std::vector<Report> reports = Reports(sResult->fOut);
  // Counts reports apart from rows, since an event stopped for a missing input has a row but no
  // report. If row 2 is such an event, row 3 belongs to report 2.
  std::size_t report = 0;
  for (std::size_t i = 0; i < sEvents->fRows.size(); ++i) {
    const std::vector<std::string>& row = sEvents->fRows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_EQ(row.size(), 19u);
    EXPECT_EQ(row[0], Sample());
    EXPECT_EQ(row[1], std::to_string(i));
    // The row's event number must stand in the input line of the same position. The comma after it
    // keeps event 4 from matching a line with event 42.
    EXPECT_NE(lines[i].find("\"event\":" + row[2] + ","), std::string::npos) << lines[i].substr(0, 40);
    EXPECT_EQ(row[5], TEyeEventHeader::GetVerboseEventClass(std::stoi(row[4])));
    EXPECT_FALSE(row[18].empty());  // simulated events carry their truth
    if (row[6].empty()) continue;   // stopped for a missing input: no report
    ASSERT_LT(report, reports.size());
    EXPECT_EQ(std::to_string(reports[report].fEvent), row[2]);
    EXPECT_EQ(std::to_string(reports[report].fSelected), row[6]);
    EXPECT_EQ(reports[report].fClass, row[5]);
    ++report;
    // These are the float columns from sdp_theta to time_slope. Column 12, time_at_ground, is left
    // out of the format check.
    for (int c : {8, 9, 10, 11, 13, 14, 15, 16, 17}) EXPECT_TRUE(IsFloatText(row[c])) << c << ": " << row[c];
  }
  // Reports left over at the end would mean that the tool reported an event without giving it a
  // full row.
  EXPECT_EQ(report, reports.size());
}

TEST_F(GoodFile, PixelTableListsTheSelectedPixelsOfEachEvent) {
  EXPECT_EQ(sPixels->fHeader, kPixelHeader);
  // Keyed by the index column rather than the event number, because the index is the position in
  // the file.
  std::map<std::string, int> perEvent;
  for (const std::vector<std::string>& row : sPixels->fRows) {
    ASSERT_EQ(row.size(), 15u);
    // The count starts at 0 for a new index and goes up after the comparison, so the rows of one
    // event must be numbered 0, 1, 2 without a gap.
    EXPECT_EQ(row[3], std::to_string(perEvent[row[1]]++));  // list order, from 0
    EXPECT_GE(std::stoi(row[4]), 1);
    EXPECT_LE(std::stoi(row[4]), 6);
    EXPECT_GE(std::stoi(row[5]), 1);
    EXPECT_LE(std::stoi(row[5]), 20);
    EXPECT_GE(std::stoi(row[6]), 1);
    EXPECT_LE(std::stoi(row[6]), 22);
    for (int c : {10, 11, 12, 14}) EXPECT_TRUE(IsFloatText(row[c])) << row[c];
    char peak[64];
    // The peak is checked as a double: 17 significant digits restore it exactly, where the float
    // columns need only nine.
    std::snprintf(peak, sizeof peak, "%.17g", std::strtod(row[13].c_str(), nullptr));
    EXPECT_EQ(row[13], peak);
  }
  int total = 0;
  for (const std::vector<std::string>& event : sEvents->fRows) {
    // A stopped event has an empty count, which std::stoi would answer with an exception. It
    // stands for no pixel rows.
    const int selected = event[6].empty() ? 0 : std::stoi(event[6]);
    EXPECT_EQ(perEvent[event[1]], selected) << "event row " << event[1];
    total += selected;
  }
  // The loop above looks only at indices found in the event table. Equal totals also rule out
  // pixel rows with an index that the event table lacks.
  EXPECT_EQ(static_cast<int>(sPixels->fRows.size()), total);
  EXPECT_GT(total, 0);
}

TEST_F(GoodFile, ConfusionTableGivesEachKindsFractionsPerClass) {
  const std::vector<std::string> lines = Lines(sResult->fOut);
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind("Truth against class", 0) != 0) ++at;
  // The line after the title holds the column headings and must exist, as the rows are read from
  // the one behind it.
  ASSERT_LT(at + 1, lines.size());
  std::map<std::string, int> kinds;
  for (const std::vector<std::string>& row : sEvents->fRows) ++kinds[row[18]];
  std::size_t rows = 0;
  // The table ends at the first line that starts with an asterisk, which is how the statistics
  // block begins.
  for (std::size_t i = at + 2; i < lines.size() && lines[i][0] != '*'; ++i, ++rows) {
    std::istringstream in(lines[i]);
    std::string kind;
    int events = 0;
    in >> kind >> events;
    EXPECT_EQ(events, kinds[kind]) << lines[i];
    double sum = 0, fraction = 0;
    while (in >> fraction) sum += fraction;
    // The fractions are read back from printed text, so their sum may miss 1 by a little rounding.
    EXPECT_NEAR(sum, 1.0, 0.01) << lines[i];
  }
  EXPECT_EQ(rows, kinds.size());
}

TEST_F(ClassifyTool, OtherFormsOfTheSameEventsGiveTheSameTables) {
  ASSERT_EQ(RunTool({"convert", Sample(), Path("sample.evs")}).fStatus, 0);
  ASSERT_EQ(RunTool({"classify", "--quiet", Sample(), "--csv", Path("json.csv")}).fStatus, 0);
  const std::vector<std::string> expected = WithoutFileColumn(ReadCsv(Path("json.csv")));
  // Without this guard two empty tables would count as equal and the comparisons below would prove
  // nothing.
  ASSERT_FALSE(expected.empty());

  const ToolResult binary = RunTool({"classify", "--quiet", Path("sample.evs"), "--csv", Path("binary.csv")});
  EXPECT_EQ(binary.fStatus, 0) << binary.fErr;
  EXPECT_EQ(WithoutFileColumn(ReadCsv(Path("binary.csv"))), expected);

  ToolRun fromStdin;
  fromStdin.fArgs = {"classify", "--quiet", "-", "--csv", Path("stdin.csv")};
  fromStdin.fStdinFile = Sample();
  const ToolResult piped = RunTool(fromStdin);
  EXPECT_EQ(piped.fStatus, 0) << piped.fErr;
  const Csv stdinCsv = ReadCsv(Path("stdin.csv"));
  EXPECT_EQ(WithoutFileColumn(stdinCsv), expected);
  ASSERT_FALSE(stdinCsv.fRows.empty());
  // Standard input has no path, so the file column carries the dash from the command line.
  EXPECT_EQ(stdinCsv.fRows[0][0], "-");
}

TEST_F(ClassifyTool, DamagedEventIsSkippedAloneInBothFormsAndExitsWithOne) {
  // One event of the sample is damaged in the copies, and the rest must still be read.
  const std::size_t good = EventLines(Sample()).size() - 1;
  for (const std::string& file : {MakeDamagedJson(Dir()), MakeDamagedStream(Dir())}) {
    SCOPED_TRACE(file);
    const ToolResult r = RunTool({"classify", file, "--csv", Path("events.csv")});
    EXPECT_EQ(r.fStatus, 1);
    EXPECT_NE(r.fErr.find(file), std::string::npos) << r.fErr;
    // Its position is told as an index, never as an event number.
    EXPECT_NE(r.fErr.find("index " + std::to_string(kDamagedIndex) + ", byte "), std::string::npos) << r.fErr;
    EXPECT_NE(r.fOut.find(file + ": " + std::to_string(good) + " events read, 1 skipped"), std::string::npos);
    EXPECT_EQ(StatisticsTotal(r.fOut), static_cast<int>(good));
    std::vector<std::string> indices;
    for (const std::vector<std::string>& row : ReadCsv(Path("events.csv")).fRows) indices.push_back(row[1]);
    std::vector<std::string> expected;
    // The loop runs up to and including good because the damaged event keeps its index. With five
    // events and damage at index 2 the expected rows are 0, 1, 3 and 4.
    for (std::size_t i = 0; i <= good; ++i) {
      if (i != kDamagedIndex) expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(indices, expected);  // the events around the damaged one are classified, in place
  }
}

TEST_F(ClassifyTool, DamagedEventsPastAHundredPerFileAreCountedNotListed) {
  // 150 damaged lines in one file, 3 in the next: the first file's last 50 in one line at its end; the
  // summary counts them all.
  std::string many, few;
  // An empty object is valid JSON but no event, so each such line counts as damaged.
  for (int i = 0; i < 150; ++i) many += "{}\n";
  for (int i = 0; i < 3; ++i) few += "{}\n";
  WriteFile(Path("many.jsonl"), many);
  WriteFile(Path("few.jsonl"), few);
  // One job and three jobs must give the same messages in the same order, although the work is
  // divided differently.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const ToolResult r = RunTool({"classify", Path("many.jsonl"), Path("few.jsonl"), "--quiet", "-j", jobs,
                                  "--part-size", "64", "--summary", Path("summary.json")});
    EXPECT_EQ(r.fStatus, 1);
    EXPECT_EQ(Count(r.fErr, Path("many.jsonl") + ": line "), 100u) << r.fErr;
    // The line that sums up the first file must come directly before the first message of the
    // second, so the messages of the two files never mix.
    EXPECT_NE(
        r.fErr.find("t3: " + Path("many.jsonl") + ": 50 more damaged events not reported one by one (150 in all)\n" +
                    "t3: " + Path("few.jsonl") + ": line 1"),
        std::string::npos)
        << r.fErr;
    EXPECT_EQ(Count(r.fErr, Path("few.jsonl") + ": line "), 3u);
    // The error output holds 100 single messages and one closing line for the first file and 3
    // messages for the second, which makes 104 lines.
    EXPECT_EQ(Count(r.fErr, "\n"), 104u);
    EXPECT_NE(ReadFile(Path("summary.json")).find("\"count\": 153"), std::string::npos);
  }
}

TEST_F(ClassifyTool, EventStoppedForMissingInputHasEmptyResultColumns) {
  const ToolResult r = RunTool({"classify", Fixture("missing-inputs.jsonl"), "--csv", Path("events.csv")});
  // An event that lacks an input can still be read, so it does not count as damaged and the run
  // ends with status 0.
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  EXPECT_NE(r.fErr.find("EyeEventClassifier::DoClassification() - no pixelList !"), std::string::npos) << r.fErr;
  EXPECT_NE(r.fErr.find("EyeEventClassifier::DoClassification() - no Eye Triggerdata  "), std::string::npos);
  EXPECT_EQ(r.fOut.find("Truth against class"), std::string::npos);  // no event carries truth
  const Csv csv = ReadCsv(Path("events.csv"));
  ASSERT_EQ(csv.fRows.size(), 3u);
  // The first event is complete and has triggered pixels; the next two lack an input.
  EXPECT_NE(csv.fRows[0][6], "");
  EXPECT_NE(csv.fRows[0][7], "0");
  for (std::size_t i : {1u, 2u}) {
    const std::vector<std::string>& row = csv.fRows[i];
    ASSERT_EQ(row.size(), 19u);
    EXPECT_EQ(row[4], "4");
    EXPECT_EQ(row[5], "Empty");
    // Columns 6 to 17 run from selected to time_slope. They stay empty rather than zero, so a
    // stopped event cannot be taken for one with no selected pixels.
    for (std::size_t c = 6; c <= 17; ++c) EXPECT_EQ(row[c], "") << "row " << i << " column " << c;
  }
}

TEST_F(ClassifyTool, FileThatCannotBeOpenedIsAnErrorAndTheOthersAreRead) {
  const std::string missing = Path("no-such-file.jsonl");
  // The missing file comes first, so the sample is read only if the tool goes on after the error.
  // The status still has to tell of the failure.
  const ToolResult r = RunTool({"classify", "--quiet", missing, Sample()});
  EXPECT_EQ(r.fStatus, 2);
  EXPECT_NE(r.fErr.find(missing), std::string::npos) << r.fErr;
  EXPECT_NE(r.fOut.find(Sample() + ": "), std::string::npos);
  EXPECT_EQ(StatisticsTotal(r.fOut), static_cast<int>(EventLines(Sample()).size()));

  // This file can be opened but holds no events, which must be an error too and not an empty
  // result.
  const ToolResult notEvents = RunTool({"classify", Fixture("README.md")});
  EXPECT_EQ(notEvents.fStatus, 2);
  EXPECT_FALSE(notEvents.fErr.empty());
}

TEST_F(ClassifyTool, UsageErrorsExitWithTwoBeforeAnyEvent) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"classify", "--no-such-option"},
      {"classify", "--print-level", "x"},
      {"classify", "--eye", "6"},
      {"classify", "--quiet", "--print-level", "1"},
      {"classify", "--log-level", "2"},  // a log level needs a log file
      {"simulate", "-o", "x.evs"},       // no -n
      {"simulate", "-n", "3", "--resolution", "3", "-o", "x.evs"},
      {"simulate", "-n", "3", "--mix", "pion=1", "-o", "x.evs"},
      {"convert", "only-one.jsonl"},
      {"convert", "a.jsonl", "b.evs", "--to", "xml"},
      {"geometry", "--eye", "0"},
      {"dump"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    ToolRun run;
    run.fArgs = args;
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_FALSE(r.fErr.empty());
    // The arguments must be judged before the classifier is created, and its first line would give
    // away the wrong order.
    EXPECT_EQ(r.fOut.find(kFirstLine), std::string::npos);
  }
}

TEST_F(ClassifyTool, EveryCommandHasHelp) {
  for (const char* command : {"classify", "simulate", "convert", "geometry", "dump"}) {
    const ToolResult r = RunTool({command, "--help"});
    EXPECT_EQ(r.fStatus, 0) << command;
    EXPECT_NE(r.fOut.find("Usage:"), std::string::npos) << command;
    EXPECT_NE(r.fOut.find(command), std::string::npos) << command;
  }
  const ToolResult top = RunTool({"--help"});
  EXPECT_EQ(top.fStatus, 0);
  EXPECT_NE(top.fOut.find("classify"), std::string::npos);
}

TEST_F(ClassifyTool, OutputThatCannotBeOpenedFailsBeforeAnyEvent) {
  // A directory at the output path exists and yet cannot be opened for writing, unlike the path
  // whose parent is missing.
  mkdir(Path("a-directory").c_str(), 0755);
  const std::vector<std::vector<std::string>> cases = {
      {"--log", Path("no-dir/t3.log")},
      {"--log", Path("a-directory")},
      {"--csv", Path("no-dir/events.csv")},
      {"--pixels-csv", Path("a-directory")},
      {"--csv", Sample()},  // an input would be overwritten
      {"--csv", Path("same.csv"), "--pixels-csv", Path("same.csv")},
  };
  // One of the cases names the input itself as the output. Its content is kept here to show
  // afterwards that the refusal came before the file was truncated.
  const std::string before = ReadFile(Sample());
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> args{"classify", Sample()};
    args.insert(args.end(), options.begin(), options.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_EQ(r.fOut, "");  // not even the classifier's first line
    // The message must name the path that was refused, so the user can tell which of several
    // outputs is at fault.
    EXPECT_NE(r.fErr.find(options[1]), std::string::npos) << r.fErr;
  }
  EXPECT_EQ(ReadFile(Sample()), before);
  struct stat st {};
  // The tool must not create the missing parent directory on its way to the failure.
  EXPECT_NE(stat(Path("no-dir").c_str(), &st), 0);
}

TEST_F(ClassifyTool, LogFileGetsTheReportsAtItsLevelAndTheStatistics) {
  const std::string log = Path("t3.log");
  // Text from an earlier run must be gone afterwards, which shows that the log is replaced and not
  // appended to.
  WriteFile(log, "old content\n");
  const ToolResult r = RunTool({"classify", "--quiet", Sample(), "--log", log, "--log-level", "2"});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.find("old content"), std::string::npos);
  EXPECT_EQ(Reports(text).size(), EventLines(Sample()).size());
  EXPECT_EQ(StatisticsTotal(text), static_cast<int>(EventLines(Sample()).size()));
  // Quiet silences standard output alone, while the log keeps its own level and gets one report
  // for each event.
  EXPECT_TRUE(Reports(r.fOut).empty());

  // At the default level 1 the log file holds only the lines of shower-like events.
  const ToolResult levelOne = RunTool({"classify", "--quiet", Sample(), "--log", log});
  EXPECT_EQ(levelOne.fStatus, 0);
  // The same log path is used again, so an empty list also shows that the reports of the level 2
  // run were replaced.
  EXPECT_TRUE(Reports(ReadFile(log)).empty());
  EXPECT_NE(ReadFile(log).find("T3 Statistics"), std::string::npos);
}

TEST_F(ClassifyTool, OptionsMapOntoTheLibrarysSettings) {
  struct Case {
    std::vector<std::string> fOptions;
    std::string fPresent;  // a regular expression standard output must match
    std::string fAbsent;   // one it must not match ("" for none)
  };
  // The patterns search the whole output, so a leading line break ties a match to the start of a
  // line. For the prefix options the second pattern finds reports that lack the prefix. The
  // settings list has six axes by default, and for eye 5 it starts at (5 - 1) * 6 + 1 = 25 and
  // must end at 27.
  const std::vector<Case> cases = {
      {{"--quiet"}, R"(T3 Statistics)", "T3 results"},
      {{"--print-level", "1"}, R"(T3 Statistics)", "T3 results"},
      {{"--print-level", "3"}, R"(\nDoClassification: <time>= [0-9.]+ ms\n)", ""},
      {{"--severity"}, R"(\nINF:EyeEventClassifier - T3 results: event)", "\nEyeEventClassifier - T3"},
      {{"--gps-time"}, R"(\n {0,9}[0-9]{1,10}: EyeEventClassifier - T3 results)", "\nEyeEventClassifier - T3"},
      {{"--show-settings"},
       R"(=== Current settings of class EyeEventClassifier ===\n(\tAxis\[[1-6]\]= .*\n){6}=+\n)",
       ""},
      {{"--show-settings", "--eye", "5"},
       R"(\tAxis\[25\]= .*\n\tAxis\[26\]= .*\n\tAxis\[27\]= .*\n=+\n)",
       "Axis\\[28\\]"},
      {{"--show-pixels"}, R"(\nMirror +[1-6] , Column +[0-9]+ , Row +[0-9]+ , T1 )", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fOptions[0]);
    std::vector<std::string> args{"classify", Sample()};
    args.insert(args.end(), c.fOptions.begin(), c.fOptions.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    EXPECT_TRUE(std::regex_search(r.fOut, std::regex(c.fPresent))) << r.fOut.substr(0, 2000);
    // An empty expression matches any output, so cases without a forbidden text have to skip this
    // check.
    if (!c.fAbsent.empty()) {
      EXPECT_FALSE(std::regex_search(r.fOut, std::regex(c.fAbsent)));
    }
  }
  // The settings come before the first event.
  const ToolResult settings = RunTool({"classify", Sample(), "--show-settings"});
  // A missing settings block fails here too, because npos is not less than any position.
  EXPECT_LT(settings.fOut.find("=== Current settings"), settings.fOut.find("T3 results"));
}

TEST_F(ClassifyTool, FailedWritesAreErrorsNeverSilentLosses) {
  struct Case {
    std::vector<std::string> fArgs;
    bool fStdoutClosed;
    bool fFd3Closed;
    std::string fMessage;
  };
  const std::vector<Case> cases = {
      // Few rows: the loss shows only when the table is closed.
      {{"classify", Sample(), "--csv", "/dev/full"}, false, false, "cannot write /dev/full: No space left on device"},
      // The built-in sample's pixel rows fill the buffer: the loss shows during the run.
      {{"classify", "--quiet", "--pixels-csv", "/dev/full"}, false, false, "No space left on device"},
      {{"classify", "--quiet", "--pixels-csv", "/dev/fd/3"}, false, true, "cannot write /dev/fd/3: Broken pipe"},
      {{"classify", Sample()}, true, false, "cannot write standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fArgs.back());
    ToolRun run;
    run.fArgs = c.fArgs;
    run.fStdoutClosedPipe = c.fStdoutClosed;
    run.fFd3ClosedPipe = c.fFd3Closed;
    const ToolResult r = RunTool(run);
    // Writing to a pipe that nobody reads raises SIGPIPE, which by default kills the process
    // without a word. Status 2 with a message shows that the tool handles the failed write itself.
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find(c.fMessage), std::string::npos) << r.fErr;
    // When only a table is lost, standard output still works and the statistics must appear there.
    // In the last case it is standard output that fails, so there is nothing to look for.
    if (!c.fStdoutClosed) {
      EXPECT_NE(r.fOut.find("T3 Statistics"), std::string::npos);
    }
  }
}

TEST_F(ClassifyTool, InterruptStopsAfterTheCurrentEventAndStillReports) {
  const std::vector<std::string> lines = EventLines(Sample());
  ASSERT_GE(lines.size(), 6u);
  ToolRun run;
  run.fArgs = {"classify", "-", "-j", "1", "--csv", Path("events.csv"), "--pixels-csv", Path("pixels.csv")};
  // The pipe stays open after the first two lines, so the tool waits for more input instead of
  // finding the end of the file.
  run.fStdinPipe = true;
  RunningTool tool(run);
  ASSERT_TRUE(tool.Feed(lines[0] + "\n" + lines[1] + "\n"));
  // Both reports have to be out before the signal is sent, or the interrupt could arrive with
  // fewer events classified and the count below would not hold.
  ASSERT_TRUE(tool.WaitForOutput("T3 results", 2, 30.0));
  tool.Signal(SIGINT);
  tool.Feed(lines[2] + "\n" + lines[3] + "\n" + lines[4] + "\n");  // the tool may stop reading before the end
  const ToolResult r = tool.Wait();
  // The interrupt lands after the second event or during the wait for the third; never later.
  const std::size_t n = ReadCsv(Path("events.csv")).fRows.size();
  EXPECT_TRUE(n == 2 || n == 3) << n;
  // The status follows the shell's rule of 128 plus the signal number, which gives 130 for SIGINT.
  EXPECT_EQ(r.fStatus, 128 + SIGINT) << r.fErr;  // a partial run is not a whole one
  EXPECT_NE(r.fErr.find("interrupted (SIGINT) after " + std::to_string(n) + " events"), std::string::npos) << r.fErr;
  EXPECT_NE(r.fOut.find("-: " + std::to_string(n) + " events read, 0 skipped"), std::string::npos) << r.fOut;
  // The event table, the message, the summary and the statistics must agree on the same n, so no
  // output may lose the event that was being handled.
  EXPECT_EQ(StatisticsTotal(r.fOut), static_cast<int>(n));
  // The pixel table must have its header on disk even though the run was cut short.
  EXPECT_EQ(ReadCsv(Path("pixels.csv")).fHeader, kPixelHeader);
}

}  // namespace
}  // namespace eyet3::test
