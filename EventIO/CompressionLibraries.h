#pragma once
/// @file CompressionLibraries.h
/// @brief The libraries that read and write the compressed event files, with their versions.

#include <string>
#include <utility>
#include <vector>

namespace eyet3::eventio {

/// Name and version of each library behind the compressed files, in a fixed order: zstd's version as
/// loaded at run time (the shared library may be newer than its header), ISA-L's as built (it has no
/// call that tells).
std::vector<std::pair<std::string, std::string>> CompressionLibraryVersions();

}  // namespace eyet3::eventio
