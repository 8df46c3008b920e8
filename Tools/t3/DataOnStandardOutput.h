#pragma once
/// @file DataOnStandardOutput.h
/// @brief An output named "-": a table or a report on standard output, the tool's own lines moved aside.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace eyet3::tool {

/// Of the output options `names` of `app`, the one given as "-" (empty when none). Sets `error` when two are,
/// or when one is that cannot be (`refused`: an option whose file the library opens by name).
std::string OutputOnStandardOutput(const CLI::App& app, const std::vector<std::string>& names,
                                   const std::vector<std::string>& refused, std::string& error);

/// Keeps standard output for an output's data and sends everything else written there (the classifier's
/// reports and statistics, the tool's summaries) to standard error from then on. Call it before the first line.
void ClaimStandardOutput();
/// Where an output named "-" writes: the descriptor ClaimStandardOutput kept aside, else standard output.
int DataOutputDescriptor();

}  // namespace eyet3::tool
