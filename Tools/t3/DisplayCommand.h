#pragma once
/// @file DisplayCommand.h
/// @brief `t3 display`: the picture of one classified event as SVG; `t3 classify --report`: the run as HTML.

#include <memory>

#include "t3/ClassifyCommand.h"
#include "t3/Command.h"

namespace eyet3::tool {

/// `t3 display [FILE] (--event N | --index I) [-o OUT.svg]`.
std::unique_ptr<Command> MakeDisplayCommand(CLI::App& parent);

/// Adds `--report FILE` to `t3 classify`: the run's summary with event displays as one HTML file.
void AddReportOption(ClassifyCommand& classify);

}  // namespace eyet3::tool
