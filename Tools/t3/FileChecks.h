#pragma once
/// @file FileChecks.h
/// @brief Checks on paths made before a command writes anything.

#include <cstddef>
#include <string>
#include <vector>

namespace eyet3::tool {

/// Whether two paths name one existing file (same device and inode); "-" names no file.
bool SameFile(const std::string& a, const std::string& b);
/// Whether `path` names the regular file this process reads as standard input; "-" names no file.
bool IsStandardInput(const std::string& path);
/// The absolute name of `path` with links, "." and ".." resolved as far as the path exists; "-" stays "-".
std::string ResolvedName(const std::string& path);
/// Whether two paths name one file: the same resolved name, or one existing file; "-" names no file.
bool SameName(const std::string& a, const std::string& b);
/// For each path, how many of those before it name the same file (as SameName tells): each name resolved
/// and each file looked up once, so that a season of many run files costs no pass over every pair.
std::vector<std::size_t> EarlierSameNames(const std::vector<std::string>& paths);
/// Empty when no output is one of the inputs or another output, else the message that says which.
/// Writing an output over an input would destroy it before it is read.
std::string CheckOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
/// The same, the message starting with the option of the output at fault (`names` parallel to `outputs`).
std::string CheckOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                              const std::vector<std::string>& names);
/// Whether `path` can be opened for writing; leaves an existing file as it was and removes one it had to create.
bool CanWrite(const std::string& path, std::string& error);

}  // namespace eyet3::tool
