#pragma once
/// @file Wire.h
/// @brief Little helpers that put numbers and strings into bytes and take them out again, for the pipes
/// between the parent and its worker processes (both ends are the same program on the same machine).

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace eyet3::run {

/// Appends values to a byte string.
class WireWriter {
 public:
  template <class T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    fBytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutString(const std::string& text) {
    Put<uint64_t>(text.size());
    fBytes += text;
  }
  std::string& Bytes() { return fBytes; }

 private:
  std::string fBytes;
};

/// Takes values back out in the same order; every Get fails (and stays failed) past the end.
class WireReader {
 public:
  explicit WireReader(const std::string& bytes) : fBytes(bytes) {}
  template <class T>
  bool Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!fOk || fBytes.size() - fPos < sizeof value) return fOk = false;
    std::memcpy(&value, fBytes.data() + fPos, sizeof value);
    fPos += sizeof value;
    return true;
  }
  bool GetString(std::string& text) {
    uint64_t n = 0;
    if (!Get(n) || fBytes.size() - fPos < n) return fOk = false;
    text.assign(fBytes, fPos, n);
    fPos += n;
    return true;
  }
  bool AtEnd() const { return fOk && fPos == fBytes.size(); }

 private:
  const std::string& fBytes;
  std::size_t fPos = 0;
  bool fOk = true;
};

}  // namespace eyet3::run
