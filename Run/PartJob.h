#pragma once
/// @file PartJob.h
/// @brief One piece of work the parent hands a worker process: a byte range of an input, or a range of
/// the built-in sample.

#include <cstdint>
#include <string>

#include "EventIO/EventFormat.h"

namespace eyet3::run {

struct PartJob {
  enum Source : uint8_t {
    kFile,    ///< a regular file, opened by the worker by its name
    kSpool,   ///< an input the parent copies into its spool file (standard input, a pipe)
    kSample,  ///< events of the built-in sample
    kFrames,  ///< a compressed file of independent frames, read by the worker from the frame that holds fBegin
  };
  uint64_t fSeq = 0;
  Source fSource = kFile;
  std::string fPath;  ///< the input's name (the file to open for kFile)
  EventFormat fFormat = EventFormat::kEventStream;
  std::string fHeader;  ///< an event stream's file header, read again before the part's frames
  uint64_t fBase = 0;   ///< offset of the input's first byte in the spool (kSpool)
  uint64_t fBegin = 0;  ///< the part: reader steps that start in [fBegin, fEnd); the sample: event numbers
  uint64_t fEnd = 0;
  uint64_t fLimit = 0;  ///< bytes of the input that may be read (what lies past fEnd only decides verdicts)
  bool fAtEnd = false;  ///< fEnd is the input's end: the reader's own end of file belongs to this part
  /// Why the input's bytes end at fLimit when they were not all read (a compressed input cut short): the
  /// part's reader meets this read error there, as the whole input's reader does.
  std::string fEndError;
  /// Position in the input of the part's first step (the sample: of its first event), for a selection by position.
  uint64_t fIndexBase = 0;
};

std::string EncodePartJob(const PartJob& job);
bool DecodePartJob(const std::string& bytes, PartJob& job);

}  // namespace eyet3::run
