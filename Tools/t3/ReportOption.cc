/// @file ReportOption.cc
/// @brief `t3 classify --report FILE`: every classified event into a run report, written as HTML at the end.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Run/Classification.h"
#include "t3/DataOnStandardOutput.h"
#include "t3/DisplayCommand.h"
#include "t3/EfficiencyOption.h"
#include "t3/FileChecks.h"
#include "Run/OutputFile.h"
#include "Run/PictureBytes.h"
#include "Run/detail/Wire.h"
#include "Display/RunReport.h"
#include "t3/ShardReport.h"
#include "t3/ToolRecorder.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// Events of each reported class the parent has taken so far, in memory shared with the workers (forked after it
/// is made): a worker draws no picture of a class whose first events the run has already.
class SharedClassCounts {
 public:
  SharedClassCounts() {
    void* shared = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) fCounts = new (shared) Counts();
  }
  ~SharedClassCounts() {
    if (fCounts) munmap(fCounts, sizeof(Counts));
  }
  SharedClassCounts(const SharedClassCounts&) = delete;
  SharedClassCounts& operator=(const SharedClassCounts&) = delete;

  /// Events of the class taken so far (0 when the memory could not be made: every picture is then drawn).
  uint64_t Taken(int eventClass) const {
    return fCounts ? fCounts->fByRow[Row(eventClass)].load(std::memory_order_relaxed) : 0;
  }
  void Take(int eventClass) {
    if (fCounts) fCounts->fByRow[Row(eventClass)].fetch_add(1, std::memory_order_relaxed);
  }

 private:
  struct Counts {
    std::array<std::atomic<uint64_t>, kT3NReportedClasses> fByRow{};
  };
  static std::size_t Row(int eventClass) { return static_cast<std::size_t>(T3ReportedClassRow(eventClass)); }
  Counts* fCounts = nullptr;
};

/// The numbers of an event's record in a piece's report data, in one struct so that they travel in one piece.
struct RecordNumbers {
  int eventClass;
  bool missingInput;
  int nSelected;
  bool hasPlane;
  float sdpTheta, sdpPhi, totalSignal;
};

class ReportObserver : public ClassifyObserver {
 public:
  explicit ReportObserver(std::string path) : fPath(std::move(path)) {}

  // The displays show the steps that decided each class.
  void OnStart(EyeEventClassifier& classifier) override { ListenToClassifier(classifier); }

  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override {
    // The tool does not time single classifications; the report shows the library's own mean.
    fReport.AddEvent(event, classifier, {file, index}, -1.0);
    return true;
  }

  bool OnFinish(const ClassifyTotals& totals) override {
    // Every input in order: the empty and unopenable ones too, and where the damaged events were.
    for (const ClassifyInput& input : totals.fInputs) {
      std::string line = DescribeInput(input);
      if (input.fName == kSampleName)
        line += " (the built-in sample: simulated, seed " + std::to_string(kSampleSeed) + ", default mix)";
      fReport.AddInput(line);
    }
    if (totals.fInterrupted) fReport.AddInput("the run was interrupted");
    fReport.SetLibraryStatistics(totals.fStatistics ? *totals.fStatistics
                                                    : EyeEventClassifier::GetInstance().GetStatistics());
    std::string page = fReport.Html();
    if (const nlohmann::json* tables = EfficiencyTablesOfRun()) page = WithEfficiencySection(page, *tables);
    std::string error;
    if (fPath == "-" ? WriteToStandardOutput(page, error) : OutputFile::WriteWhole(fPath, page, error)) return true;
    fError = "--report: " + error;
    return false;
  }

  std::string Error() const override { return fError; }

  // A worker keeps each event's report data and the pictures of the first of each class in its piece; the
  // first of the run are among them.
  bool Splits() const override { return true; }
  void BeginPiece() override { fShown = ReportPictureChoice(); }
  // The steps that decided each class go under its pictures: only the events drawn are explained.
  bool ExplainsEvent(int eventClass) const override { return Draws(eventClass); }

  // Each event's record: its index in the piece, its numbers, and its picture's bytes (empty when none was drawn).
  bool Record(const std::string&, uint64_t index, const TEyeEvent& event, const EyeEventClassifier& classifier,
              std::string& bytes) override {
    const ReportNumbers n = ReportNumbers::Of(event, classifier);
    WireWriter out;
    out.Put(index);
    out.Put(RecordNumbers{n.eventClass, n.missingInput, n.nSelected, n.hasPlane, n.sdpTheta, n.sdpPhi, n.totalSignal});
    out.PutString(n.truthKind);
    std::string picture;
    if (Draws(n.eventClass) && fShown.Wants(n.eventClass))
      AppendPictureBytes(display::EventPicture::Make(event, classifier),
                         display::TracePicture::Make(event, classifier, display::RunReportOptions().tracesPerPicture),
                         picture);
    out.PutString(picture);
    bytes += out.Bytes();
    return true;
  }

  bool Take(const std::string& file, uint64_t indexBase, const std::string& bytes) override {
    WireReader in(bytes);
    while (!in.AtEnd()) {
      uint64_t index = 0;
      RecordNumbers numbers{};
      ReportNumbers n;
      std::string picture;
      if (!in.Get(index) || !in.Get(numbers) || !in.GetString(n.truthKind) || !in.GetString(picture)) {
        fError = "--report: a worker's report data are cut short";
        return false;
      }
      n.eventClass = numbers.eventClass, n.missingInput = numbers.missingInput, n.nSelected = numbers.nSelected;
      n.hasPlane = numbers.hasPlane, n.sdpTheta = numbers.sdpTheta, n.sdpPhi = numbers.sdpPhi;
      n.totalSignal = numbers.totalSignal;
      // The report shows the first events of each class: a picture of a later one is not read.
      const bool wanted = fTaken.Taken(n.eventClass) < display::RunReportOptions().picturesPerClass;
      fTaken.Take(n.eventClass);
      display::EventPicture shown;
      display::TracePicture traces;
      const bool drawn = wanted && !picture.empty();
      if (drawn && !ReadPictureBytes(picture, shown, traces)) {
        fError = "--report: a worker's report data: a damaged picture";
        return false;
      }
      AddReportEvent(fReport, n, drawn ? &shown : nullptr, std::move(traces), {file, indexBase + index});
    }
    return true;
  }

 private:
  // In a worker: whether an event of the class is drawn (the piece wants it, and the run has not taken the first
  // events of its class yet).
  bool Draws(int eventClass) const {
    return fTaken.Taken(eventClass) < display::RunReportOptions().picturesPerClass && fShown.Would(eventClass);
  }

  static bool WriteToStandardOutput(const std::string& page, std::string& error) {
    const int fd = DataOutputDescriptor();
    for (std::size_t done = 0; done < page.size();) {
      const ssize_t put = write(fd, page.data() + done, page.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error = std::string("cannot write standard output: ") + std::strerror(errno);
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  std::string fPath;
  display::RunReport fReport;
  ReportPictureChoice fShown;  // in a worker: of the piece being classified
  SharedClassCounts fTaken;    // in the parent: of the pieces taken
  std::string fError;
};

}  // namespace

void AddReportOption(ClassifyCommand& classify) {
  auto path = std::make_shared<std::string>();
  CLI::App& app = classify.App();
  app.add_option("--report", *path, "Write the run's summary with event displays to this HTML file")
      ->type_name("OUT.html");
  classify.AddObserverMaker([path](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    if (path->empty()) return nullptr;
    // ClassifyCommand has checked it against the inputs and the other outputs before any file was made.
    if (*path != "-" && !CanWrite(*path, error)) {
      error = "--report: " + error;
      return nullptr;
    }
    return std::make_unique<ReportObserver>(*path);
  });
  auto keep = std::make_shared<bool>(false);
  app.add_flag("--shard-report", *keep, "Keep the report data of the shard for t3 merge --report")->needs("--shard");
  classify.AddObserverMaker([keep, &app](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    if (!*keep) return nullptr;
    return MakeShardReportData(app.get_option("--shard-dir")->as<std::string>(), error);
  });
}

}  // namespace eyet3::tool
