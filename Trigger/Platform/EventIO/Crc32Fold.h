#pragma once
/// @file Crc32Fold.h
/// @brief CRC-32 of the zlib polynomial, by carry-less multiplication where the processor has it.

#include <cstddef>
#include <cstdint>

namespace eyet3::eventio {

/// CRC-32 (zlib's polynomial and conditioning) of n bytes; the same value as zlib's crc32, computed by
/// folding with carry-less multiplication on processors that have it, else by zlib.
uint32_t Crc32Fold(const void* data, std::size_t n);
/// The same, always by zlib.
uint32_t Crc32Zlib(const void* data, std::size_t n);

}  // namespace eyet3::eventio
