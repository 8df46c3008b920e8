#pragma once
/// @file HostileLayouts.h
/// @brief Damaged event streams laid out at random, family by family: frame headers whose own checksum
/// holds and whose payload checksum fails, claiming lengths drawn from series and distributions, aimed
/// at later headers, spaced with filler, mixed with valid frames. Shared by the test that bounds the
/// reader's work on them and by bench/HostileReadBench.cc.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "HostileFiles.h"

namespace eyet3::eventio::hostile {

/// The families of damage laid out by Layout.
enum class Family {
  kGeometricClaims,  ///< headers back to back claiming 32 MiB, 16 MiB, ... 1 byte, and again
  kClaimsAtHeaders,  ///< each header's claim ends where a later header starts
  kFillerSpaced,     ///< headers with claims of random lengths, spaced with filler
  kSyncAlone,        ///< sync markers back to back, no frame header behind them
  kOverLimit,        ///< headers back to back claiming more than the limit
  kValidBetween,     ///< a valid tiny frame between bad claims
  kRandomClaims,     ///< claims from random distributions, mixed with valid frames, filler and markers
};

inline constexpr Family kFamilies[] = {Family::kGeometricClaims, Family::kClaimsAtHeaders, Family::kFillerSpaced,
                                       Family::kSyncAlone,       Family::kOverLimit,       Family::kValidBetween,
                                       Family::kRandomClaims};

inline const char* FamilyName(Family f) {
  switch (f) {
    case Family::kGeometricClaims: return "geometric claims back to back";
    case Family::kClaimsAtHeaders: return "claims ending at later headers";
    case Family::kFillerSpaced: return "headers spaced with filler";
    case Family::kSyncAlone: return "sync markers alone";
    case Family::kOverLimit: return "lengths over the limit back to back";
    case Family::kValidBetween: return "a valid tiny frame between bad claims";
    case Family::kRandomClaims: return "random claims, frames, filler, markers";
  }
  return "";
}

/// A claim length drawn from one of several distributions: uniform up to `most`, log-uniform, tiny,
/// a power of two, just over a block of running values.
inline uint32_t DrawClaim(std::mt19937_64& rng, uint32_t most) {
  switch (rng() % 5) {
    case 0: return static_cast<uint32_t>(rng() % (uint64_t{most} + 1));
    case 1: return static_cast<uint32_t>(std::min<uint64_t>(most, (uint64_t{1} << (rng() % 27)) + rng() % 1024));
    case 2: return static_cast<uint32_t>(rng() % 64);
    case 3: return static_cast<uint32_t>(std::min<uint64_t>(most, uint64_t{1} << (rng() % 27)));
    default: return static_cast<uint32_t>(std::min<uint64_t>(most, (uint64_t{65536} << (rng() % 4)) + rng() % 40));
  }
}

/// A damaged stream of family `f`, about `bytes` long after its file header, drawn from `rng`; claims
/// are at most `most` bytes (the limit of a frame, or less for small files).
inline std::string Layout(Family f, std::size_t bytes, std::mt19937_64& rng, uint32_t most = 32u << 20) {
  std::string file = FileHeader();
  const std::size_t end = file.size() + bytes;
  const std::string sync(reinterpret_cast<const char*>(L::kSync), sizeof L::kSync);
  const auto filler = [&](std::size_t n) {
    const int kind = static_cast<int>(rng() % 3);
    for (std::size_t i = 0; i < n; ++i)
      file.push_back(kind == 0 ? '\0' : kind == 1 ? static_cast<char>(rng()) : "EVNT\xF3"[i % 5]);
  };
  unsigned round = 0;
  while (file.size() < end) {
    switch (f) {
      case Family::kGeometricClaims: {
        const unsigned k = round++ % 26;
        file += ClaimingHeader(std::min(most, (32u << 20) >> k));
        break;
      }
      case Family::kClaimsAtHeaders: {
        const uint32_t ahead = 1 + static_cast<uint32_t>(rng() % (rng() % 2 ? 8 : 4096));
        file += ClaimingHeader(std::min(most, (ahead - 1) * 20));
        break;
      }
      case Family::kFillerSpaced:
        file += ClaimingHeader(DrawClaim(rng, most));
        filler(rng() % (rng() % 4 == 0 ? 5000 : 40));
        break;
      case Family::kSyncAlone: file += sync; break;
      case Family::kOverLimit: file += ClaimingHeader((64u << 20) + 1 + static_cast<uint32_t>(rng() % 1000)); break;
      case Family::kValidBetween:
        for (unsigned i = 0; i < 1 + rng() % 4; ++i) file += ClaimingHeader(DrawClaim(rng, most));
        file += Frame(SmallPayload(round++));
        break;
      case Family::kRandomClaims:
        switch (rng() % 8) {
          case 0: file += Frame(SmallPayload(round++)); break;
          case 1: filler(rng() % 300); break;
          case 2: file += sync; break;
          case 3: file += ClaimingHeader((64u << 20) + 1); break;
          default: file += ClaimingHeader(DrawClaim(rng, most)); break;
        }
        break;
    }
  }
  return file;
}

}  // namespace eyet3::eventio::hostile
