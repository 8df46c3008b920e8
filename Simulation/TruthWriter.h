#pragma once
/// @file TruthWriter.h
/// @brief Writes an event's truth as one compact JSON object, with fixed number formats.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace eyet3::sim {

/// Builds {"key":value,...} in the order of the calls; numbers are printed with a fixed format
/// so that the same values always give the same text.
class TruthWriter {
 public:
  void Clear() { fBody.clear(); }
  void Add(const char* key, const std::string& value) {
    Key(key);
    fBody += '"';
    fBody += value;  // the simulator's own names: no characters that need escaping
    fBody += '"';
  }
  void Add(const char* key, const char* value) { Add(key, std::string(value)); }
  void Add(const char* key, long long value) {
    Key(key);
    fBody += std::to_string(value);
  }
  void Add(const char* key, int value) { Add(key, static_cast<long long>(value)); }
  void Add(const char* key, unsigned value) { Add(key, static_cast<long long>(value)); }
  /// A number with `decimals` digits after the point.
  void Add(const char* key, double value, int decimals) {
    Key(key);
    fBody += Number(value, decimals);
  }
  void Add(const char* key, const std::vector<unsigned>& values) {
    Key(key);
    fBody += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) fBody += ',';
      fBody += std::to_string(values[i]);
    }
    fBody += ']';
  }
  void Add(const char* key, const std::vector<double>& values, int decimals) {
    Key(key);
    fBody += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) fBody += ',';
      fBody += Number(values[i], decimals);
    }
    fBody += ']';
  }
  /// An array of [column,row] pairs.
  void AddPixels(const char* key, const std::vector<std::pair<int, int>>& pixels) {
    Key(key);
    fBody += '[';
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (i) fBody += ',';
      fBody += '[' + std::to_string(pixels[i].first) + ',' + std::to_string(pixels[i].second) + ']';
    }
    fBody += ']';
  }

  /// The object written so far.
  std::string Json() const { return '{' + fBody + '}'; }

 private:
  void Key(const char* key) {
    if (!fBody.empty()) fBody += ',';
    fBody += '"';
    fBody += key;
    fBody += "\":";
  }
  static std::string Number(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos)
      s = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
    return s;
  }

  std::string fBody;
};

}  // namespace eyet3::sim
