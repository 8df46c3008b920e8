#pragma once
/// @file ExplainCommand.h
/// @brief `t3 explain`: why one event got its class; `t3 classify --explain`: the same for every event.

#include <memory>

#include "t3/ClassifyCommand.h"
#include "t3/Command.h"

namespace eyet3::tool {

/// `t3 explain [FILE] (--event N | --index I) [--json]`.
std::unique_ptr<Command> MakeExplainCommand(CLI::App& parent);

/// Adds `--explain FILE.jsonl` to `t3 classify`: one explanation object per event.
void AddExplainOption(ClassifyCommand& classify);

}  // namespace eyet3::tool
