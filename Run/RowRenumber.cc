#include "Run/RowRenumber.h"

#include <string>

namespace eyet3::run {

namespace {

/// Reads one CSV record (a line, or more while inside quotes) without its final line break; false at the end.
bool ReadRecord(std::istream& in, std::string& record) {
  record.clear();
  std::string line;
  bool quoted = false;
  while (std::getline(in, line)) {
    if (!record.empty() || quoted) record += '\n';
    record += line;
    for (char c : line)
      if (c == '"') quoted = !quoted;
    if (!quoted) return true;
  }
  return !record.empty() && !quoted;
}

}  // namespace

bool CopyRenumbered(std::istream& in, std::ostream& out, uint64_t rows, uint64_t base) {
  std::string record;
  for (uint64_t row = 0; row < rows; ++row) {
    if (!ReadRecord(in, record)) return false;
    // The file field: quoted (with doubled quotes inside) or plain up to the first comma.
    std::size_t at = 0;
    if (!record.empty() && record[0] == '"') {
      for (at = 1; at < record.size(); ++at) {
        if (record[at] != '"') continue;
        if (at + 1 < record.size() && record[at + 1] == '"') {
          ++at;
          continue;
        }
        break;
      }
      ++at;
    } else {
      at = record.find(',');
    }
    if (at == std::string::npos || at >= record.size() || record[at] != ',') return false;
    const std::size_t end = record.find(',', at + 1);
    const std::string digits = record.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    out << record.substr(0, at + 1) << std::stoull(digits) + base
        << (end == std::string::npos ? std::string() : record.substr(end)) << '\n';
  }
  if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
  return true;
}

bool RenumberExplanation(std::string& line, uint64_t base) {
  // The file's name comes before the index; a quote inside a JSON string is escaped, so the first ,"index":
  // of the line is the field.
  static const std::string kField = ",\"index\":";
  const std::size_t at = line.find(kField);
  if (at == std::string::npos) return false;
  const std::size_t digits = at + kField.size();
  std::size_t end = digits;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == digits) return false;
  if (base > 0)
    line.replace(digits, end - digits, std::to_string(std::stoull(line.substr(digits, end - digits)) + base));
  return true;
}

bool CopyExplanationsRenumbered(std::istream& in, std::ostream& out, uint64_t lines, uint64_t base) {
  std::string line;
  for (uint64_t n = 0; n < lines; ++n) {
    if (!std::getline(in, line) || !RenumberExplanation(line, base)) return false;
    out << line << '\n';
  }
  if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
  return true;
}

}  // namespace eyet3::run
