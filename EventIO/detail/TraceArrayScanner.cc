#include "EventIO/detail/TraceArrayScanner.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EventIO/detail/CommaDigitMasks.h"

namespace eyet3::eventio::detail {

namespace {

/// The value of the n (1..8) decimal digits at p, 8 bytes readable there.
uint32_t DigitsValue(const char* p, unsigned n) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  // The n digits moved to the top bytes (zeros before them), then summed in pairs, fours and eights.
  uint64_t d = ((x ^ 0x3030303030303030u) & (~uint64_t{0} >> (64 - 8 * n))) << (8 * (8 - n));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
  d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
  return static_cast<uint32_t>(d);
}

/// The word that starts the 8 bytes at p and its value, when it is 1 to 5 digits spelt as JSON spells an
/// integer (no leading zero), or those digits and ".0" (as programs that hold traces in floats write
/// them) when they are a word's value, followed by a comma or a closing bracket: returns the length of the
/// word, else 0.
unsigned ShortInteger(const char* p, uint32_t& value) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  const uint64_t v = x ^ 0x3030303030303030u;  // digit bytes become 0..9
  const uint64_t other = ((v + 0x7676767676767676u) | v) & 0x8080808080808080u;
  if (other == 0) return 0;
  const unsigned n = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
  if (n == 0 || n > 5 || (n > 1 && (v & 0xFF) == 0)) return 0;
  unsigned length = n;
  if (p[n] == '.' && p[n + 1] == '0') length = n + 2;  // n + 2 <= 7: within the 8 bytes
  const char delimiter = p[length];
  if (delimiter != ',' && delimiter != ']') return 0;
  value = DigitsValue(p, n);
  // A float out of range is quoted as written: the scanner reads it.
  return length != n && value > 0xFFFF ? 0 : length;
}

/// Words with their commas, 16 bytes at a time: the masks of the commas and digits of a block tell
/// where each word ends without reading it byte by byte. Reads words while they are 1 to 5 digits (no
/// leading zero) each followed by a comma, and stops at the first that is not (or that runs into the
/// end of the block's clean part), or at a block's start once `enough()`: returns the position of that
/// word. 32 bytes must be readable at p.
#if defined(__SSE2__)
template <typename Store, typename Enough>
const char* CommaSeparatedWords(const char* p, const char* end, Store&& store, Enough&& enough) {
  while (end - p >= 32 && !enough()) {
    const CommaDigitMasks m = MaskCommasAndDigits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const unsigned clean = m.clean;
    unsigned ends = m.commas & ((1u << clean) - 1);
    unsigned start = 0;
    while (ends) {
      const unsigned c = static_cast<unsigned>(__builtin_ctz(ends));
      const unsigned n = c - start;
      if (n == 0 || n > 5 || (n > 1 && p[start] == '0')) return p + start;
      store(DigitsValue(p + start, n));
      start = c + 1;
      ends &= ends - 1;
    }
    if (clean < 16 || start == 0) return p + start;
    p += start;
  }
  return p;
}
#endif

}  // namespace

bool ScanTraceArray(JsonScanner& scan, uint16_t* words, std::size_t capacity, TraceScan& result) {
  result = TraceScan();
  if (!scan.OpenArray()) return scan.Ok();
  std::size_t n = 0;
  const char* p = scan.Position();
  const char* const end = scan.End();
  // A word read: stored while there is room, counted always; the first beyond 16 bits is kept for the message.
  const auto take = [&](uint32_t w) {
    if (w <= 0xFFFF) {
      if (n < capacity) words[n] = static_cast<uint16_t>(w);
    } else if (result.fBad == TraceScan::kNone) {
      result.fBad = n;
      result.fBadValue.fKind = JsonKind::kInt64;
      result.fBadValue.fInt = w;
    }
    ++n;
  };
  for (;;) {
    // The words of a trace are short integers each followed by a comma or the closing bracket: they
    // are read here, by blocks of 16 bytes, or one at a time from 8 bytes (the last one, say); anything
    // else (white space, signs, fractions, other values, the last bytes of the text) by the scanner.
#if defined(__SSE2__)
    if (n >= capacity) {
      // Past the room, words are only counted (and looked at for the first out of range, while none is
      // known: words of up to 4 digits cannot be).
      std::size_t counted = 0;
      p = IntegerRun(p, end, result.fBad == TraceScan::kNone ? 4 : 15, counted);
      n += counted;
    }
    p = CommaSeparatedWords(p, end, take, [&] { return n >= capacity; });
#endif
    uint32_t v = 0;
    const unsigned length = end - p >= 8 ? ShortInteger(p, v) : 0;
    if (length) {
      take(v);
      p += length;
      if (*p == ',') {
        ++p;
        continue;
      }
      scan.Seek(p);
      scan.NextElement();  // the closing bracket
      break;
    }
    scan.Seek(p);
    JsonValue value;
    if (!scan.Value(value)) return false;
    // Integers spelt with a point or an exponent (1.0, 1e0) are words too.
    int64_t word = -1;
    if (value.fKind == JsonKind::kDouble && IntegralValue(value.fText, word) != Integral::kExact) word = -1;
    if (value.fKind == JsonKind::kInt64) word = value.fInt;
    if (word >= 0 && word <= 0xFFFF) {
      if (n < capacity) words[n] = static_cast<uint16_t>(word);
    } else if (result.fBad == TraceScan::kNone) {
      result.fBad = n;
      result.fBadValue = value;
    }
    ++n;
    if (!scan.NextElement()) {
      if (!scan.Ok()) return false;
      break;
    }
    p = scan.Position();
  }
  result.fCount = n;
  return true;
}

}  // namespace eyet3::eventio::detail
