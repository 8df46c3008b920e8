#pragma once
/// @file JsonText.h
/// @brief Looks at the text of a JSON record for why a number was refused.

#include <string_view>

namespace eyet3::eventio {

/// The first number of `text` that the parser refused, when it is a valid JSON number too large for a
/// 64-bit integer or a double (as 2^64 or 1e400 are); empty when the first refused one is not valid JSON.
std::string_view NumberOutOfRange(std::string_view text);

}  // namespace eyet3::eventio
