#pragma once
/// @file ExplanationText.h
/// @brief An explanation in plain words, and its few decisive steps for the pictures.

#include <string>
#include <vector>

#include "Explain/Explanation.h"

namespace eyet3::explain {

/// The story of the event: a title line, one decision a line, and a last line with the class.
std::string ExplanationText(const Explanation& explanation);

/// The few steps that made the class, shortest first: the rule that set the final class with its numbers,
/// each fit's verdict, and how many pixels each rejection loop removed.
std::vector<std::string> DecisiveSteps(const Explanation& explanation);

}  // namespace eyet3::explain
