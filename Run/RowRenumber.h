#pragma once
/// @file CsvRenumber.h
/// @brief Copies the rows of a shard's table into the merged table, numbering the continued file's events anew.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace eyet3::run {

/// Copies a table whose rows start "file,index,": the first `rows` rows with `base` added to the index, the rest as
/// they are. A quoted file name may hold commas and line breaks. False when the input ends inside such a row or
/// a row's index is not a number.
bool CopyRenumbered(std::istream& in, std::ostream& out, uint64_t rows, uint64_t base);

/// Adds `base` to the "index" of one explanation's line; false when it has none.
bool RenumberExplanation(std::string& line, uint64_t base);

/// Copies explanations, one JSON object a line: the first `lines` with `base` added to their "index". False when
/// the input ends before them or one has no index.
bool CopyExplanationsRenumbered(std::istream& in, std::ostream& out, uint64_t lines, uint64_t base);

}  // namespace eyet3::run
