#pragma once
/// @file ToolRecorder.h
/// @brief The one explanation recorder of the tool's classifications, shared by everything that explains.

#include "Explain/ExplanationRecorder.h"
#include "T3/EyeEventClassifier.h"

namespace eyet3::tool {

/// Sets the tool's recorder as the classifier's observer (once; later calls find it set) and returns it:
/// after each classification it holds that event's explanation. It lives until the program ends.
explain::ExplanationRecorder& ListenToClassifier(EyeEventClassifier& classifier);

}  // namespace eyet3::tool
