#pragma once
/// @file TextSink.h
/// @brief Where written JSON text goes: appended to a string, or only compared with a text expected
/// (so that a text already in its canonical form is confirmed without a copy of it).

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace eyet3::eventio::detail {

class TextSink {
 public:
  explicit TextSink(std::string& out) : fOut(&out) {}
  explicit TextSink(std::string_view expected) : fExpected(expected) {}

  void append(const char* p, std::size_t n) {
    if (fOut) {
      fOut->append(p, n);
    } else if (fMatch && n <= fExpected.size() - fAt && std::memcmp(fExpected.data() + fAt, p, n) == 0) {
      fAt += n;
    } else {
      fMatch = false;
    }
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void Put(char c) { append(&c, 1); }
  /// Comparing: whether everything written so far is the whole text expected.
  bool Matches() const { return fMatch && fAt == fExpected.size(); }

 private:
  std::string* fOut = nullptr;
  std::string_view fExpected;
  std::size_t fAt = 0;
  bool fMatch = true;
};

}  // namespace eyet3::eventio::detail
