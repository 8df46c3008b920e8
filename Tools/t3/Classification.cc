#include "Classification.h"

#include <cstdio>
#include <memory>

#include "EventReader.h"
#include "EventSimulator.h"
#include "ExitStatus.h"
#include "SampleSource.h"
#include "Progress.h"
#include "Signals.h"
#include "StandardOutput.h"

namespace eyet3::tool {

const char* const kSampleName = "<sample>";

namespace {

/// One run over the inputs: the event being classified, the counts and the status.
class ClassificationRun {
 public:
  ClassificationRun(const ClassifyInputs& inputs, EyeEventClassifier& classifier,
                    const std::vector<ClassifyObserver*>& observers)
      : fInputs(inputs), fClassifier(classifier), fObservers(observers) {}

  int Run() {
    if (fInputs.fFiles.empty()) {
      ClassifySample();
    } else {
      for (const std::string& path : fInputs.fFiles) {
        if (fStop) break;
        ClassifyFile(path);
      }
    }
    fProgress.Clear();
    if (fTotals.fInterrupted) {
      std::fprintf(stderr, "t3: interrupted after %llu events\n", static_cast<unsigned long long>(fTotals.fClassified));
    }
    for (const std::string& line : fSummaries) std::printf("%s\n", line.c_str());
    for (ClassifyObserver* observer : fObservers) {
      // An observer that failed during the run has said why already.
      if (!observer->OnFinish(fTotals) && observer != fFailedObserver) Fail(observer->Error());
    }
    std::fflush(stdout);
    CheckStandardOutput();
    return fStatus;
  }

 private:
  void ClassifySample() {
    SimOptions options;
    options.seed = kSampleSeed;
    options.eye = fInputs.fSampleEye;
    SampleSource sample(options, EventSimulator::kDefaultSampleSize);
    uint64_t n = 0;
    for (; !fStop; ++n) {
      TEyeEvent* event = sample.Next();
      if (!event) break;
      Classify(*event, kSampleName, n, nullptr);
    }
    fSummaries.push_back(std::string(kSampleName) + ": " + FormatReadSummary(n, 0));
  }

  void ClassifyFile(const std::string& path) {
    std::string error;
    std::unique_ptr<EventReader> reader = EventReader::Open(path, error);
    if (!reader) {
      Fail(error.find(path) == std::string::npos ? path + ": " + error : error);
      return;
    }
    reader->SetErrorHandler([this](const ReadError& damaged) {
      fProgress.Clear();
      std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str());
    });
    reader->SetWarningHandler([this](const ReadError& warning) {  // e.g. a stream cut short
      fProgress.Clear();
      std::fprintf(stderr, "t3: %s\n", warning.ToString().c_str());
    });
    reader->SetInterruptCheck(Interrupted);  // also while the reader passes over damage or blank lines
    while (!fStop && reader->Next(fEvent)) Classify(fEvent, path, reader->Index(), reader.get());
    if (reader->WasInterrupted()) {
      fTotals.fInterrupted = true;
      fStop = true;
    }
    fTotals.fSkipped += reader->EventsSkipped();
    if (reader->EventsSkipped() > 0) fStatus = WorseStatus(fStatus, kExitSkipped);
    fSummaries.push_back(path + ": " + reader->Summary());
  }

  void Classify(TEyeEvent& event, const std::string& file, uint64_t index, const EventReader* reader) {
    fClassifier.DoClassification(&event);
    if (fInputs.fShowPixels) fClassifier.ShowShowerPixels();
    ++fTotals.fClassified;
    // Checked before anything else runs, while errno still tells why a report could not be written.
    if (!CheckStandardOutput()) fStop = true;
    for (ClassifyObserver* observer : fObservers) {
      if (!observer->OnEvent(file, index, event, fClassifier)) {
        Fail(observer->Error());
        fFailedObserver = observer;
        fStop = true;
        return;
      }
    }
    if (fStop) return;
    fProgress.Update(fTotals.fClassified, reader);
    if (Interrupted()) {
      fTotals.fInterrupted = true;
      fStop = true;
    }
  }

  // The reports go to standard output; once it fails (a closed pipe) the run stops instead of working for nobody.
  bool CheckStandardOutput() {
    if (fStdoutFailed) return false;
    std::string error;
    if (StandardOutputWorks(error)) return true;
    fStdoutFailed = true;
    Fail(error);
    return false;
  }

  void Fail(const std::string& message) {
    fProgress.Clear();
    std::fprintf(stderr, "t3: %s\n", message.c_str());
    fStatus = WorseStatus(fStatus, kExitFailure);
  }

  const ClassifyInputs& fInputs;
  EyeEventClassifier& fClassifier;
  const std::vector<ClassifyObserver*>& fObservers;
  TEyeEvent fEvent;  // one event for the whole run of the files: the readers reuse its storage
  Progress fProgress;
  ClassifyTotals fTotals;
  std::vector<std::string> fSummaries;
  int fStatus = kExitOk;
  bool fStop = false;
  bool fStdoutFailed = false;
  const ClassifyObserver* fFailedObserver = nullptr;
};

}  // namespace

int RunClassification(const ClassifyInputs& inputs, EyeEventClassifier& classifier,
                      const std::vector<ClassifyObserver*>& observers) {
  return ClassificationRun(inputs, classifier, observers).Run();
}

}  // namespace eyet3::tool
