/*
 * Gathers the version facts once for the whole process, from constants fixed at build time and
 * from the libraries, and formats them as text. It also holds one process-wide copy of the command
 * line, which is empty until RememberCommandLine has run.
 */
#include "Run/ProgramFacts.h"

#include <CLI/Version.hpp>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "EventIO/CompressionLibraries.h"
#include "GitCommit.h"

namespace eyet3::run {

const ProgramFacts& ThisProgram() {
  // Built on the first call and kept until exit, so callers may hold the returned reference.
  static const ProgramFacts facts = [] {
    ProgramFacts f;
    f.fVersion = T3_VERSION;
    f.fGitCommit = T3_GIT_COMMIT;
    f.fBuildType = T3_BUILD_TYPE;
    f.fCompiler = T3_COMPILER;
    const std::string json = std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                             std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                             std::to_string(NLOHMANN_JSON_VERSION_PATCH);
    // zlib as loaded at run time: the shared library may be newer than the header.
    f.fLibraries = {
        {"simdjson", T3_SIMDJSON_VERSION}, {"zlib", zlibVersion()}, {"CLI11", CLI11_VERSION}, {"nlohmann_json", json}};
    for (auto& library : eventio::CompressionLibraryVersions()) f.fLibraries.push_back(std::move(library));
    return f;
  }();
  return facts;
}

std::string VersionText(const ProgramFacts& facts) {
  std::string text = facts.fName + " " + facts.fVersion + "\n";
  text += "commit " + facts.fGitCommit + "\n";
  text += "build type " + facts.fBuildType + ", compiler " + facts.fCompiler + "\n";
  text += "libraries:";
  for (const auto& [name, version] : facts.fLibraries) text += " " + name + " " + version;
  return text + "\n";
}

}  // namespace eyet3::run

namespace eyet3::run {

namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

// Copies the strings and replaces an earlier list, so a reference obtained from CommandLine sees
// the new arguments.
void RememberCommandLine(int argc, char** argv) { Arguments().assign(argv, argv + argc); }

const std::vector<std::string>& CommandLine() { return Arguments(); }

}  // namespace eyet3::run
