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
  // A shard's pieces are no inputs of their own: one run over the shard lists none (the merge lists the files).
  if (!fOut.fShard) fTotals.fInputs.push_back({name, {}, 0, 0, 0});
}

void PartMerger::BeginPiece(const std::string& name, std::size_t piece, uint64_t fileSize) {
  BeginInput(name, piece);
  fPiece = piece;
  const PieceCounts& counts = fOut.fShard->fPieces[piece].fCounts;
  fReachesFileEnd = counts.fEnd == fileSize;
  fHoldsFileEnd = fReachesFileEnd && (counts.fBegin < counts.fEnd || counts.fBegin == 0);
  fEventRows = fPixelRows = 0;
}

void PartMerger::KeepMessage(const std::string& text) {
  ShardMessage message;
  message.fText = text;
  message.fWarningsOffset = fOut.fWarnings->Offset();
  fOut.fShard->fMessages.push_back(message);
}

void PartMerger::KeepReadError(const ReadError& error) {
  if (error.fWarning && !fHoldsFileEnd) return;  // the stream goes on in the next piece
  ShardMessage message;
  message.fReadError = true;
  message.fPiece = fPiece;
  message.fError = error;
  message.fWarningsOffset = fOut.fWarnings->Offset();
  fOut.fShard->fMessages.push_back(message);
  // A whole file's reader finds an event cut short only at the file's end; before it, the piece's end did.
  if (!fReachesFileEnd && error.fMessage.rfind("truncated event", 0) == 0)
    fOut.fShard->fPieces[fPiece].fCounts.fCutInsideEvent = true;
}

void PartMerger::EndPiece() {
  PieceRecord& record = fOut.fShard->fPieces[fPiece];
  record.fOpened = true;
  record.fEventsRead = fRead;
  record.fEventsSkipped = fInputSkipped;
  record.fEventRows = fEventRows;
  record.fPixelRows = fPixelRows;
  record.fEyes = fEyes;
  record.fCounts.fIndices = fIndexBase;
  record.fCounts.fLines = fLineBase;
  if (fHoldsFileEnd) {
    // Where one run warns of the file's eyes; the merge knows them once it has every piece of the file.
    ShardMessage end;
    end.fFileEnd = true;
    end.fPiece = fPiece;
    end.fWarningsOffset = fOut.fWarnings->Offset();
    fOut.fShard->fMessages.push_back(end);
  }
  fSummaries.push_back(fName + " (bytes " + std::to_string(record.fCounts.fBegin) + " to " +
                       std::to_string(record.fCounts.fEnd) + "): " + FormatReadSummary(fRead, fInputSkipped));
}

void PartMerger::NotOpened(const std::string& name, const std::string& why) {
  Message(why);
  fTotals.fInputs.push_back({name, why, 0, 0, 0});
}

void PartMerger::EndInput() {
  if (!fInInput) return;
  if (fOut.fShard) {
    fInInput = false;
    EndPiece();
    return;
  }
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
  // A shard whose own work failed (not one whose input did) cannot be merged: it must run again.
  if (fOut.fShard && fOut.fShard->fOutcome == ShardRecord::kComplete) {
    fOut.fShard->fOutcome = ShardRecord::kFailed;
    fOut.fShard->fFailure = text;
  }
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
      if (fOut.fShard) {
        // Numbered from the piece's start, the merge numbers it for the whole file and reports it.
        if (error.fWarning) WithFramesBefore(error.fMessage, fIndexBase);
        error.fIndex += error.fWarning ? 0 : fIndexBase;
        if (error.fLine && !error.fWarning) error.fLine += fLineBase;
        KeepReadError(error);
        if (!error.fWarning) {
          ++fInputSkipped;
          ++fSkipped;
          ++fTotals.fSkipped;
        }
        continue;
      }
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
    if (fOut.fShard) {
      // The shard's first and last events, and the geometry its process printed first, tell the merge where one
      // process would print it.
      ShardRecord& shard = *fOut.fShard;
      if (!shard.fHasEvents) {
        shard.fHasEvents = true;
        shard.fFirstEventNo = item.fEventNo;
        shard.fFirstGeometry = part.fGeometry;
      }
      shard.fLastEventNo = item.fEventNo;
    }
    ++fClassified;
    ++fTotals.fClassified;
    if (!fTotals.fInputs.empty()) ++fTotals.fInputs.back().fClassified;
    if (fOut.fConfusion && item.fTaken) fOut.fConfusion->Counts().Count(item.fTruthKind, item.fClass);
    if (fOut.fProgress) fOut.fProgress->Progress(fClassified, nullptr);
  }
  WriteStderr(part.fStderr, written, part.fStderr.size());
  if (geometry) std::fwrite(part.fGeometry.data(), 1, part.fGeometry.size(), stdout);
  std::fwrite(part.fStdout.data(), 1, part.fStdout.size(), stdout);
  // The classifier flushes its reports line by line; a reader of the pipe sees each part as it is written.
  std::fflush(stdout);
  fEventRows += WriteRows(fOut.fEvents, part.fCsv);
  fPixelRows += WriteRows(fOut.fPixels, part.fPixels);
  for (std::size_t i = 0; i < fOut.fObservers.size() && i < part.fObserved.size(); ++i) {
    ClassifyObserver& observer = *fOut.fObservers[i];
    if (fTableError.empty() && !observer.Take(fName, fIndexBase, part.fObserved[i])) fTableError = observer.Error();
  }
  if (fOut.fLog) std::fwrite(part.fLog.data(), 1, part.fLog.size(), fOut.fLog);
  // A warning about the file takes no position (the one of a piece's end that is not its file's is dropped).
  for (const PartItem& item : part.fItems) fIndexBase += item.fDamaged && item.fError.fWarning ? 0 : 1;
  fLineBase += part.fLines;
  fStatistics += part.fStatistics;
  AddTally(fEyes, part.fEyes);
}

uint64_t PartMerger::WriteRows(CsvTable* table, const std::string& rows) {
  if (!table || rows.empty()) return 0;
  FILE* out = table->File();
  std::size_t i = 0;
  uint64_t written = 0;
  while (i < rows.size()) {
    ++written;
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
  return written;
}

}  // namespace eyet3::run
