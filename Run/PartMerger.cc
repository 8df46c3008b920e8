#include "Run/PartMerger.h"

#include "EventIO/EventReader.h"

namespace eyet3::run {

namespace {

// Adds `before` to the number of a closing "(N frame..." of a message.
void WithFramesBefore(std::string& message, uint64_t before) {
  const std::size_t open = message.rfind('(');
  if (open == std::string::npos) return;
  std::size_t end = open + 1;
  uint64_t n = 0;
  while (end < message.size() && message[end] >= '0' && message[end] <= '9')
    n = n * 10 + static_cast<uint64_t>(message[end++] - '0');
  if (end == open + 1 || message.compare(end, 6, " frame") != 0) return;
  n += before;
  std::string text = std::to_string(n) + (n == 1 ? " frame" : " frames");
  const std::size_t wordEnd = message.compare(end, 7, " frames") == 0 ? end + 7 : end + 6;
  message.replace(open + 1, wordEnd - open - 1, text);
}

}  // namespace

void PartMerger::BeginInput(const std::string& name, std::size_t input) {
  EndInput();
  fName = name;
  fInput = input;
  fInInput = true;
  fIndexBase = fLineBase = fRead = fInputSkipped = 0;
  fEyes.clear();
  fErrorReports.Reset();
  fTotals.fInputs.push_back({name, {}, 0, 0, 0});
}

void PartMerger::NotOpened(const std::string& name, const std::string& why) {
  Message(why);
  fTotals.fInputs.push_back({name, why, 0, 0, 0});
}

void PartMerger::EndInput() {
  if (!fInInput) return;
  fSummaries.push_back(fName + ": " + FormatReadSummary(fRead, fInputSkipped));
  fInInput = false;
  ClassifyInput& totals = fTotals.fInputs.back();
  totals.fRead = fRead;
  totals.fSkipped = fInputSkipped;
  if (fOut.fSummary) {
    // The built-in sample is no file given: the summary lists it as one run does.
    if (fInput >= fOut.fSummary->fInputs.size()) {
      fOut.fSummary->fInputs.resize(fInput + 1);
      fOut.fSummary->fInputs[fInput].fPath = fName;
    }
    SummaryInput& input = fOut.fSummary->fInputs[fInput];
    input.fOpened = true;
    input.fEventsRead = fRead;
    input.fEventsSkipped = fInputSkipped;
  }
  const std::string rest = fErrorReports.Rest(fName);
  if (!rest.empty()) Message(rest);
  const std::string eyes = EyeWarning(fName, fEyes, fEye);
  if (!eyes.empty()) Message(eyes);
}

void PartMerger::Message(const std::string& text) {
  if (fOut.fProgress) fOut.fProgress->ClearProgress();
  std::fprintf(stderr, "t3: %s\n", text.c_str());
}

void PartMerger::WriteStderr(const std::string& text, uint64_t from, uint64_t to) {
  if (to > text.size()) to = text.size();
  if (from >= to) return;
  if (fOut.fProgress) fOut.fProgress->ClearProgress();
  std::fwrite(text.data() + from, 1, to - from, stderr);
}

void PartMerger::Accept(const RunPart& part) {
  bool first = true;
  bool geometry = false;
  uint64_t written = 0;
  for (const PartItem& item : part.fItems) {
    WriteStderr(part.fStderr, written, item.fStderrEnd);
    written = std::max(written, item.fStderrEnd);
    if (item.fDamaged) {
      ReadError error = item.fError;
      error.fFile = fName;
      if (error.fWarning) {
        // "... (N frames read)": the frames the part's reader counted, after those of the parts before.
        WithFramesBefore(error.fMessage, fIndexBase);
        Message(error.ToString());
        continue;
      }
      error.fIndex += fIndexBase;
      if (error.fLine) error.fLine += fLineBase;
      const std::string text = error.ToString();
      if (fErrorReports.Report()) Message(text);
      if (fOut.fSummary) fOut.fSummary->AddReaderError(text);
      ++fInputSkipped;
      ++fSkipped;
      ++fTotals.fSkipped;
      continue;
    }
    ++fRead;
    if (item.fPassed) continue;  // left out by the selection before its classification
    if (first) {
      // The classifier prints the geometry on its first event and whenever the event number goes down.
      if (item.fEventNo < fLastEventNo) fLastEventNo = -1;
      geometry = fLastEventNo == -1;
      first = false;
    }
    fLastEventNo = item.fEventNo;
    ++fClassified;
    ++fTotals.fClassified;
    ++fTotals.fInputs.back().fClassified;
    if (fOut.fConfusion && item.fTaken) fOut.fConfusion->Counts().Count(item.fTruthKind, item.fClass);
    if (fOut.fProgress) fOut.fProgress->Progress(fClassified, nullptr);
  }
  WriteStderr(part.fStderr, written, part.fStderr.size());
  if (geometry) std::fwrite(part.fGeometry.data(), 1, part.fGeometry.size(), stdout);
  std::fwrite(part.fStdout.data(), 1, part.fStdout.size(), stdout);
  // The classifier flushes its reports line by line; a reader of the pipe sees each part as it is written.
  std::fflush(stdout);
  WriteRows(fOut.fEvents, part.fCsv);
  WriteRows(fOut.fPixels, part.fPixels);
  for (std::size_t i = 0; i < fOut.fObservers.size() && i < part.fObserved.size(); ++i) {
    ClassifyObserver& observer = *fOut.fObservers[i];
    if (fTableError.empty() && !observer.Take(fName, fIndexBase, part.fObserved[i])) fTableError = observer.Error();
  }
  if (fOut.fLog) std::fwrite(part.fLog.data(), 1, part.fLog.size(), fOut.fLog);
  fIndexBase += part.fItems.size();
  fLineBase += part.fLines;
  fStatistics += part.fStatistics;
  AddTally(fEyes, part.fEyes);
}

void PartMerger::WriteRows(CsvTable* table, const std::string& rows) {
  if (!table || rows.empty()) return;
  FILE* out = table->File();
  std::size_t i = 0;
  while (i < rows.size()) {
    // A row: ",<index in the part>,<the rest>" up to a line end outside quotes.
    std::size_t p = i + 1;
    uint64_t index = 0;
    while (p < rows.size() && rows[p] != ',') index = index * 10 + static_cast<uint64_t>(rows[p++] - '0');
    std::size_t end = p;
    bool quoted = false;
    while (end < rows.size() && (quoted || rows[end] != '\n')) {
      if (rows[end] == '"') quoted = !quoted;
      ++end;
    }
    if (end < rows.size()) ++end;
    table->Text(fName);
    std::fprintf(out, ",%llu", static_cast<unsigned long long>(fIndexBase + index));
    std::fwrite(rows.data() + p, 1, end - p, out);
    i = end;
  }
  std::string error;
  if (fTableError.empty() && !table->Check(error)) fTableError = error;
}

}  // namespace eyet3::run
