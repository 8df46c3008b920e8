// Fuzzes the event stream reader. The first input byte picks what the rest is:
//  even: the file as it is, given a valid file header when it lacks the magic number;
//  odd:  event payloads, each a 2-byte little-endian length and its bytes, framed here with correct
//        checksums, so that the section decoder is reached past the checksums.
// Each file is read from a stream and from a regular file (whose bytes ahead the reader can read by
// offset): both must give the same events and the same reports.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "EventIO/EventReader.h"
#include "EventIO/EventStreamLayout.h"
#include "FuzzCheck.h"

namespace {

using L = eyet3::eventio::StreamLayout;

std::string U32(uint32_t v) {
  std::string out;
  eyet3::eventio::PutU32(out, v);
  return out;
}

std::string FileHeader() {
  std::string h(reinterpret_cast<const char*>(L::kMagic), sizeof L::kMagic);
  eyet3::eventio::PutU16(h, L::kVersionMajor);
  eyet3::eventio::PutU16(h, L::kVersionMinor);
  eyet3::eventio::PutU32(h, L::kFileHeaderSize);
  return h + U32(eyet3::eventio::Crc32(h.data(), h.size()));
}

std::string Frame(const char* payload, std::size_t n) {
  std::string head(reinterpret_cast<const char*>(L::kSync), sizeof L::kSync);
  head += U32(static_cast<uint32_t>(n)) + U32(eyet3::eventio::Crc32(payload, n));
  head += U32(eyet3::eventio::Crc32(head.data(), head.size()));
  return head.append(payload, n);
}

/// The events (as JSON lines) and reports of a read.
std::pair<std::vector<std::string>, std::vector<std::string>> ReadAll(EventReader& reader) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  TEyeEvent event;
  while (reader.Next(event)) out.first.push_back(eyet3::fuzz::Write(event, EventFormat::kJsonLines));
  for (const ReadError& e : reader.Errors())
    out.second.push_back(std::to_string(e.fIndex) + " " + std::to_string(e.fOffset) + " " + e.fField + ": " +
                         e.fMessage);
  return out;
}

void CheckRoutesAgree(const std::string& file) {
  const int fd = memfd_create("fuzz-stream", MFD_CLOEXEC);
  if (fd < 0) return;
  for (std::size_t done = 0; done < file.size();) {
    const ssize_t n = write(fd, file.data() + done, file.size() - done);
    if (n <= 0) {
      close(fd);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  std::string error;
  auto fromFile = EventReader::Open("/proc/self/fd/" + std::to_string(fd), error);
  close(fd);  // the reader has its own descriptor
  std::istringstream in(file);
  auto fromStream = EventReader::FromStream(in, "fuzz", error);
  if (!fromFile != !fromStream) eyet3::fuzz::Broken();
  if (fromFile && ReadAll(*fromFile) != ReadAll(*fromStream)) eyet3::fuzz::Broken();
  // The file's bytes ahead of the buffer are read again at most twice: a window that only moves on,
  // and pieces read once each.
  if (fromFile && fromFile->Cost().fCopiedBytes > 3 * file.size() + (std::size_t{3} << 20)) eyet3::fuzz::Broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  std::size_t left = size - 1;
  std::string file;
  if (data[0] % 2 == 0) {
    if (left < sizeof L::kMagic || std::memcmp(rest, L::kMagic, sizeof L::kMagic) != 0) file = FileHeader();
    file.append(rest, left);
  } else {
    file = FileHeader();
    while (left >= 2) {
      const std::size_t n =
          std::min<std::size_t>(eyet3::eventio::LoadU16(reinterpret_cast<const unsigned char*>(rest)), left - 2);
      file += Frame(rest + 2, n);
      rest += 2 + n;
      left -= 2 + n;
    }
  }
  eyet3::fuzz::CheckFile(file);
  CheckRoutesAgree(file);
  return 0;
}
