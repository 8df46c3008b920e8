#pragma once
/// @file RunNames.h
/// @brief The tool names the run library's classes as its own: a command is a thin layer over a run.

namespace eyet3::run {}

namespace eyet3::tool {
using namespace eyet3::run;
}  // namespace eyet3::tool
