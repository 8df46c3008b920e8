/*
 * Writes a shard's record as JSON and reads it back. ShardRecordToJson builds the object and adds
 * a checksum over the rest of it; ShardRecordIntact repeats that calculation on a parsed record.
 * ShardRecordFromJson rebuilds the fields without looking at the checksum, so a caller that wants
 * to know must ask separately. The key names bind both directions: a key changed in one has to
 * change in the other. KeptMessagesNote stands apart and only counts the record's messages.
 */
#include "Run/ShardRecord.h"

#include "EventIO/EventStreamLayout.h"

namespace eyet3::run {

using nlohmann::json;

std::string KeptMessagesNote(const ShardRecord& record) {
  uint64_t damaged = 0;
  uint64_t other = 0;
  for (const ShardMessage& m : record.fMessages) {
    if (m.fReadError) ++damaged;
    // File ends count in neither total: 2 reader errors, 1 text and 3 file ends give "2 damaged
    // events and 1 other messages", and file ends alone give an empty note.
    if (!m.fReadError && !m.fFileEnd) ++other;
  }
  if (damaged == 0 && other == 0) return {};
  return std::to_string(damaged) + " damaged events and " + std::to_string(other) +
         " other messages, kept for t3 merge";
}

json ShardRecordToJson(const ShardRecord& r) {
  json pieces = json::array();
  for (const PieceRecord& p : r.fPieces) {
    json eyes = json::array();
    // Each eye becomes an object in a list, which keeps its number a number; as a JSON object key
    // it would have to be a string.
    for (const auto& [eye, n] : p.fEyes) eyes.push_back({{"eye", eye}, {"events", n}});
    pieces.push_back({{"input", p.fPiece.fInput},
                      {"cut_begin", p.fPiece.fBegin},
                      {"cut_end", p.fPiece.fEnd},
                      {"begin", p.fCounts.fBegin},
                      {"end", p.fCounts.fEnd},
                      {"indices", p.fCounts.fIndices},
                      {"lines", p.fCounts.fLines},
                      {"crc32", p.fCounts.fCrc32},
                      {"stored_begin", p.fCounts.fStoredBegin},
                      {"stored_end", p.fCounts.fStoredEnd},
                      {"complete", p.fCounts.fComplete},
                      {"cut_inside_event", p.fCounts.fCutInsideEvent},
                      {"opened", p.fOpened},
                      {"events_read", p.fEventsRead},
                      {"events_skipped", p.fEventsSkipped},
                      {"event_rows", p.fEventRows},
                      {"pixel_rows", p.fPixelRows},
                      {"eyes", eyes}});
  }
  json messages = json::array();
  for (const ShardMessage& m : r.fMessages) {
    // The keys tell the three kinds of message apart on reading: "file_end" is looked for first,
    // then "text", and anything else is taken as a reader error, which must therefore have neither
    // key.
    if (m.fFileEnd) {
      messages.push_back({{"file_end", m.fPiece}, {"at", m.fWarningsOffset}});
      continue;
    }
    if (!m.fReadError) {
      messages.push_back({{"text", m.fText}, {"at", m.fWarningsOffset}});
      continue;
    }
    // The error's file name is not written; reading finds it again through the piece's input.
    const ReadError& e = m.fError;
    messages.push_back({{"piece", m.fPiece},
                        {"index", e.fIndex},
                        {"line", e.fLine},
                        {"offset", e.fOffset},
                        {"field", e.fField},
                        {"message", e.fMessage},
                        {"warning", e.fWarning},
                        {"at", m.fWarningsOffset}});
  }
  json files = json::array();
  for (const ShardFile& f : r.fFiles) files.push_back({{"name", f.fName}, {"size", f.fSize}, {"crc32", f.fCrc32}});
  // A shard without events gets null under "events", so that an event number of 0 is not mistaken
  // for "none".
  json record = {{"shard", {{"index", r.fId.fIndex}, {"count", r.fId.fCount}}},
                 {"files", files},
                 {"outcome", r.fOutcome},
                 {"failure", r.fFailure},
                 {"eye_given", r.fEyeGiven},
                 {"summary", SummaryToJson(r.fSummary)},
                 {"pieces", pieces},
                 {"messages", messages},
                 {"events", r.fHasEvents ? json{{"first_event", r.fFirstEventNo},
                                                {"last_event", r.fLastEventNo},
                                                {"first_geometry", r.fFirstGeometry}}
                                         : json(nullptr)}};
  // The record's own checksum, of all the rest as written: a record changed afterwards is told from the shard's.
  const std::string text = record.dump();
  // The sum is taken before its own key goes in, over the compact dump. The library keeps object
  // keys sorted, so the same content gives the same text again after parsing, whatever the spacing
  // in the file.
  record["record_crc32"] = eventio::Crc32(text.data(), text.size());
  return record;
}

bool ShardRecordIntact(const json& j) {
  // A value that is not an object passes here too; ShardRecordFromJson throws on it at its first
  // field.
  if (!j.is_object() || !j.contains("record_crc32")) return true;  // a record of a build that kept none
  // The key is removed from a copy to get back the text that was summed, while the original still
  // supplies the stored value.
  json rest = j;
  rest.erase("record_crc32");
  const std::string text = rest.dump();
  // The type test comes first, so a string or a negative number there yields false instead of an
  // exception or a conversion.
  return j.at("record_crc32").is_number_unsigned() &&
         j.at("record_crc32").get<uint32_t>() == eventio::Crc32(text.data(), text.size());
}

// The order of reading is fixed: the summary's inputs bound the pieces' input numbers, and the
// pieces bound the messages' piece numbers.
ShardRecord ShardRecordFromJson(const json& j) {
  ShardRecord r;
  r.fId.fIndex = j.at("shard").at("index").get<unsigned>();
  r.fId.fCount = j.at("shard").at("count").get<unsigned>();
  if (j.contains("files"))
    for (const json& f : j.at("files"))
      r.fFiles.push_back(
          {f.at("name").get<std::string>(), f.at("size").get<uint64_t>(), f.at("crc32").get<uint32_t>()});
  r.fOutcome = j.at("outcome").get<std::string>();
  r.fFailure = j.at("failure").get<std::string>();
  r.fEyeGiven = j.at("eye_given").get<bool>();
  r.fSummary = SummaryFromJson(j.at("summary"));
  for (const json& p : j.at("pieces")) {
    PieceRecord piece;
    piece.fPiece = {p.at("input").get<std::size_t>(), p.at("cut_begin").get<uint64_t>(),
                    p.at("cut_end").get<uint64_t>()};
    piece.fCounts.fBegin = p.at("begin").get<uint64_t>();
    piece.fCounts.fEnd = p.at("end").get<uint64_t>();
    piece.fCounts.fIndices = p.at("indices").get<uint64_t>();
    piece.fCounts.fLines = p.at("lines").get<uint64_t>();
    piece.fCounts.fCrc32 = p.at("crc32").get<uint32_t>();
    // A record of a build that split no compressed file: its pieces' stored bytes are their events' bytes.
    piece.fCounts.fStoredBegin = p.value("stored_begin", piece.fCounts.fBegin);
    piece.fCounts.fStoredEnd = p.value("stored_end", piece.fCounts.fEnd);
    piece.fCounts.fComplete = p.at("complete").get<bool>();
    piece.fCounts.fCutInsideEvent = p.at("cut_inside_event").get<bool>();
    piece.fOpened = p.at("opened").get<bool>();
    piece.fEventsRead = p.at("events_read").get<uint64_t>();
    piece.fEventsSkipped = p.at("events_skipped").get<uint64_t>();
    piece.fEventRows = p.at("event_rows").get<uint64_t>();
    piece.fPixelRows = p.at("pixel_rows").get<uint64_t>();
    for (const json& e : p.at("eyes")) piece.fEyes[e.at("eye").get<unsigned>()] = e.at("events").get<uint64_t>();
    // The merge uses this number as an index into the inputs and their checksums without a further
    // test. With 2 inputs, 0 and 1 pass and 2 throws.
    if (piece.fPiece.fInput >= r.fSummary.fInputs.size()) throw std::runtime_error("pieces: input out of range");
    r.fPieces.push_back(piece);
  }
  for (const json& m : j.at("messages")) {
    ShardMessage message;
    message.fWarningsOffset = m.at("at").get<uint64_t>();
    if (m.contains("file_end")) {
      message.fFileEnd = true;
      message.fPiece = m.at("file_end").get<std::size_t>();
      if (message.fPiece >= r.fPieces.size()) throw std::runtime_error("messages: piece out of range");
    } else if (m.contains("text")) {
      message.fText = m.at("text").get<std::string>();
    } else {
      message.fReadError = true;
      message.fPiece = m.at("piece").get<std::size_t>();
      if (message.fPiece >= r.fPieces.size()) throw std::runtime_error("messages: piece out of range");
      // Both steps of this lookup, piece and then input, stay in range because each number was
      // tested before.
      message.fError.fFile = r.fSummary.fInputs[r.fPieces[message.fPiece].fPiece.fInput].fPath;
      message.fError.fIndex = m.at("index").get<uint64_t>();
      message.fError.fLine = m.at("line").get<uint64_t>();
      message.fError.fOffset = m.at("offset").get<uint64_t>();
      message.fError.fField = m.at("field").get<std::string>();
      message.fError.fMessage = m.at("message").get<std::string>();
      message.fError.fWarning = m.at("warning").get<bool>();
    }
    r.fMessages.push_back(message);
  }
  const json& events = j.at("events");
  // Without events the three fields keep their defaults, and fHasEvents stays false to say so.
  if (!events.is_null()) {
    r.fHasEvents = true;
    r.fFirstEventNo = events.at("first_event").get<int64_t>();
    r.fLastEventNo = events.at("last_event").get<int64_t>();
    r.fFirstGeometry = events.at("first_geometry").get<std::string>();
  }
  return r;
}

}  // namespace eyet3::run
