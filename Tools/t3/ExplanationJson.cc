#include "t3/ExplanationJson.h"

#include <nlohmann/json.hpp>

namespace eyet3::tool {

namespace {

// Numbers that are whole and fit an integer are written as integers; a value that is not a number (a
// share of triggered pixels when none triggered) is written as null.
nlohmann::ordered_json Number(double value) {
  if (value > -9.0e15 && value < 9.0e15 && value == static_cast<double>(static_cast<long long>(value)))
    return static_cast<long long>(value);
  return value;
}

nlohmann::ordered_json Values(const std::vector<explain::NamedValue>& values) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const explain::NamedValue& v : values) object[v.name] = Number(v.value);
  return object;
}

}  // namespace

std::string ExplanationJson(const explain::Explanation& explanation, const ExplainedOrigin& origin) {
  nlohmann::ordered_json json;
  json["schema"] = "t3-explanation/1";
  json["file"] = origin.file;
  json["index"] = origin.index;
  if (explanation.hasEventNo)
    json["event"] = explanation.eventNo;
  else
    json["event"] = nullptr;
  json["class"] = explanation.finalClass;
  json["class_name"] = explain::ClassIdentifier(explanation.finalClass);
  json["class_words"] = explain::ClassWords(explanation.finalClass);
  nlohmann::ordered_json decisions = nlohmann::ordered_json::array();
  for (const explain::Decision& d : explanation.decisions) {
    nlohmann::ordered_json decision;
    decision["rule"] = d.rule;
    decision["text"] = d.text;
    decision["values"] = Values(d.values);
    decision["limits"] = Values(d.limits);
    decision["outcome"] = d.outcome;
    decision["class"] = d.eventClass;
    decision["sets_class"] = d.setsClass;
    decisions.push_back(std::move(decision));
  }
  json["decisions"] = std::move(decisions);
  // Text written by the classifier's callers need not be UTF-8: replace what is not, rather than throw.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace eyet3::tool
