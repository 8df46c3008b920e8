/*
 * Keeps a shard's report data on disk and later builds one HTML report from the data of several
 * shards. While classifying, an observer writes one text line per event and collects pictures of
 * the first events of each class, either directly in OnEvent or through Record in a worker and
 * Take in the parent. A picture is filed under the ordinal of its event's line, which is how
 * MergedReport finds it again. Merging reads the lines in order, works out each one's input from
 * the shard's pieces, and hands the event to the report.
 */
#include "t3/ShardReport.h"

#include "Run/ClassifyObserver.h"
#include "t3/RunNames.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Display/EventPicture.h"
#include "Run/PictureJson.h"
#include "Display/RunReport.h"
#include "T3/T3Statistics.h"
#include "t3/ToolRecorder.h"

namespace eyet3::tool {

namespace {

class ShardReportData : public ClassifyObserver {
 public:
  // Takes over the open stream: OnFinish closes it, or the destructor when OnFinish has not run.
  ShardReportData(std::string dir, FILE* events) : fDir(std::move(dir)), fEvents(events) {}
  ~ShardReportData() override {
    if (fEvents) std::fclose(fEvents);
  }

  // The displays show the steps that decided each class, as one run's report does.
  void OnStart(EyeEventClassifier& classifier) override { ListenToClassifier(classifier); }

  bool OnEvent(const std::string&, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override {
    const std::string line = ReportEventLine(index, event, classifier);
    std::fwrite(line.data(), 1, line.size(), fEvents);
    // The key is the event's line number in the events file, from 0, so fOrdinal must go up once
    // for every line written, with or without a picture.
    if (fShown.Wants(classifier.GetEventClass()))
      fPictures[std::to_string(fOrdinal)] = ReportPicture(event, classifier);
    ++fOrdinal;
    return true;
  }

  bool OnFinish(const ClassifyTotals&) override {
    // The results of the single fwrite calls are not looked at; the stream's error flag remembers
    // a failure until here. It has to be read before fclose ends the stream.
    const bool written = std::fflush(fEvents) == 0 && !std::ferror(fEvents);
    const bool closed = std::fclose(fEvents) == 0;
    // Keeps the destructor from closing the stream a second time.
    fEvents = nullptr;
    if (!written || !closed) {
      fError = "--shard-report: " + fDir + "/" + kShardReportEventsFile + ": cannot write";
      return false;
    }
    std::string error;
    if (WriteJsonFile(fDir + "/" + kShardReportPicturesFile, fPictures, error, -1)) return true;
    fError = "--shard-report: " + error;
    return false;
  }

  std::string Error() const override { return fError; }

  // A worker keeps each event's line and the pictures of the first events of each class in its piece; the first
  // of the shard are among them.
  bool Splits() const override { return true; }
  // Sets the counts back to zero: a piece cannot tell how many events of a class the earlier
  // pieces hold, so it brings its own first ones and Take drops the surplus.
  void BeginPiece() override { fShown = ReportPictureChoice(); }
  // The steps that decided each class go under its pictures: only the events drawn are explained.
  bool ExplainsEvent(int eventClass) const override { return fShown.Would(eventClass); }

  bool Record(const std::string&, uint64_t index, const TEyeEvent& event, const EyeEventClassifier& classifier,
              std::string& bytes) override {
    bytes += ReportEventLine(index, event, classifier);
    // The picture follows its event's line directly, and Take relies on that order. Event lines
    // begin with a digit, so the "P " mark cannot be mistaken for one.
    if (fShown.Wants(classifier.GetEventClass())) bytes += "P " + ReportPicture(event, classifier).dump(-1) + "\n";
    return true;
  }

  // Turns a worker's bytes back into the files one process would write. Pieces must arrive in
  // input order, because both the ordinals and the choice of the first pictures follow the order
  // of the calls.
  bool Take(const std::string&, uint64_t indexBase, const std::string& bytes) override {
    bool wanted = false;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      end = end == std::string::npos ? bytes.size() : end + 1;
      if (bytes.compare(at, 2, "P ") == 0) {
        // The picture of the event before: kept when it is among the first of its class in the shard.
        if (wanted) fPictures[std::to_string(fOrdinal - 1)] = nlohmann::json::parse(bytes.substr(at + 2, end - at - 2));
        at = end;
        continue;
      }
      // "<index in the part> <class> ...": numbered from the piece's start, as one process numbers it.
      int eventClass = 0;
      char* after = nullptr;
      const uint64_t index = std::strtoull(bytes.c_str() + at, &after, 10);
      const char* rest = after;
      if (std::sscanf(rest, " %d", &eventClass) != 1) {
        fError = "--shard-report: a worker's report data cannot be read";
        return false;
      }
      // Only the index is replaced; the rest, from the space after it to the newline, is copied as
      // it came. With indexBase 1000, "5 2 ..." becomes "1005 2 ...".
      const std::string line = std::to_string(indexBase + index) + std::string(rest, bytes.c_str() + end);
      std::fwrite(line.data(), 1, line.size(), fEvents);
      // Remembered for the next turn of the loop, where this event's picture may follow. It counts
      // against the whole shard's limit, not the piece's.
      wanted = fShownInShard.Wants(eventClass);
      ++fOrdinal;
      at = end;
    }
    return true;
  }

 private:
  std::string fDir;
  FILE* fEvents;
  ReportPictureChoice fShown;         // in one process, or in a worker: of its piece
  ReportPictureChoice fShownInShard;  // in the parent of workers: of the pieces taken
  nlohmann::json fPictures = nlohmann::json::object();
  uint64_t fOrdinal = 0;
  std::string fError;
};

}  // namespace

// Uses up one of the class's places when it says yes, so it must be called once per event; Would
// asks the same without counting. With a limit of 3, the fourth call for a class returns false and
// the count stays at 3.
bool ReportPictureChoice::Wants(int eventClass) {
  if (!Would(eventClass)) return false;
  ++fShown[static_cast<std::size_t>(T3ReportedClassRow(eventClass))];
  return true;
}

bool ReportPictureChoice::Would(int eventClass) const {
  return fShown[static_cast<std::size_t>(T3ReportedClassRow(eventClass))] <
         display::RunReportOptions().picturesPerClass;
}

ReportNumbers ReportNumbers::Of(const TEyeEvent& event, const EyeEventClassifier& classifier) {
  ReportNumbers n;
  n.eventClass = classifier.GetEventClass();
  n.missingInput = classifier.GetT3PixelList() == nullptr;
  n.nSelected = classifier.GetNPixels();
  // Both angles exactly zero stand for no plane; one non-zero angle is enough to have one.
  n.hasPlane = classifier.GetSDPTheta() != 0.0f || classifier.GetSDPPhi() != 0.0f;
  n.sdpTheta = classifier.GetSDPTheta();
  n.sdpPhi = classifier.GetSDPPhi();
  n.totalSignal = classifier.GetTotalSignal();
  n.truthKind = event.GetTruthKind();
  return n;
}

std::string ReportEventLine(uint64_t index, const TEyeEvent& event, const EyeEventClassifier& classifier) {
  // Floats in hexadecimal, exact.
  const ReportNumbers n = ReportNumbers::Of(event, classifier);
  // Holds the numeric fields only. The truth kind is appended as a string afterwards, so its
  // length does not matter here.
  char numbers[256];
  std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %d %d %d %d %a %a %a ", index, n.eventClass,
                n.missingInput ? 1 : 0, n.nSelected, n.hasPlane ? 1 : 0, static_cast<double>(n.sdpTheta),
                static_cast<double>(n.sdpPhi), static_cast<double>(n.totalSignal));
  return numbers + n.truthKind + "\n";
}

nlohmann::json ReportPicture(const TEyeEvent& event, const EyeEventClassifier& classifier) {
  return {{"picture", PictureToJson(display::EventPicture::Make(event, classifier))},
          {"traces",
           TracesToJson(display::TracePicture::Make(event, classifier, display::RunReportOptions().tracesPerPicture))}};
}

// Reads back what ReportEventLine wrote. On a damaged line or picture it returns false before the
// report is touched.
bool AddReportEvent(display::RunReport& report, const std::string& line, const nlohmann::json* picture,
                    const std::string& file, uint64_t indexBase, std::string& error) {
  std::istringstream fields(line);
  uint64_t index = 0;
  int missing = 0, plane = 0;
  // The floats are taken as words and converted by strtof, which reads the hexadecimal form;
  // stream extraction into a float does not do so dependably.
  std::string theta, phi, signal;
  ReportNumbers numbers;
  fields >> index >> numbers.eventClass >> missing >> numbers.nSelected >> plane >> theta >> phi >> signal;
  // Fails when one of the eight fields is missing or a whole number cannot be read.
  if (!fields) {
    error = "a damaged line of report data";
    return false;
  }
  display::EventPicture shown;
  display::TracePicture traces;
  if (picture) {
    // A missing key makes at() throw, so it ends up in the same message as content that cannot be
    // converted.
    try {
      shown = PictureFromJson(picture->at("picture"));
      traces = TracesFromJson(picture->at("traces"));
    } catch (const std::exception& e) {
      error = std::string("a damaged picture: ") + e.what();
      return false;
    }
  } else {
    // Needed only without a picture: a drawn event takes all its values from the picture itself.
    numbers.missingInput = missing != 0;
    numbers.hasPlane = plane != 0;
    numbers.sdpTheta = std::strtof(theta.c_str(), nullptr);
    numbers.sdpPhi = std::strtof(phi.c_str(), nullptr);
    numbers.totalSignal = std::strtof(signal.c_str(), nullptr);
    fields.get();  // the space before the truth kind
    // Takes the rest of the line, so a truth kind with spaces stays whole.
    std::getline(fields, numbers.truthKind);
  }
  AddReportEvent(report, numbers, picture ? &shown : nullptr, std::move(traces), {file, index + indexBase});
  return true;
}

void AddReportEvent(display::RunReport& report, const ReportNumbers& numbers, const display::EventPicture* picture,
                    display::TracePicture traces, const display::EventOrigin& origin) {
  if (picture) {
    report.AddPicture(*picture, origin, -1.0, std::move(traces));
    return;
  }
  // An event that was not drawn still goes to the report, as a picture that carries only its
  // numbers and truth kind.
  display::EventPicture shown;
  shown.eventClass = numbers.eventClass;
  shown.nSelected = numbers.nSelected;
  shown.missingInput = numbers.missingInput;
  shown.hasPlane = numbers.hasPlane;
  shown.sdpTheta = numbers.sdpTheta;
  shown.sdpPhi = numbers.sdpPhi;
  shown.totalSignal = numbers.totalSignal;
  shown.truthKind = numbers.truthKind;
  report.AddPicture(shown, origin, -1.0);
}

std::unique_ptr<ClassifyObserver> MakeShardReportData(const std::string& dir, std::string& error) {
  const std::string path = dir + "/" + kShardReportEventsFile;
  // Mode "w" empties an events file left by an earlier run in the same directory.
  FILE* events = std::fopen(path.c_str(), "w");
  if (!events) {
    error = "--shard-report: " + path + ": cannot write";
    return nullptr;
  }
  return std::make_unique<ShardReportData>(dir, events);
}

bool MergedReport(const std::vector<OrderedShard>& shards, const RunSummary& summary, std::string& html,
                  std::string& error) {
  display::RunReport report;
  for (const OrderedShard& s : shards) {
    const ShardRecord& record = s.fShard->fRecord;
    const std::string dir = s.fShard->fDirectory;
    nlohmann::json pictures;
    std::ifstream events(dir + "/" + kShardReportEventsFile);
    if (!events || !ReadJsonFile(dir + "/" + kShardReportPicturesFile, pictures, error)) {
      error = dir + ": no report data: run its shard with --shard-report";
      return false;
    }
    std::size_t piece = 0;
    uint64_t inPiece = 0;
    uint64_t ordinal = 0;
    std::string line;
    while (std::getline(events, line)) {
      // A loop rather than a single step, because pieces may have no rows. With rows 3, 0 and 2,
      // the fourth line passes both the finished first piece and the empty second, and belongs to
      // the third. A sixth line finds no piece left and is refused below.
      while (piece < record.fPieces.size() && inPiece == record.fPieces[piece].fEventRows) {
        ++piece;
        inPiece = 0;
      }
      if (piece == record.fPieces.size()) {
        error = dir + "/" + kShardReportEventsFile + ": more events than the shard classified";
        return false;
      }
      const std::string& file = record.fSummary.fInputs[record.fPieces[piece].fPiece.fInput].fPath;
      const auto found = pictures.find(std::to_string(ordinal));
      // Only lines of the shard's first piece are shifted by fIndexBase: with 100, index 3 becomes
      // 103 there but stays 3 in a later piece.
      if (!AddReportEvent(report, line, found != pictures.end() ? &*found : nullptr, file,
                          piece == 0 ? s.fIndexBase : 0, error)) {
        error = dir + ": row " + std::to_string(ordinal) + ": " + error;
        return false;
      }
      ++inPiece;
      ++ordinal;
    }
  }
  // Every input as one run lists it (a shard run has no selection: each event read was classified; the reason
  // an input could not be opened is not kept by the shards).
  for (const SummaryInput& in : summary.fInputs)
    report.AddInput(DescribeInput({in.fPath, in.fOpened ? std::string() : std::string("(see the shard's messages)"),
                                   in.fEventsRead, in.fEventsSkipped, in.fEventsRead}));
  // The statistics come from the merged summary, not from a classifier in this process. The page
  // is made last, when events, inputs and statistics are all in.
  report.SetLibraryStatistics(summary.fStatistics);
  html = report.Html();
  return true;
}

}  // namespace eyet3::tool
