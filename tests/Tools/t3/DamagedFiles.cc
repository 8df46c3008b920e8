/*
 * Spoils one event of the good sample, working on a copy in the caller's directory. The JSON form
 * is edited line by line; the binary form is first produced by the tool's own convert command and
 * then patched, so a failed conversion throws before anything is damaged.
 */
#include "DamagedFiles.h"

#include <stdexcept>
#include <vector>

#include "ToolRunner.h"

namespace eyet3::test {

std::string SampleFile() { return DataDir() + "/events/sample.jsonl"; }

std::string MakeDamagedJson(const std::string& dir) {
  std::vector<std::string> lines = Lines(ReadFile(SampleFile()));
  lines.at(kDamagedIndex).resize(lines[kDamagedIndex].size() / 2);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::string path = dir + "/damaged.jsonl";
  WriteFile(path, text);
  return path;
}

std::string MakeDamagedStream(const std::string& dir) {
  std::string path = dir + "/damaged.evs";
  if (RunTool({"convert", SampleFile(), path, "--to", "binary"}).fStatus != 0) {
    throw std::runtime_error("cannot convert the sample");
  }
  std::string bytes = ReadFile(path);
  // Every event starts with this sync marker; the frame header that follows is 20 bytes long.
  const std::string sync =
      "\xF3\x8E\x4B\xD1"
      "EVNT";
  std::size_t at = std::string::npos;
  for (unsigned i = 0; i <= kDamagedIndex; ++i) at = bytes.find(sync, at == std::string::npos ? 0 : at + 1);
  if (at == std::string::npos || at + 64 > bytes.size()) throw std::runtime_error("no event 3 in the stream");
  // XOR with a nonzero value changes the byte whatever it held and keeps the length. Offset 50
  // lies within the 64 bytes checked above.
  bytes[at + 20 + 30] ^= 0x5A;
  WriteFile(path, bytes);
  return path;
}

}  // namespace eyet3::test
