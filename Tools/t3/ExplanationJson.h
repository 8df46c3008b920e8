#pragma once
/// @file ExplanationJson.h
/// @brief An explanation as one JSON object (the fields are described in docs/explanation-json.md).

#include <cstdint>
#include <string>

#include "Explain/Explanation.h"

namespace eyet3::tool {

/// Where the explained event came from.
struct ExplainedOrigin {
  std::string file;    ///< the input as given ("<sample>" for the built-in sample)
  uint64_t index = 0;  ///< position of the event in it, from 0
};

/// The explanation as one line of compact JSON (no newline at the end).
std::string ExplanationJson(const explain::Explanation& explanation, const ExplainedOrigin& origin);

}  // namespace eyet3::tool
