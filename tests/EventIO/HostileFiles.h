#pragma once
/// @file HostileFiles.h
/// @brief Event files made to cost a reader as much as possible: frames claiming lengths over damaged
/// bytes, blank lines, huge arrays and truths. Shared by the tests (small sizes) and the benchmark
/// bench/HostileReadBench.cc (full sizes).

#include <cstddef>
#include <cstdint>
#include <string>

#include "EventIO/EventStreamLayout.h"

namespace eyet3::eventio::hostile {

using L = StreamLayout;

inline std::string U32(uint32_t v) {
  std::string out;
  PutU32(out, v);
  return out;
}

/// A file header of version 1.0 (no end marker promised), so that only the damage is reported.
inline std::string FileHeader() {
  std::string h(reinterpret_cast<const char*>(L::kMagic), sizeof L::kMagic);
  PutU16(h, L::kVersionMajor);
  PutU16(h, 0);
  PutU32(h, L::kFileHeaderSize);
  return h + U32(Crc32(h.data(), h.size()));
}

/// A frame header with a good header checksum, claiming `length` payload bytes of checksum `crc`.
inline std::string ClaimingHeader(uint32_t length, uint32_t crc = 0x12345678u) {
  std::string h(reinterpret_cast<const char*>(L::kSync), sizeof L::kSync);
  h += U32(length) + U32(crc);
  return h + U32(Crc32(h.data(), h.size()));
}

/// A whole frame around a payload.
inline std::string Frame(const std::string& payload) {
  return ClaimingHeader(static_cast<uint32_t>(payload.size()), Crc32(payload.data(), payload.size())) + payload;
}

inline std::string Section(unsigned tag, const std::string& body) {
  std::string out;
  PutU16(out, tag);
  PutU16(out, 0);
  return out + U32(static_cast<uint32_t>(body.size())) + body;
}

/// The payload of a small valid event.
inline std::string SmallPayload(uint32_t event) {
  return Section(L::kHead, U32(event) + U32(0) + std::string(1, '\x01') + std::string(3, '\0'));
}

/// `headers` frame headers, each claiming `claim` bytes with a wrong payload checksum, ahead of `claim`
/// bytes of filler and one valid event: every header's claim covers the filler.
inline std::string ClaimsOverFiller(std::size_t headers, uint32_t claim) {
  std::string file = FileHeader();
  for (std::size_t i = 0; i < headers; ++i) file += ClaimingHeader(claim);
  file.append(claim, '\0');
  return file + Frame(SmallPayload(7));
}

/// A stream of frame headers only, about `bytes` long, each claiming half the file.
inline std::string HeadersClaimingHalf(std::size_t bytes) {
  std::string file = FileHeader();
  const std::string header = ClaimingHeader(static_cast<uint32_t>(bytes / 2));
  while (file.size() + header.size() <= bytes) file += header;
  return file;
}

/// `blank` empty lines ahead of one event.
inline std::string BlankLinesThenEvent(std::size_t blank) {
  return std::string(blank, '\n') + "{\"event\":1,\"eye\":1}\n";
}

/// A JSON line of about `bytes` whose one trace array holds far more words than any trace.
inline std::string HugeTraceLine(std::size_t bytes) {
  std::string line = "{\"event\":1,\"eye\":1,\"pixels\":[{\"mirror\":1,\"col\":1,\"row\":1,\"trace\":[0";
  while (line.size() + 8 < bytes) line += ",0";
  return line + "]}]}\n";
}

/// The text of a truth of about `bytes`: a valid object holding a long array of numbers.
inline std::string HugeTruth(std::size_t bytes) {
  std::string truth = "{\"kind\":\"noise\",\"samples\":[1";
  while (truth.size() + 4 < bytes) truth += ",1";
  return truth + "]}";
}

/// A JSON line of about `bytes` holding a huge truth.
inline std::string HugeTruthLine(std::size_t bytes) {
  return "{\"event\":1,\"eye\":1,\"truth\":" + HugeTruth(bytes - 40) + "}\n";
}

/// A stream of one frame of about `bytes` holding a huge truth.
inline std::string HugeTruthStream(std::size_t bytes) {
  return FileHeader() + Frame(SmallPayload(1) + Section(L::kTruth, HugeTruth(bytes - 64)));
}

/// A stream of one valid frame whose pixel list has `pixels` entries: small as a frame, many times
/// larger as a JSON line.
inline std::string PixelListStream(std::size_t pixels) {
  std::string body = U32(static_cast<uint32_t>(pixels));
  for (std::size_t i = 0; i < pixels; ++i) PutU16(body, static_cast<unsigned>(1 + i % 2640));
  return FileHeader() + Frame(SmallPayload(3) + Section(L::kPixels, body));
}

}  // namespace eyet3::eventio::hostile
