#include "detail/TraceArrayScanner.h"

namespace eyet3::eventio::detail {

bool ScanTraceArray(JsonScanner& scan, uint16_t* words, std::size_t capacity, TraceScan& result) {
  result = TraceScan();
  if (!scan.OpenArray()) return scan.Ok();
  std::size_t n = 0;
  const char* p = scan.Position();
  const char* const end = scan.End();
  for (;;) {
    // The words of a trace are short integers each followed by a comma or the closing bracket: they
    // are read here; anything else (white space, signs, fractions, other values) by the scanner.
    unsigned d = static_cast<unsigned char>(*p) - '0';
    if (d < 10) {
      uint32_t v = d;
      const char* q = p + 1;
      if (d != 0)
        while (q < end && q - p < 5 && (d = static_cast<unsigned char>(*q) - '0') < 10) {
          v = v * 10 + d;
          ++q;
        }
      if (q < end && (*q == ',' || *q == ']')) {
        if (v <= 0xFFFF) {
          if (n < capacity) words[n] = static_cast<uint16_t>(v);
        } else if (result.fBad == TraceScan::kNone) {
          result.fBad = n;
          result.fBadValue.fKind = JsonKind::kInt64;
          result.fBadValue.fInt = v;
        }
        ++n;
        if (*q == ']') {
          scan.Seek(q);
          scan.NextElement();
          break;
        }
        p = q + 1;
        if (p < end) continue;
      }
    }
    scan.Seek(p);
    JsonValue value;
    if (!scan.Value(value)) return false;
    if (value.fKind == JsonKind::kInt64 && value.fInt >= 0 && value.fInt <= 0xFFFF) {
      if (n < capacity) words[n] = static_cast<uint16_t>(value.fInt);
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
