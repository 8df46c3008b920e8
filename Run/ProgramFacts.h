#pragma once
/// @file ProgramFacts.h
/// @brief What a run's outputs say about the program that made them: `t3 --version` and the summary.

#include <string>
#include <utility>
#include <vector>

namespace eyet3::run {

/// The program's version, the commit it was built from, how, and the versions of the libraries it uses.
struct ProgramFacts {
  std::string fName = "t3";
  std::string fVersion;
  std::string fGitCommit;  ///< "-modified" appended when the sources differed from the commit
  std::string fBuildType;
  std::string fCompiler;
  std::vector<std::pair<std::string, std::string>> fLibraries;  ///< name and version, in a fixed order
};

/// The facts of this program.
const ProgramFacts& ThisProgram();
/// The facts as `t3 --version` prints them, one per line.
std::string VersionText(const ProgramFacts& facts);

}  // namespace eyet3::run

namespace eyet3::run {

/// Keeps the command line for the summaries (main calls it first).
void RememberCommandLine(int argc, char** argv);
/// The command line as given, the program name first.
const std::vector<std::string>& CommandLine();

}  // namespace eyet3::run
