#pragma once
/// @file JsonFieldPath.h
/// @brief The names of the fields of a JSON Lines event in messages, and the words messages share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace eyet3::eventio {

/// The name of a field for a message, spelt out only when a message needs it: "name", "name[i]",
/// "name[i].sub", "name[i].sub[j]" or "name[i].sub[j][k]".
struct FieldPath {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  FieldPath(std::string_view name, std::size_t i = kNone, std::string_view sub = {}) : fName(name), fI(i), fSub(sub) {}
  FieldPath(const char* name, std::size_t i = kNone, std::string_view sub = {}) : fName(name), fI(i), fSub(sub) {}
  /// The path of element j of this array field.
  FieldPath At(std::size_t j) const {
    FieldPath p = *this;
    (p.fJ == kNone ? p.fJ : p.fK) = j;
    return p;
  }
  std::string Text() const;

  std::string_view fName;
  std::size_t fI;
  std::string_view fSub;
  std::size_t fJ = kNone;
  std::size_t fK = kNone;
};

/// "name[i]" and "name[i].sub", the field names of messages.
std::string IndexedField(const char* name, std::size_t i);
std::string IndexedField(const char* name, std::size_t i, const char* sub);

/// A key as it may be shown in a message: printable ASCII only, at most 40 characters.
std::string Printable(std::string_view key);
/// "(lo..hi)".
std::string RangeText(int64_t lo, int64_t hi);
/// The message of a grammatical number too large for the parser.
std::string NumberOutOfRangeMessage(std::string_view number);

}  // namespace eyet3::eventio
