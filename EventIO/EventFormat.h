#pragma once
/// @file EventFormat.h
/// @brief The two on-disk forms of event files and the limits every reader enforces.

#include <cstddef>
#include <cstdint>

/// The form of an event file, told by its first bytes.
enum class EventFormat {
  kJsonLines,    ///< one JSON object per line
  kEventStream,  ///< the framed, checksummed binary stream
};

/// Readable name of a form: "JSON Lines" or "event stream".
const char* GetEventFormatName(EventFormat format);

/// How the bytes of an event file are compressed; a reader tells it by the first bytes, as the form.
enum class EventCompression {
  kNone,
  kGzip,  ///< gzip members (RFC 1952), written at the fast level 1
  kZstd,  ///< Zstandard frames, written at level 3 (the library's default, fast)
};

/// Readable name of a compression: "none", "gzip" or "zstd".
const char* GetEventCompressionName(EventCompression compression);

/// Limits that keep a hostile file from making a reader allocate without bound.
struct EventFileLimits {
  /// Largest JSON line or binary event payload accepted, in bytes.
  static constexpr std::size_t kMaxEventBytes = std::size_t{64} << 20;
};

namespace eyet3::eventio {}
/// The event files' namespace under its first name, for code written against version 0.1.
namespace EventIO = eyet3::eventio;
