// The checksum of a file joined from its pieces: the file's own when the pieces cover it back to back and
// were read whole, and none otherwise (a run then reads the file again rather than report a wrong one).

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Run/JoinedCrc32.h"

namespace eyet3::run::test {
namespace {

uint32_t Crc(const std::string& bytes, std::size_t begin, std::size_t end) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()) + begin, static_cast<uInt>(end - begin)));
}

struct Piece {
  std::size_t fBegin, fEnd;
  bool fWhole;
};

TEST(JoinedCrc32Test, IsTheFilesOwnOnlyWhenThePiecesCoverItWhole) {
  std::string file;
  for (int i = 0; i < 3000; ++i) file.push_back(static_cast<char>(i * 37 + i / 7));
  const uint32_t whole = Crc(file, 0, file.size());
  struct Case {
    const char* fName;
    std::vector<Piece> fPieces;
    bool fKnown;
  };
  const std::vector<Case> cases = {
      {"one piece", {{0, 3000, true}}, true},
      {"back to back, an empty piece among them",
       {{0, 10, true}, {10, 10, true}, {10, 2999, true}, {2999, 3000, true}},
       true},
      {"a gap", {{0, 1000, true}, {1001, 3000, true}}, false},
      {"an overlap", {{0, 1000, true}, {999, 3000, true}}, false},
      {"a piece not read whole", {{0, 1000, true}, {1000, 2000, false}, {2000, 3000, true}}, false},
      {"short of the end", {{0, 1000, true}, {1000, 2999, true}}, false},
      {"not from the start", {{1, 3000, true}}, false},
  };
  for (const Case& c : cases) {
    JoinedCrc32 joined;
    for (const Piece& p : c.fPieces) joined.Add(p.fBegin, p.fEnd, Crc(file, p.fBegin, p.fEnd), p.fWhole);
    EXPECT_EQ(joined.Covers(file.size()), c.fKnown) << c.fName;
    if (c.fKnown) {
      EXPECT_EQ(joined.Value(), whole) << c.fName;
    }
  }
  JoinedCrc32 lost;
  lost.Add(0, 3000, whole, true);
  lost.Lose();
  EXPECT_FALSE(lost.Covers(file.size()));
}

}  // namespace
}  // namespace eyet3::run::test
