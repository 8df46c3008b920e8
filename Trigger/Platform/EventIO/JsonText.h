#pragma once
/// @file JsonText.h
/// @brief Looks at the text of a JSON record where the parsed document no longer tells: the spelling
/// of a number, and why a number was refused.

#include <cstddef>
#include <string_view>

namespace eyet3::eventio {

/// The first number of `text` that the parser refused, when it is a valid JSON number too large for a
/// 64-bit integer or a double (as 2^64 or 1e400 are); empty when the first refused one is not valid JSON.
std::string_view NumberOutOfRange(std::string_view text);

/// The text of the value of member `key` of element `index` of the array that is member `array` of the
/// top-level object of `text`, a valid JSON document; empty when there is none (or a key is escaped).
std::string_view MemberText(std::string_view text, std::string_view array, std::size_t index, std::string_view key);

}  // namespace eyet3::eventio
