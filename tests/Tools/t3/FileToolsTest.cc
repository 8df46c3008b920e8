// `t3 simulate`, `t3 convert` and `t3 dump` run as programs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "support/EventBuilder.h"
#include "EventIO/EventWriter.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using FileTools = ToolTest;

// Inputs kept with the test data are read in place, while files the tests write go to Path().
std::string Fixture(const std::string& name) { return DataDir() + "/t3/" + name; }

TEST_F(FileTools, SimulateIsReproducibleAndConvertIsLossless) {
  const std::vector<std::string> run = {"simulate", "-n", "6", "--seed", "11", "--mix", "shower=2,muon,noise"};
  // Every call repeats the same command and varies only the output options, so differences between
  // the files can come only from those. Standard error must be empty too, so even a warning with
  // status 0 fails.
  auto simulate = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    EXPECT_EQ(r.fErr, "");
  };
  simulate({"-o", Path("a.jsonl")});
  simulate({"-o", Path("b.jsonl")});
  simulate({"-o", Path("a.evs")});
  simulate({"--format", "json", "-o", Path("named.dat")});
  const std::string json = ReadFile(Path("a.jsonl"));
  const std::string binary = ReadFile(Path("a.evs"));
  // Two empty files would compare equal, so the comparisons below mean something only once both
  // forms are known to have content.
  ASSERT_FALSE(json.empty());
  ASSERT_FALSE(binary.empty());
  EXPECT_EQ(ReadFile(Path("b.jsonl")), json);    // the same seed gives the same events
  EXPECT_EQ(json[0], '{');                       // .jsonl: JSON Lines
  EXPECT_NE(binary[0], '{');                     // another name: the event stream
  EXPECT_EQ(ReadFile(Path("named.dat")), json);  // --format for a name that says nothing
  EXPECT_EQ(Lines(json).size(), 6u);

  // Without --to each form becomes the other; both conversions give the simulator's own bytes.
  ASSERT_EQ(RunTool({"convert", Path("a.jsonl"), Path("c.evs")}).fStatus, 0);
  // The stream made from JSON equals the one the simulator wrote directly, so the JSON form
  // carries everything the stream holds.
  EXPECT_EQ(ReadFile(Path("c.evs")), binary);
  ASSERT_EQ(RunTool({"convert", Path("c.evs"), Path("c.jsonl")}).fStatus, 0);
  EXPECT_EQ(ReadFile(Path("c.jsonl")), json);
  // Needs --to, since by default a stream would be turned into JSON Lines.
  ASSERT_EQ(RunTool({"convert", Path("c.evs"), Path("d.evs"), "--to", "binary"}).fStatus, 0);
  EXPECT_EQ(ReadFile(Path("d.evs")), binary);

  // The mix decides the kinds.
  ASSERT_EQ(RunTool({"simulate", "-n", "4", "--mix", "muon=1", "-o", Path("muons.jsonl")}).fStatus, 0);
  // Four tags for four events leave no room for another kind.
  EXPECT_EQ(Count(ReadFile(Path("muons.jsonl")), "\"kind\":\"muon\""), 4u);
}

// A compressed file (by its name's .zst/.gz) is the plain file's bytes compressed, and classifies to the
// same tables; convert compresses likewise; --compress may not contradict the name.
TEST_F(FileTools, CompressedFilesClassifyAsThePlainOnes) {
  const std::vector<std::string> run = {"simulate", "-n", "8", "--seed", "5", "--mix", "shower,muon,noise"};
  for (const char* name : {"x.evs", "x.evs.zst", "x.jsonl.gz"}) {
    std::vector<std::string> args = run;
    // The name alone settles both form and compression: x.jsonl.gz is JSON Lines inside gzip.
    args.insert(args.end(), {"-o", Path(name)});
    const ToolResult r = RunTool(args);
    ASSERT_EQ(r.fStatus, 0) << r.fErr;
  }
  const std::string zst = ReadFile(Path("x.evs.zst"));
  // These are the leading bytes that mark a zstd frame, and the next check looks for gzip's two.
  // Neither literal contains a zero byte, so each is compared in full.
  EXPECT_EQ(zst.substr(0, 4), "\x28\xb5\x2f\xfd");
  EXPECT_EQ(ReadFile(Path("x.jsonl.gz")).substr(0, 2), "\x1f\x8b");

  // The tables without the file's name and the timings.
  auto tables = [&](const std::string& name) {
    // The table is named after its input, so the three runs don't overwrite each other's.
    const ToolResult r = RunTool({"classify", Path(name), "--csv", Path(name + ".csv")});
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    std::string text;
    for (const std::string& line : Lines(r.fOut))
      if (line.find("msec]") == std::string::npos && line.find(name) == std::string::npos) text += line + "\n";
    // Cuts the file column, the one field that must differ between the runs: "file,index,event"
    // becomes ",index,event". A line without a comma would make substr throw.
    for (const std::string& line : Lines(ReadFile(Path(name + ".csv")))) text += line.substr(line.find(',')) + "\n";
    return text;
  };
  const std::string plain = tables("x.evs");
  // Guards the two comparisons below against passing on tables that hold no showers.
  EXPECT_NE(plain.find("Shower"), std::string::npos) << plain;
  EXPECT_EQ(tables("x.evs.zst"), plain);
  EXPECT_EQ(tables("x.jsonl.gz"), plain);

  // Here the option compresses a file whose name doesn't say so. Reading y.evs afterwards
  // therefore works only if compression is recognised from the content.
  ASSERT_EQ(RunTool({"convert", Path("x.jsonl.gz"), Path("y.evs"), "--compress", "gzip"}).fStatus, 0);
  ASSERT_EQ(RunTool({"convert", Path("y.evs"), Path("y.jsonl")}).fStatus, 0);
  ASSERT_EQ(RunTool({"convert", Path("x.evs.zst"), Path("z.jsonl")}).fStatus, 0);
  // Two routes, one through gzip and one through zstd, must end in the same JSON bytes.
  EXPECT_EQ(ReadFile(Path("y.jsonl")), ReadFile(Path("z.jsonl")));
  const ToolResult dump = RunTool({"dump", Path("y.evs")});
  EXPECT_EQ(dump.fStatus, 0) << dump.fErr;
  EXPECT_EQ(Lines(dump.fOut)[0], Path("y.evs") + ": gzip-compressed event stream");

  const ToolResult contradiction = RunTool({"simulate", "-n", "1", "--compress", "zstd", "-o", Path("w.gz")});
  EXPECT_EQ(contradiction.fStatus, 2);
  EXPECT_NE(contradiction.fErr.find("--compress zstd"), std::string::npos) << contradiction.fErr;
}

TEST_F(FileTools, ConvertSkipsDamagedEventsAndRefusesToOverwriteItsInput) {
  const std::string damagedJson = MakeDamagedJson(Dir());
  const ToolResult damaged = RunTool({"convert", damagedJson, Path("out.evs")});
  EXPECT_EQ(damaged.fStatus, 1);
  EXPECT_NE(damaged.fErr.find("line 4 (index 3, byte "), std::string::npos) << damaged.fErr;
  const ToolResult back = RunTool({"convert", Path("out.evs"), Path("out.jsonl")});
  EXPECT_EQ(back.fStatus, 0);
  // The damaged line still counts as a line of the input: 5 events survive of 6, and 5 + 1 = 6.
  EXPECT_EQ(Lines(ReadFile(Path("out.jsonl"))).size() + 1, Lines(ReadFile(damagedJson)).size());

  // Kept for comparison because opening the output for writing first would already have emptied
  // the input.
  const std::string before = ReadFile(Path("out.evs"));
  const ToolResult same = RunTool({"convert", Path("out.evs"), Path("out.evs"), "--to", "binary"});
  EXPECT_EQ(same.fStatus, 2);
  EXPECT_EQ(ReadFile(Path("out.evs")), before);

  const ToolResult missing = RunTool({"convert", Path("none.jsonl"), Path("x.evs")});
  EXPECT_EQ(missing.fStatus, 2);
  EXPECT_NE(missing.fErr.find("none.jsonl"), std::string::npos);

  // On Linux /dev/full opens normally and fails each write as if the disk were full, so this
  // reaches the errors of writing rather than of opening.
  const ToolResult full = RunTool({"convert", SampleFile(), "/dev/full"});
  EXPECT_EQ(full.fStatus, 2);
  EXPECT_FALSE(full.fErr.empty());
}

TEST_F(FileTools, DumpDescribesEachEvent) {
  const ToolResult r = RunTool({"dump", Fixture("missing-inputs.jsonl")});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  const std::string& out = r.fOut;
  EXPECT_NE(out.find("JSON Lines"), std::string::npos);
  EXPECT_NE(out.find("index 0 (line 1) at byte 0: event number 42, run 7, eye 2"), std::string::npos) << out;
  EXPECT_NE(out.find("  mirror 3: time stamp 1356000000 s 512345678 ns; pointing azimuth 75 elevation 16 hash 0 (own)"),
            std::string::npos);
  // Rows count from 1 starting at the lowest bit: 0x800 is bit 11, which is row 12.
  EXPECT_NE(out.find("col  5 bin 40: 0x00000800 rows 12\n"), std::string::npos);
  EXPECT_NE(out.find("pattern class"), std::string::npos);
  EXPECT_NE(out.find("  pixel list: "), std::string::npos);
  EXPECT_NE(out.find("    mirror 3 col  5 row 12: resolution 0, 1000 bins of 100 ns"), std::string::npos);
  EXPECT_NE(out.find("  no pixel list\n"), std::string::npos);
  EXPECT_NE(out.find("  no trigger data\n"), std::string::npos);
  // The leading newline ties the match to the start of a line. The first event is counted as well,
  // because the file's heading line comes before it.
  EXPECT_EQ(Count(out, "\nindex "), 3u);

  const ToolResult one = RunTool({"dump", Fixture("missing-inputs.jsonl"), "--index", "1"});
  EXPECT_EQ(one.fStatus, 0);
  EXPECT_EQ(Count(one.fOut, "\nindex "), 1u);
  EXPECT_NE(one.fOut.find("\nindex 1 "), std::string::npos);
  // --event is an event number, as in `t3 display`.
  const ToolResult byNumber = RunTool({"dump", Fixture("missing-inputs.jsonl"), "--event", "44"});
  EXPECT_EQ(byNumber.fStatus, 0);
  EXPECT_EQ(Count(byNumber.fOut, "\nindex "), 1u);
  EXPECT_NE(byNumber.fOut.find("\nindex 2 (line 3) at byte 4442: event number 44,"), std::string::npos);

  EXPECT_EQ(RunTool({"dump", Fixture("missing-inputs.jsonl"), "--index", "9"}).fStatus, 2);
  const ToolResult damaged = RunTool({"dump", MakeDamagedStream(Dir())});
  EXPECT_EQ(damaged.fStatus, 1);
  // The damaged event keeps its position, so the one after it is still index 4 and doesn't move up
  // to 3.
  EXPECT_NE(damaged.fOut.find("\nindex 4 "), std::string::npos);  // the events after the damaged one are shown
}

TEST_F(FileTools, DumpTracesPrintsEverySample) {
  // A hand-made event with two traces: bin i holds i, the last two 4095 and 321 with the trigger bit (which
  // is not part of the value); and a flat 2000-bin trace of 50 ns.
  std::vector<uint16_t> ramp(1000);
  for (unsigned i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i);
  // Sets the trigger bit above the value 321. The dump must print 321 and count one trigger bit;
  // taken as part of the value, the bit would make this bin the maximum instead of bin 999.
  ramp[998] = 0x8000 | 321;
  ramp[999] = 4095;
  EventBuilder b(5, 1);
  // The last argument of the second trace comes out as resolution 1. Both traces span the same
  // time: 1000 bins of 100 ns and 2000 of 50 ns are each 100 microseconds.
  b.PixelWithTrace(2, 4, 9, ramp).PixelWithTrace(2, 4, 10, std::vector<uint16_t>(2000, 7), 1);
  std::string error;
  std::unique_ptr<EventWriter> writer = EventWriter::Create(Path("hand.jsonl"), EventFormat::kJsonLines, error);
  ASSERT_TRUE(writer) << error;
  // Close has to succeed before the tool runs, as the writer is still alive while the file is
  // being read.
  ASSERT_TRUE(writer->Write(b.Event()) && writer->Close()) << writer->Error();

  const ToolResult r = RunTool({"dump", Path("hand.jsonl"), "--traces"});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  // The mean follows from the samples: 0 to 997 sum to 497503, and 321 and 4095 bring that to
  // 501919, which over 1000 bins is 501.9.
  const std::string ramp0 =
      "    mirror 2 col  4 row  9: resolution 0, 1000 bins of 100 ns, min 0, max 4095 at bin 999, mean 501.9, "
      "1 with the trigger bit\n"
      "          0:    0    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15   16   17   18   "
      "19\n"
      "         20:   20   21   22   23   24   25   26   27   28   29   30   31   32   33   34   35   36   37   38   "
      "39\n";
  // Runs from the last line of the first trace into the second one's heading, so it also proves
  // that nothing is printed between them.
  const std::string rampEnd =
      "        980:  980  981  982  983  984  985  986  987  988  989  990  991  992  993  994  995  996  997  321 "
      "4095\n"
      "    mirror 2 col  4 row 10: resolution 1, 2000 bins of 50 ns, min 7, max 7 at bin 0, mean 7.0, "
      "0 with the trigger bit\n"
      "          0:    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    "
      "7\n";
  const std::string flatEnd =
      "       1980:    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    7    "
      "7\n";
  EXPECT_NE(r.fOut.find(ramp0), std::string::npos) << r.fOut.substr(0, 2000);
  EXPECT_NE(r.fOut.find(rampEnd), std::string::npos);
  EXPECT_NE(r.fOut.find(flatEnd), std::string::npos);
  EXPECT_EQ(r.fOut.size() - r.fOut.find(flatEnd), flatEnd.size());  // the last line of the dump
  // 20 samples to a line: 50 lines and 100 lines.
  std::size_t sampleLines = 0;
  // A sample line has its bin number right-aligned in 11 columns, which puts the colon at position
  // 11 for "0" and "1980" alike. Trace headings start with only four spaces and are not counted.
  for (const std::string& line : Lines(r.fOut))
    if (line.size() > 12 && line.compare(0, 6, "      ") == 0 && line[11] == ':') ++sampleLines;
  EXPECT_EQ(sampleLines, 150u);

  // Without the option the summary lines alone.
  const ToolResult plain = RunTool({"dump", Path("hand.jsonl")});
  EXPECT_EQ(plain.fStatus, 0);
  // This label opens the samples of a trace, so its absence shows that none were printed.
  EXPECT_EQ(plain.fOut.find("          0: "), std::string::npos);
  EXPECT_NE(plain.fOut.find("mirror 2 col  4 row 10: resolution 1, 2000 bins"), std::string::npos);
}

}  // namespace
}  // namespace eyet3::test
