#pragma once
/// @file ClassNames.h
/// @brief Every spelling of every event class in one table (docs/classes.md): its words, its identifier,
/// the name of the event table and of the reports, and the label of the statistics table.

#include <string>

namespace eyet3::explain {

/// The class's name in words ("shower candidate", ...), and its identifier ("kShowerCandidate", ...); a
/// code without a name gives "class N" and "N".
std::string ClassWords(int eventClass);
std::string ClassIdentifier(int eventClass);

/// The code of a class given by any of its spellings, in any case, with blanks, underscores or hyphens
/// between the words ("horizontal_shower", "kHorizontalShower", "Horizontal Shower", "Horizontal Showers"),
/// or by its code (0 to 255); false for anything else.
bool ParseClass(const std::string& text, int& code);

/// The classes the classifier gives, one a line: code, words and every other spelling (for a refusal).
std::string ClassSpellings();

}  // namespace eyet3::explain
