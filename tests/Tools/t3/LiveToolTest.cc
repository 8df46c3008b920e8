/// @file LiveToolTest.cc
/// @brief A run watched as it goes: `--metrics` scraped and checked by promtool and against the table, scraped by a
/// Prometheus server, the status line on a terminal, and `--live-report` rewritten whole.

#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DamagedFiles.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using LiveTool = ToolTest;
using Clock = std::chrono::steady_clock;

/// The port of the metrics the tool announced on standard error; 0 when it did not within 30 s.
int MetricsPort(const RunningTool& tool) {
  const std::regex announced("--metrics: http://[^ ]*:([0-9]+)/metrics");
  for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    std::smatch match;
    const std::string err = tool.ErrorSoFar();
    if (std::regex_search(err, match, announced)) return std::stoi(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

/// The value of the sample `name{labels}` (or `name` alone) in exposition text; -1 when it is absent.
double Sample(const std::string& text, const std::string& series) {
  for (const std::string& line : Lines(text))
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  return -1;
}

/// The metrics once `read` events have been read and none is being classified; empty after 30 s.
std::string ScrapeWhenRead(httplib::Client& client, double read) {
  for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    const httplib::Result r = client.Get("/metrics");
    double classified = 0;
    if (r && r->status == 200)
      for (const std::string& line : Lines(r->body))
        if (line.rfind("t3_events_classified_total{", 0) == 0) classified += std::stod(line.substr(line.rfind(' ')));
    if (r && Sample(r->body, "t3_events_read_total") >= read && classified >= read) return r->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

/// Whether promtool finds the text good, with what it said.
bool PromtoolAccepts(const std::string& dir, const std::string& text, std::string& said) {
  const std::string in = dir + "/scrape.txt", out = dir + "/promtool.txt";
  WriteFile(in, text);
  const int status = std::system(("promtool check metrics < '" + in + "' > '" + out + "' 2>&1").c_str());
  said = ReadFile(out);
  return status == 0;
}

bool OnPath(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

/// Appends `bytes` to `path` in `pieces` pieces, `pause` between them.
void Grow(const std::string& path, const std::string& bytes, std::size_t pieces, std::chrono::milliseconds pause) {
  FILE* out = std::fopen(path.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t from = bytes.size() * i / pieces, to = bytes.size() * (i + 1) / pieces;
    ASSERT_EQ(std::fwrite(bytes.data() + from, 1, to - from, out), to - from);
    std::fflush(out);
    std::this_thread::sleep_for(pause);
  }
  std::fclose(out);
}

TEST_F(LiveTool, MetricsAreGoodExpositionTextAndTheirCountersAreThoseOfTheTable) {
  ASSERT_TRUE(OnPath("promtool")) << "promtool is installed by scripts/install-deps.sh (package prometheus)";
  const std::string damaged = MakeDamagedStream(Dir());
  const std::string bytes = ReadFile(damaged);
  // A file followed as it grows, and standard input read without a follow: the counters are the same either way.
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "followed file" : "standard input");
    const std::string table = Path(follow ? "followed.csv" : "piped.csv");
    ToolRun run;
    if (follow) {
      WriteFile(Path("run.evs"), "");
      run.fArgs = {"classify", "--follow", Path("run.evs")};
    } else {
      run.fArgs = {"classify", "-"};
      run.fStdinPipe = true;
    }
    for (const char* arg : {"--quiet", "--metrics", "127.0.0.1:0", "--csv"}) run.fArgs.emplace_back(arg);
    run.fArgs.push_back(table);
    RunningTool tool(run);
    const int port = MetricsPort(tool);
    ASSERT_GT(port, 0) << tool.ErrorSoFar();
    if (follow)
      Grow(Path("run.evs"), bytes, 7, std::chrono::milliseconds(40));
    else
      ASSERT_TRUE(tool.Feed(bytes));
    const std::size_t rows = Lines(ReadFile(SampleFile())).size() - 1;  // all but the damaged event
    httplib::Client client("127.0.0.1", port);
    const std::string text = ScrapeWhenRead(client, static_cast<double>(rows));
    ASSERT_FALSE(text.empty()) << "no metrics of every event on port " << port;
    EXPECT_EQ(client.Get("/metrics")->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    std::string said;
    EXPECT_TRUE(PromtoolAccepts(Dir(), text, said)) << said << "\n" << text;
    // Only GET of /metrics is answered.
    EXPECT_EQ(client.Post("/metrics", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Get("/")->status, 404);
    EXPECT_EQ(client.Get("/metrics/../admin")->status, 404);

    // Every class of the table, counted as often as it has rows; nothing else.
    if (follow) tool.Signal(SIGINT);  // the table is whole once the run has ended
    tool.CloseInput();
    const ToolResult result = tool.Wait();
    EXPECT_EQ(result.fStatus, follow ? 128 + SIGINT : 1) << result.fErr;
    std::map<std::string, int> byCode;
    const std::vector<std::string> lines = Lines(ReadFile(table));
    ASSERT_EQ(lines.size(), rows + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) ++byCode[CsvFields(lines[i])[4]];
    double counted = 0;
    for (const auto& [code, n] : byCode) {
      const std::regex series("t3_events_classified_total\\{class=\"[a-z0-9_]+\",code=\"" + code + "\"\\} ([0-9]+)");
      std::smatch match;
      ASSERT_TRUE(std::regex_search(text, match, series)) << code;
      EXPECT_EQ(std::stoi(match[1]), n) << code;
    }
    for (const std::string& line : Lines(text))
      if (line.rfind("t3_events_classified_total{", 0) == 0) counted += std::stod(line.substr(line.rfind(' ')));
    EXPECT_EQ(counted, static_cast<double>(rows));
    EXPECT_EQ(Sample(text, "t3_events_read_total"), static_cast<double>(rows));
    EXPECT_EQ(Sample(text, "t3_events_damaged_total"), 1);
    EXPECT_EQ(Sample(text, "t3_events_skipped_total"), 1);
    EXPECT_GT(Sample(text, "t3_last_event_gps_seconds"), 1e9);
    if (follow) {
      EXPECT_EQ(Sample(text, "t3_input_lag_bytes"), 0) << "the whole file is read";
    }
    EXPECT_NE(text.find("t3_mirror_events_classified_total{"), std::string::npos);
    EXPECT_NE(text.find(",clock=\"gps\",window=\"10m\"} "), std::string::npos);
  }
  // Watched or not, a run's table is that of a run over the finished file (the file column names the input).
  ASSERT_EQ(RunTool({"classify", "--quiet", "-j", "1", Path("run.evs"), "--csv", Path("whole.csv")}).fStatus, 1);
  const std::string whole = ReadFile(Path("whole.csv"));
  EXPECT_EQ(ReadFile(Path("followed.csv")), whole);
  std::string piped;
  for (const std::string& line : Lines(ReadFile(Path("piped.csv"))))
    piped += (line.rfind("-,", 0) == 0 ? Path("run.evs") + line.substr(1) : line) + "\n";
  EXPECT_EQ(piped, whole);
}

TEST_F(LiveTool, AMetricsAddressThatCannotBeListenedOnIsRefusedBeforeAnyEvent) {
  for (const char* address : {"127.0.0.1:99999", "[::1", "192.0.2.1:9100"}) {
    SCOPED_TRACE(address);
    const ToolResult r = RunTool({"classify", "--metrics", address, "--csv", Path("events.csv"), SampleFile()});
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find("t3: --metrics: "), std::string::npos) << r.fErr;
    EXPECT_FALSE(std::filesystem::exists(Path("events.csv")));
  }
}

/// A free port on the loopback address (free when asked; the server takes it a moment later).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

/// Asks the server at `port` for `query` until it answers with a positive value of one series; that value, -1 after
/// `seconds`.
double QueryUntilPositive(int port, const std::string& query, int seconds) {
  httplib::Client client("127.0.0.1", port);
  const std::regex value("\"value\":\\[[0-9.]+,\"([0-9.eE+-]+)\"\\]");
  for (const auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
    const httplib::Result r = client.Get("/api/v1/query", httplib::Params{{"query", query}}, httplib::Headers{});
    std::smatch match;
    if (r && r->status == 200 && std::regex_search(r->body, match, value) && std::stod(match[1]) > 0)
      return std::stod(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return -1;
}

TEST_F(LiveTool, APrometheusServerScrapesTheFollowAndAnswersARateOfItsCounters) {
  if (!OnPath("prometheus")) GTEST_SKIP() << "no prometheus server on this machine (package prometheus)";
  const std::string simulated = Path("source.evs");
  ASSERT_EQ(
      RunTool({"simulate", "-n", "60", "--seed", "4", "--mix", "shower=1,muon=2,noise=2,empty=1", "-o", simulated})
          .fStatus,
      0);
  const std::string bytes = ReadFile(simulated);
  WriteFile(Path("run.evs"), "");
  ToolRun run;
  run.fArgs = {"classify", "--quiet", "--follow", Path("run.evs"), "--metrics", "127.0.0.1:0"};
  RunningTool tool(run);
  const int metrics = MetricsPort(tool);
  ASSERT_GT(metrics, 0) << tool.ErrorSoFar();

  const int web = FreePort();
  ASSERT_GT(web, 0);
  WriteFile(Path("prometheus.yml"),
            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
            "scrape_configs:\n  - job_name: t3\n    static_configs:\n"
            "      - targets: ['127.0.0.1:" +
                std::to_string(metrics) + "']\n");
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    const int log = ::open(Path("prometheus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    const std::string config = "--config.file=" + Path("prometheus.yml");
    const std::string data = "--storage.tsdb.path=" + Path("data");
    const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(web);
    execlp("prometheus", "prometheus", config.c_str(), data.c_str(), listen.c_str(), nullptr);
    _exit(127);
  }
  // Once the follow is scraped, events come for a few scrapes: a counter's rate needs two of them.
  const double up = QueryUntilPositive(web, "up{job=\"t3\"}", 60);
  Grow(Path("run.evs"), bytes, 30, std::chrono::milliseconds(200));
  const double rate = QueryUntilPositive(web, "sum(rate(t3_events_classified_total[1m]))", 30);
  const double total = QueryUntilPositive(web, "sum(t3_events_classified_total)", 30);
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
  tool.Signal(SIGTERM);
  tool.Wait();
  EXPECT_EQ(up, 1) << ReadFile(Path("prometheus.log"));
  EXPECT_GT(rate, 0);
  EXPECT_GT(total, 0);
  EXPECT_LE(total, 60);
}

/// Runs the tool on a pseudo-terminal (its standard output and error) until it ends; what the terminal showed.
std::string OnTerminal(const std::vector<std::string>& args, int& status) {
  std::vector<std::string> all{ToolPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the tool ended: the terminal is closed
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  waitpid(pid, &status, 0);
  return shown;
}

TEST_F(LiveTool, AStatusLineIsShownOnATerminalAboutOnceASecondAndNowhereElse) {
  const std::vector<std::string> args = {"classify", "--quiet", "--follow", "--follow-idle", "3.5", SampleFile()};
  int status = -1;
  const std::string shown = OnTerminal(args, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  // Redrawn in place while the follow waits, with the rates of the last minute and the classes'.
  const std::regex line("\r\033\\[K([0-9]+) events?, [0-9.]+/s last min, [0-9.]+/s 10 min \\(GPS [0-9.]+/s\\) \\| ");
  const std::size_t events = Lines(ReadFile(SampleFile())).size();
  std::vector<std::size_t> counts;
  for (auto it = std::sregex_iterator(shown.begin(), shown.end(), line); it != std::sregex_iterator(); ++it)
    counts.push_back(std::stoul((*it)[1]));
  ASSERT_GE(counts.size(), 2u) << shown;
  EXPECT_EQ(counts.back(), events);
  EXPECT_EQ(std::count(counts.begin(), counts.end(), events), static_cast<long>(counts.size()) - (counts[0] < events));
  const std::size_t redraws = counts.size();
  EXPECT_LE(redraws, 6u) << shown;
  const ToolResult notTerminal = RunTool(args);
  EXPECT_EQ(notTerminal.fErr.find("\033[K"), std::string::npos) << notTerminal.fErr;
}

TEST_F(LiveTool, TheLivePageIsRewrittenWholeWithTheRatesAndAReloadTagUntilTheRunEnds) {
  const std::string bytes = ReadFile(SampleFile());
  WriteFile(Path("run.jsonl"), "");
  const std::string page = Path("live.html");
  ToolRun run;
  run.fArgs = {"classify", "--quiet", "--follow", "--follow-idle", "4", Path("run.jsonl"), "--live-report", page};
  RunningTool tool(run);
  std::thread writer([&] { Grow(Path("run.jsonl"), bytes, 4, std::chrono::milliseconds(1500)); });
  std::set<std::string> versions;
  for (const auto end = Clock::now() + std::chrono::seconds(6); Clock::now() < end;) {
    const std::string seen = ReadFile(page);
    if (!seen.empty()) {
      versions.insert(seen);
      // Never torn: each look finds a whole page.
      EXPECT_EQ(seen.rfind("<!DOCTYPE html>", 0), 0u);
      EXPECT_EQ(seen.substr(seen.size() - 8), "</html>\n");
      EXPECT_NE(seen.find("<meta http-equiv=\"refresh\" content=\"3\">"), std::string::npos);
      EXPECT_NE(seen.find("<h2 id=\"rates\">Rates</h2>"), std::string::npos);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  writer.join();
  const ToolResult result = tool.Wait();
  EXPECT_EQ(result.fStatus, 0) << result.fErr;
  EXPECT_GE(versions.size(), 2u);
  const std::string last = ReadFile(page);
  EXPECT_EQ(last.find("http-equiv=\"refresh\""), std::string::npos);
  EXPECT_NE(last.find("The run has ended"), std::string::npos);
  const std::string events = std::to_string(Lines(bytes).size()) + " events";
  EXPECT_NE(last.find("<p>" + events + " classified.</p>"), std::string::npos);
  EXPECT_NE(last.find(events + " in "), std::string::npos);
  EXPECT_NE(last.find("<svg"), std::string::npos);
  // No temporary page is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(Dir()))
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace eyet3::test
