/*
 * Builds a parser check that tests the option's text, leaves it unchanged and returns an empty
 * string for success or a message for failure.
 */
#include "t3/IntegerRange.h"

#include <cerrno>
#include <cstdlib>

namespace eyet3::tool {

CLI::Validator IntegerRange(int64_t min, uint64_t max) {
  const std::string range = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) -> std::string {
        const bool negative = !text.empty() && text[0] == '-';
        const std::size_t digits = negative || (!text.empty() && text[0] == '+') ? 1 : 0;
        bool ok = text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
        if (ok) {
          // Cleared first, because the conversions set errno on overflow but do not reset it on
          // success.
          errno = 0;
          if (negative) {
            const long long value = std::strtoll(text.c_str(), nullptr, 10);
            ok = errno == 0 && value >= min;
          } else {
            // Unsigned, since values above the largest long long must still fit.
            const unsigned long long value = std::strtoull(text.c_str() + digits, nullptr, 10);
            ok = errno == 0 && value <= max;
          }
        }
        return ok ? std::string() : "must be " + range + ", not " + text;
      },
      range);
}

}  // namespace eyet3::tool
