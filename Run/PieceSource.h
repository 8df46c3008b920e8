#pragma once
/// @file PieceSource.h
/// @brief The bytes a reader of one piece of an input takes: the input's file header (an event stream's),
/// then the piece's bytes, so that the piece reads as the whole input would from there on.

#include <cstdint>
#include <memory>
#include <string>

#include "EventIO/InputBuffer.h"

namespace eyet3::run {

/// Where the bytes of a piece lie, and what is counted of them.
struct PieceBytes {
  int fFd = -1;              ///< the file (or the spool that holds the input), read with pread
  bool fOwnsFd = false;      ///< closed with the source
  uint64_t fBase = 0;        ///< offset of the input's byte 0 in fFd
  std::string fPrefix;       ///< bytes put before the piece (an event stream's file header), else empty
  uint64_t fBegin = 0;       ///< the piece's first byte
  uint64_t fCountEnd = 0;    ///< line breaks and the checksum count the bytes [fBegin, fCountEnd)
  uint64_t fLimit = 0;       ///< bytes past it are not read (what lies past fCountEnd only decides verdicts)
  bool fExactLimit = false;  ///< the input holds every byte below fLimit: an earlier end is a read error
  bool fSum = false;         ///< keep the CRC-32 of the counted bytes
  std::string fEndError;     ///< a read error met at fLimit instead of the end (the input was cut short)
  /// Instead of fFd: the input's bytes from fBegin - fSkip on, read in order (a compressed file's frames
  /// decompressed from the one that holds fBegin).
  std::unique_ptr<eventio::ByteSource> fStream;
  uint64_t fSkip = 0;
};

/// A ByteSource over a piece; the reader's offsets count from the prefix's first byte. Reads by offset too,
/// as a regular file's source does, so that the reader's own bounds on damage hold on a piece as on a file.
class PieceSource : public eventio::ByteSource {
 public:
  explicit PieceSource(PieceBytes bytes) : fBytes(std::move(bytes)), fAt(fBytes.fBegin) {}
  ~PieceSource() override;
  PieceSource(const PieceSource&) = delete;
  PieceSource& operator=(const PieceSource&) = delete;

  long Read(char* dst, std::size_t n, std::string& error) override;
  uint64_t Size() const override { return fBytes.fPrefix.size() + (fBytes.fLimit - fBytes.fBegin); }
  bool CanReadAt() const override { return !fBytes.fStream; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) override;

  /// Line breaks among the counted bytes read so far.
  uint64_t Lines() const { return fLines; }
  /// CRC-32 of the counted bytes read so far (with fSum).
  uint32_t Crc32() const { return fCrc; }
  /// Whether every counted byte has been read.
  bool CountedAll() const { return fAt >= fBytes.fCountEnd; }
  /// Input offset of the reader's byte 0 (its offsets plus this are the input's).
  uint64_t Delta() const { return fBytes.fBegin - fBytes.fPrefix.size(); }

 private:
  long ReadInput(char* dst, std::size_t n, uint64_t at, std::string& error) const;

  PieceBytes fBytes;
  std::size_t fPrefixUsed = 0;
  uint64_t fAt;
  uint64_t fLines = 0;
  uint32_t fCrc = 0;
};

/// An event stream's file header, read from the start of `source`: as many bytes as its length field says (bytes
/// 12 to 15), at most StreamLayout::kMaxFileHeaderSize. False with `error` set when not even the header's fixed
/// part could be read.
bool ReadStreamHeader(eventio::ByteSource& source, std::string& header, std::string& error);

}  // namespace eyet3::run
