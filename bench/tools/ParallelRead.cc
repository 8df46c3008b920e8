// The page-cache read limit: N processes read disjoint ranges of the same bytes (the files given, taken
// as one run of bytes end to end), each into one buffer it keeps, as fast as they can. Prints one line:
// seconds, GB/s, and the minor faults and CPU seconds of the readers together.
//
//   ParallelRead [--crc] [--mmap] N FILE...
//
// --crc      also checksums every byte read (the event stream's CRC-32), as a reader of frames must;
// --mmap     maps each range instead, populates its pages ahead (MADV_POPULATE_READ) in steps of a chunk
//            and reads them in place (with --crc: checksums them; without: touches one byte a page).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EventIO/EventStreamLayout.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

struct Piece {
  int fd;
  uint64_t size;
};

volatile uint32_t gSink;

// Reads the bytes [from, to) of the pieces end to end.
void ReadRange(const std::vector<Piece>& pieces, uint64_t from, uint64_t to, bool crc, bool mapped) {
  std::vector<char> buffer(kChunk);
  uint32_t sum = 0;
  uint64_t start = 0;
  for (const Piece& piece : pieces) {
    const uint64_t lo = std::max(from, start), hi = std::min(to, start + piece.size);
    if (lo < hi && mapped) {
      const uint64_t page = 4096, mapFrom = (lo - start) / page * page, mapTo = hi - start;
      void* map = mmap(nullptr, mapTo - mapFrom, PROT_READ, MAP_PRIVATE, piece.fd, static_cast<off_t>(mapFrom));
      if (map == MAP_FAILED) std::exit(2);
      const char* bytes = static_cast<const char*>(map);
      for (uint64_t at = lo - start - mapFrom; at < mapTo - mapFrom; at += kChunk) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, mapTo - mapFrom - at));
#ifdef MADV_POPULATE_READ
        madvise(const_cast<char*>(bytes) + at / page * page, n + at % page, MADV_POPULATE_READ);
#endif
        if (crc)
          sum = eyet3::eventio::Crc32Update(sum, bytes + at, n);
        else
          for (std::size_t i = 0; i < n; i += page) sum += static_cast<unsigned char>(bytes[at + i]);
      }
      munmap(map, mapTo - mapFrom);
    } else if (lo < hi) {
      for (uint64_t at = lo - start; at < hi - start;) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, hi - start - at));
        const ssize_t got = pread(piece.fd, buffer.data(), want, static_cast<off_t>(at));
        if (got <= 0) std::exit(2);
        if (crc) sum = eyet3::eventio::Crc32Update(sum, buffer.data(), static_cast<std::size_t>(got));
        at += static_cast<uint64_t>(got);
      }
    }
    start += piece.size;
  }
  gSink = sum;
}

}  // namespace

int main(int argc, char** argv) {
  bool crc = false, mapped = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--crc") == 0)
      crc = true;
    else if (std::strcmp(argv[arg], "--mmap") == 0)
      mapped = true;
    else
      break;
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: ParallelRead [--crc] [--mmap] N FILE...\n");
    return 2;
  }
  const int readers = std::atoi(argv[arg++]);
  std::vector<Piece> pieces;
  uint64_t total = 0;
  for (; arg < argc; ++arg) {
    const int fd = open(argv[arg], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      std::perror(argv[arg]);
      return 2;
    }
    pieces.push_back({fd, static_cast<uint64_t>(st.st_size)});
    total += static_cast<uint64_t>(st.st_size);
  }
  const auto begin = std::chrono::steady_clock::now();
  for (int k = 0; k < readers; ++k) {
    if (fork() == 0) {
      ReadRange(pieces, total * k / readers, total * (k + 1) / readers, crc, mapped);
      _exit(0);
    }
  }
  int failed = 0, status = 0;
  while (wait(&status) > 0)
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto secondsOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  const double cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  std::printf("%.6f s %.2f GB/s %ld minor faults %.3f cpu s\n", seconds, static_cast<double>(total) / seconds / 1e9,
              usage.ru_minflt, cpu);
  return failed ? 1 : 0;
}
