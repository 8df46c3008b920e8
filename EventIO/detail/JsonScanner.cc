#include "EventIO/detail/JsonScanner.h"

#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EventIO/detail/CommaDigitMasks.h"

namespace eyet3::eventio::detail {

using simdjson::error_code;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Four hex digits at p (p + 4 <= end checked by the caller), or -1.
int32_t Hex4(const char* p) {
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = HexValue(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

/// Whether a number that a correctly rounding conversion found out of range is too large (rather
/// than too small, which the DOM parser reads as a zero of its sign). `n` is a valid JSON number.
bool Overflows(std::string_view n) {
  std::size_t i = n[0] == '-' ? 1 : 0;
  // The decimal exponent of the first nonzero digit: digits before the point, less leading zeros.
  int64_t magnitude = -1;
  bool seen = false;
  bool point = false;
  for (; i < n.size() && n[i] != 'e' && n[i] != 'E'; ++i) {
    if (n[i] == '.') {
      point = true;
      continue;
    }
    if (!seen && n[i] != '0') seen = true;
    if (seen && !point) ++magnitude;
    if (!seen && point) --magnitude;
  }
  if (!seen) return false;
  if (i < n.size()) {
    ++i;
    bool negative = false;
    if (n[i] == '+' || n[i] == '-') negative = n[i++] == '-';
    int64_t exponent = 0;
    for (; i < n.size(); ++i) exponent = exponent > 100000000 ? exponent : exponent * 10 + (n[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude >= 0;
}

// Bit counts without assuming a popcount instruction.
unsigned BitCount16(unsigned x) {
  x -= (x >> 1) & 0x5555u;
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

unsigned BitCount64(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

const char* IntegerRun(const char* p, const char* end, unsigned maxDigits, std::size_t& count) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i below = _mm_set1_epi8('0' - 1);
  const __m128i above = _mm_set1_epi8('9' + 1);
  // First 64 bytes at a time while they are digits and commas only, the element that runs over from one
  // to the next carried (whether it starts there, its digits so far, whether it opened with a zero):
  // the steps do not wait on each other. `p` stays at the start of the element the last step ended in.
  {
    bool atStart = true;
    unsigned carried = 0;
    bool zeroFirst = false;
    for (const char* q = p; end - q >= 64; q += 64) {
      uint64_t commas = 0;
      uint64_t digits = 0;
      uint64_t zeros = 0;
      for (unsigned k = 0; k < 4; ++k) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
        const __m128i d = _mm_and_si128(_mm_cmpgt_epi8(b, below), _mm_cmplt_epi8(b, above));
        commas |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, comma)))} << (16 * k);
        digits |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(d))} << (16 * k);
        zeros |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)))} << (16 * k);
      }
      if (~(commas | digits) != 0) break;
      const uint64_t starts = (commas << 1) | (atStart ? 1u : 0u);
      // Empty elements, leading zeros (also of the element carried in), elements too long.
      uint64_t bad = starts & (commas | (zeros & (digits >> 1)));
      if (zeroFirst && (digits & 1)) bad = 1;
      uint64_t longRun = digits;
      for (unsigned k = 1; k <= maxDigits; ++k) longRun &= digits >> k;
      if (longRun || carried + static_cast<unsigned>(__builtin_ctzll(~digits)) > maxDigits) bad = 1;
      if (bad || commas == 0) break;
      // The digits after the last comma belong to the element carried to the next step.
      carried = static_cast<unsigned>(__builtin_clzll(~digits));
      atStart = (commas >> 63) != 0;
      zeroFirst = carried == 1 && ((zeros >> 63) & 1);
      count += BitCount64(commas);
      p = q + 64 - carried;
    }
  }
  while (end - p >= 16) {
    // Masks of a block's commas, digits and zeros: the elements that start in it and end at a comma are
    // checked all at once (an element starts at the block's first byte and after each comma).
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto [commas, digits, clean] = MaskCommasAndDigits(b);
    const unsigned ends = commas & ((1u << clean) - 1);
    if (!ends) break;
    const unsigned last = 31 - static_cast<unsigned>(__builtin_clz(ends));
    const unsigned region = (2u << last) - 1;  // through the last comma of the clean part
    const unsigned starts = ((commas << 1) | 1u) & region;
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)));
    // An element that is empty (a comma at its start) or spelt with a leading zero.
    unsigned bad = starts & (commas | (zeros & (digits >> 1)));
    if (maxDigits < 15) {
      // An element longer than maxDigits: a run of maxDigits + 1 digits, owned by the start before it.
      unsigned run = digits;
      for (unsigned k = 1; k <= maxDigits; ++k) run &= digits >> k;
      run &= region;
      if (run) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(run));
        bad |= 1u << (31 - static_cast<unsigned>(__builtin_clz(starts & ((2u << at) - 1))));
      }
    }
    if (bad) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(bad));
      count += BitCount16(commas & ((1u << first) - 1));
      return p + first;
    }
    count += BitCount16(ends);
    p += last + 1;
  }
#else
  (void)end;
  (void)maxDigits;
  (void)count;
#endif
  return p;
}

bool JsonScanner::OpenObject() {
  ++fP;  // the '{'
  const char c = Peek();
  if (c == '}') {
    ++fP;
    return false;
  }
  if (++fDepth >= kMaxJsonDepth) return Fail(simdjson::DEPTH_ERROR);
  if (c != '"') return Fail(simdjson::TAPE_ERROR);
  return true;
}

bool JsonScanner::OpenArray() {
  ++fP;  // the '['
  if (Peek() == ']') {
    ++fP;
    return false;
  }
  if (++fDepth >= kMaxJsonDepth) return Fail(simdjson::DEPTH_ERROR);
  return fP < fEnd || Fail(simdjson::TAPE_ERROR);
}

bool JsonScanner::NextMember() {
  const char c = Peek();
  if (c == ',') {
    ++fP;
    return Peek() == '"' || Fail(simdjson::TAPE_ERROR);
  }
  if (c == '}') {
    ++fP;
    --fDepth;
    return false;
  }
  return Fail(simdjson::TAPE_ERROR);
}

bool JsonScanner::NextElement() {
  const char c = Peek();
  if (c == ',') {
    ++fP;
    SkipSpace();
    return fP < fEnd || Fail(simdjson::TAPE_ERROR);
  }
  if (c == ']') {
    ++fP;
    --fDepth;
    return false;
  }
  return Fail(simdjson::TAPE_ERROR);
}

bool JsonScanner::Key(std::string_view& key, std::size_t& keyLength, std::string& scratch, std::size_t keep) {
  bool escaped = false;
  std::string_view raw;
  if (!String(raw, escaped)) return false;
  if (!escaped) {
    key = raw;
    keyLength = raw.size();
  } else {
    scratch.clear();
    const char* p = raw.data();
    const char* end = raw.data() + raw.size();
    keyLength = 0;
    while (p < end) {
      if (*p != '\\') {
        if (keyLength++ < keep) scratch.push_back(*p);
        ++p;
      } else {
        Unescape(p, &scratch, keep, keyLength);
      }
    }
    key = scratch;
  }
  if (Peek() != ':') return Fail(simdjson::TAPE_ERROR);
  ++fP;
  SkipSpace();
  return true;
}

void JsonScanner::Unescape(const char*& p, std::string* out, std::size_t limit, std::size_t& length) {
  // p at a backslash of text String() has checked.
  const char c = p[1];
  char simple = 0;
  switch (c) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    default: break;
  }
  if (simple) {
    if (out && length < limit) out->push_back(simple);
    ++length;
    p += 2;
    return;
  }
  uint32_t cp = static_cast<uint32_t>(Hex4(p + 2));
  p += 6;
  if (cp >= 0xD800 && cp < 0xDC00) {
    const uint32_t low = static_cast<uint32_t>(Hex4(p + 2));
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    p += 6;
  }
  const std::size_t n = Utf8Length(cp);
  if (out && length + n <= limit) PutUtf8(*out, cp);
  length += n;
}

bool JsonScanner::String(std::string_view& raw, bool& escaped, std::string* out, std::size_t limit,
                         std::size_t* length) {
  const char* p = ++fP;  // past the quote
  escaped = false;
  bool ascii = true;
  for (;;) {
#if defined(__SSE2__)
    // 16 bytes at a time to the next quote, backslash, control byte or byte past ASCII (a signed
    // comparison below 0x20 finds both of the last), then on byte by byte as below.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x20);
    while (fEnd - p >= 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)), _mm_cmplt_epi8(b, control))));
      if (!special) {
        p += 16;
        continue;
      }
      p += __builtin_ctz(special);
      if (static_cast<unsigned char>(*p) < 0x80) break;
      ascii = false;
      ++p;
    }
#endif
    while (p < fEnd && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') {
      ascii &= static_cast<unsigned char>(*p) < 0x80;
      ++p;
    }
    if (p >= fEnd) return Fail(simdjson::UNCLOSED_STRING);
    if (*p == '"') break;
    if (*p != '\\') return Fail(simdjson::UNESCAPED_CHARS);
    escaped = true;
    if (p + 1 >= fEnd) return Fail(simdjson::UNCLOSED_STRING);
    const char c = p[1];
    if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
      p += 2;
      continue;
    }
    if (c != 'u' || fEnd - p < 6) return Fail(simdjson::STRING_ERROR);
    const int32_t cp = Hex4(p + 2);
    if (cp < 0 || (cp >= 0xDC00 && cp < 0xE000)) return Fail(simdjson::STRING_ERROR);
    p += 6;
    if (cp >= 0xD800 && cp < 0xDC00) {
      if (fEnd - p < 6 || p[0] != '\\' || p[1] != 'u') return Fail(simdjson::STRING_ERROR);
      const int32_t low = Hex4(p + 2);
      if (low < 0xDC00 || low >= 0xE000) return Fail(simdjson::STRING_ERROR);
      p += 6;
    }
  }
  raw = std::string_view(fP, static_cast<std::size_t>(p - fP));
  if (!ascii && !simdjson::validate_utf8(raw.data(), raw.size())) return Fail(simdjson::UTF8_ERROR);
  fP = p + 1;
  if (out || length) {
    std::size_t n = 0;
    if (!escaped) {
      n = raw.size();
      if (out) out->append(raw.data(), std::min(raw.size(), limit));
    } else {
      const char* q = raw.data();
      const char* end = raw.data() + raw.size();
      while (q < end) {
        if (*q != '\\') {
          if (out && n < limit) out->push_back(*q);
          ++n;
          ++q;
        } else {
          Unescape(q, out, limit, n);
        }
      }
    }
    if (length) *length = n;
  }
  return true;
}

bool JsonScanner::Number(JsonValue& value) {
  const char* start = fP;
  const char* p = fP;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  if (p >= fEnd || !IsDigit(*p)) return Fail(simdjson::NUMBER_ERROR);
  if (*p == '0') {
    ++p;
  } else {
    while (p < fEnd && IsDigit(*p)) ++p;
  }
  const char* intEnd = p;
  bool fraction = false;
  if (p < fEnd && *p == '.') {
    ++p;
    if (p >= fEnd || !IsDigit(*p)) return Fail(simdjson::NUMBER_ERROR);
    while (p < fEnd && IsDigit(*p)) ++p;
    fraction = true;
  }
  if (p < fEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < fEnd && (*p == '+' || *p == '-')) ++p;
    if (p >= fEnd || !IsDigit(*p)) return Fail(simdjson::NUMBER_ERROR);
    while (p < fEnd && IsDigit(*p)) ++p;
    fraction = true;
  }
  if (!EndsHere(p)) return Fail(simdjson::NUMBER_ERROR);
  value.fText = std::string_view(start, static_cast<std::size_t>(p - start));
  fP = p;
  if (!fraction) {
    const std::size_t n = static_cast<std::size_t>(intEnd - digits);
    if (n > 20) return Fail(simdjson::NUMBER_ERROR);
    uint64_t v = 0;
    for (const char* q = digits; q < intEnd; ++q)
      if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<uint64_t>(*q - '0'), &v))
        return Fail(simdjson::NUMBER_ERROR);
    if (negative) {
      if (v > uint64_t{1} << 63) return Fail(simdjson::NUMBER_ERROR);
      value.fKind = JsonKind::kInt64;
      value.fInt = static_cast<int64_t>(0 - v);
    } else if (v <= static_cast<uint64_t>(INT64_MAX)) {
      value.fKind = JsonKind::kInt64;
      value.fInt = static_cast<int64_t>(v);
    } else {
      value.fKind = JsonKind::kUint64;
      value.fUint = v;
    }
    return true;
  }
  double d = 0;
  const auto r = std::from_chars(start, p, d);
  if (r.ec == std::errc::result_out_of_range) {
    if (Overflows(value.fText)) return Fail(simdjson::NUMBER_ERROR);
    d = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != p) {
    return Fail(simdjson::NUMBER_ERROR);
  }
  value.fKind = JsonKind::kDouble;
  value.fDouble = d;
  return true;
}

Integral IntegralValue(std::string_view n, int64_t& out) {
  if (n.empty()) return Integral::kFraction;  // no spelling known: never taken as an integer
  std::size_t i = n[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  const std::size_t intFrom = i;
  while (i < n.size() && IsDigit(n[i])) ++i;
  const std::size_t intCount = i - intFrom, fracFrom = i < n.size() && n[i] == '.' ? i + 1 : i;
  i = fracFrom;
  while (i < n.size() && IsDigit(n[i])) ++i;
  const std::size_t fracCount = i - fracFrom;
  int64_t exponent = 0;
  if (i < n.size()) {  // 'e' or 'E'
    ++i;
    bool down = false;
    if (n[i] == '+' || n[i] == '-') down = n[i++] == '-';
    for (; i < n.size(); ++i) exponent = exponent > 100000000 ? exponent : exponent * 10 + (n[i] - '0');
    if (down) exponent = -exponent;
  }
  // The digits before and after the point as one run: the significant ones, and the power of ten that
  // scales them.
  const auto digit = [&](std::size_t k) { return k < intCount ? n[intFrom + k] : n[fracFrom + k - intCount]; };
  const std::size_t count = intCount + fracCount;
  std::size_t first = 0;
  while (first < count && digit(first) == '0') ++first;
  if (first == count) {
    out = 0;
    return Integral::kExact;
  }
  std::size_t last = count;
  while (digit(last - 1) == '0') --last;
  const int64_t scale = exponent - static_cast<int64_t>(fracCount) + static_cast<int64_t>(count - last);
  if (scale < 0) return Integral::kFraction;
  if (static_cast<int64_t>(last - first) + scale > 19) return Integral::kBeyond;
  uint64_t v = 0;
  for (std::size_t k = first; k < last; ++k) v = v * 10 + static_cast<uint64_t>(digit(k) - '0');
  for (int64_t k = 0; k < scale; ++k)
    if (__builtin_mul_overflow(v, 10u, &v)) return Integral::kBeyond;
  if (v > (negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX))) return Integral::kBeyond;
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return Integral::kExact;
}

bool JsonScanner::Atom(JsonValue& value) {
  const char c = *fP;
  const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
  const std::size_t n = c == 'f' ? 5 : 4;
  const error_code e = c == 't' ? simdjson::T_ATOM_ERROR : c == 'f' ? simdjson::F_ATOM_ERROR : simdjson::N_ATOM_ERROR;
  if (static_cast<std::size_t>(fEnd - fP) < n || std::memcmp(fP, word, n) != 0 || !EndsHere(fP + n)) return Fail(e);
  fP += n;
  value.fKind = c == 'n' ? JsonKind::kNull : JsonKind::kBool;
  value.fBool = c == 't';
  return true;
}

bool JsonScanner::Value(JsonValue& value) {
  switch (Peek()) {
    case '{': value.fKind = JsonKind::kObject; return Walk<false>(nullptr);
    case '[': value.fKind = JsonKind::kArray; return Walk<false>(nullptr);
    case '"': value.fKind = JsonKind::kString; return String(value.fText, value.fEscaped);
    case 't':
    case 'f':
    case 'n': return Atom(value);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return Number(value);
    default: return Fail(simdjson::TAPE_ERROR);
  }
}

bool JsonScanner::WriteValue(TextSink& out) { return Walk<true>(&out); }

template <bool kWrite>
bool JsonScanner::Walk(TextSink* out) {
  // Iterative, with the kinds of the open containers in a bit stack, so that deep nesting costs no stack.
  uint64_t kinds[kMaxJsonDepth / 64 + 1];  // bit set: an object
  const unsigned base = fDepth;
  JsonValue v;
  std::string_view raw;
  bool escaped = false;
  for (;;) {
    char c = Peek();
    if (IsDigit(c) && fDepth > base) {
      // Inside an array, a run of plain integers is passed (and written as it is spelt) in bulk.
      const unsigned level = fDepth - base - 1;
      if (!((kinds[level / 64] >> (level % 64)) & 1)) {
        std::size_t elements = 0;
        const char* run = IntegerRun(fP, fEnd, 15, elements);
        if (run != fP) {
          if (kWrite) out->append(fP, static_cast<std::size_t>(run - fP));
          fP = run;
          c = Peek();
        }
      }
    }
    bool opened = false;
    if (fSkipFrom && fP == fSkipFrom) {
      fP = fSkipTo;
    } else if (c == '{' || c == '[') {
      const bool object = c == '{';
      const unsigned level = fDepth - base;
      const bool members = object ? OpenObject() : OpenArray();
      if (!Ok()) return false;
      if (kWrite) out->Put(c);
      if (members) {
        if (object)
          kinds[level / 64] |= uint64_t{1} << (level % 64);
        else
          kinds[level / 64] &= ~(uint64_t{1} << (level % 64));
        opened = true;
      } else if (kWrite) {
        out->Put(object ? '}' : ']');
      }
    } else if (c == '"') {
      if (!String(raw, escaped)) return false;
      if (kWrite) WriteCanonicalString(*out, raw, escaped);
    } else if (!Value(v)) {
      return false;
    } else if (kWrite && (v.fKind == JsonKind::kInt64 || v.fKind == JsonKind::kUint64) && v.fText != "-0") {
      // An integer is spelt as its value is written (a minus only when negative, no leading zero, no
      // exponent), but for -0, which is 0.
      out->append(v.fText);
    } else if (kWrite) {
      char text[32];
      char* end = text;
      switch (v.fKind) {
        case JsonKind::kInt64: end = std::to_chars(text, text + sizeof text, v.fInt).ptr; break;
        case JsonKind::kUint64: end = std::to_chars(text, text + sizeof text, v.fUint).ptr; break;
        case JsonKind::kDouble: end = simdjson::internal::to_chars(text, nullptr, v.fDouble); break;
        case JsonKind::kBool: end = std::strcpy(text, v.fBool ? "true" : "false") + (v.fBool ? 4 : 5); break;
        default: end = std::strcpy(text, "null") + 4; break;
      }
      out->append(text, static_cast<std::size_t>(end - text));
    }
    // After a value (or at the first member of a container just opened): go on to the next.
    for (;;) {
      if (fDepth == base) return true;
      const unsigned level = fDepth - base - 1;
      const bool object = (kinds[level / 64] >> (level % 64)) & 1;
      if (!opened) {
        const bool more = object ? NextMember() : NextElement();
        if (!Ok()) return false;
        if (!more) {
          if (kWrite) out->Put(object ? '}' : ']');
          continue;
        }
        if (kWrite) out->Put(',');
      }
      if (object) {
        if (!String(raw, escaped)) return false;
        if (kWrite) {
          WriteCanonicalString(*out, raw, escaped);
          out->Put(':');
        }
        if (Peek() != ':') return Fail(simdjson::TAPE_ERROR);
        ++fP;
      }
      break;
    }
  }
}

template bool JsonScanner::Walk<false>(TextSink*);
template bool JsonScanner::Walk<true>(TextSink*);

void JsonScanner::WriteEscaped(TextSink& out, std::string_view unescaped) {
  const std::string_view s = unescaped;
  out.Put('"');
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + from, i - from);
    from = i + 1;
    switch (c) {
      case '"': out.append(std::string_view("\\\"")); break;
      case '\\': out.append(std::string_view("\\\\")); break;
      case '\b': out.append(std::string_view("\\b")); break;
      case '\t': out.append(std::string_view("\\t")); break;
      case '\n': out.append(std::string_view("\\n")); break;
      case '\f': out.append(std::string_view("\\f")); break;
      case '\r': out.append(std::string_view("\\r")); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(u, sizeof u);
      }
    }
  }
  out.append(s.data() + from, s.size() - from);
  out.Put('"');
}

void JsonScanner::WriteCanonicalString(TextSink& out, std::string_view raw, bool escaped) {
  if (!escaped) {
    // Checked text without escapes holds no quote, backslash or control byte: it is its own canonical form.
    out.Put('"');
    out.append(raw);
    out.Put('"');
    return;
  }
  std::string unescaped;
  unescaped.reserve(raw.size());
  const char* p = raw.data();
  const char* end = raw.data() + raw.size();
  std::size_t n = 0;
  while (p < end) {
    const char* q = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (!q) q = end;
    unescaped.append(p, q);
    p = q;
    if (p < end) Unescape(p, &unescaped, SIZE_MAX, n);
  }
  WriteEscaped(out, unescaped);
}

simdjson::error_code FirstError(std::string_view text, std::string_view checked) {
  // The grammar first: a text it takes whole is a valid document. Its strings are closed and checked,
  // and no byte outside them is a control byte, a backslash or not ASCII, so that none of the faults
  // looked for before the grammar (below) is there: one pass tells.
  JsonScanner scan(text);
  scan.PassOver(checked);
  JsonValue value;
  const error_code grammar = !scan.Value(value) ? scan.Error()
                             : scan.AtEnd()     ? simdjson::SUCCESS
                                                : simdjson::TAPE_ERROR;
  if (grammar == simdjson::SUCCESS) return grammar;
  // What the DOM parser finds before the grammar, in its order: a string left open, control bytes
  // inside strings, bad UTF-8 anywhere, no value at all.
  bool inString = false;
  bool unescaped = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (inString && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x20) unescaped = true;
      ++i;
      any = true;
    } else if (c == '"') {
      inString = !inString;
      any = true;
    } else if (inString) {
      if (static_cast<unsigned char>(c) < 0x20) unescaped = true;
    } else if (!JsonScanner::IsSpace(c)) {
      any = true;
    }
  }
  if (inString) return simdjson::UNCLOSED_STRING;
  if (unescaped) return simdjson::UNESCAPED_CHARS;
  if (!simdjson::validate_utf8(text.data(), text.size())) return simdjson::UTF8_ERROR;
  if (!any) return simdjson::EMPTY;
  // Before the grammar, the document's first and last structural bytes must match: a document that
  // opens an object (an array) must end with its closing brace (bracket).
  std::size_t first = 0;
  std::size_t last = text.size();
  while (JsonScanner::IsSpace(text[first])) ++first;
  while (JsonScanner::IsSpace(text[last - 1])) --last;
  if (text[first] == '{' && text[last - 1] != '}') return simdjson::TAPE_ERROR;
  if (text[first] == '[' && text[last - 1] != ']') return simdjson::TAPE_ERROR;
  return grammar;
}

}  // namespace eyet3::eventio::detail
