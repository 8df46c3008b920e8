/// @file main.cc
/// @brief The t3 tool: classify, simulate, convert, geometry, dump.

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "t3/ClassifyCommand.h"
#include "t3/Command.h"
#include "t3/DisplayCommand.h"
#include "t3/EfficiencyOption.h"
#include "Run/ExitStatus.h"
#include "t3/ExplainCommand.h"
#include "Run/ProgramFacts.h"
#include "t3/RunNames.h"

// Building the commands throws only on a clash of their options, a fault of this program that should end it.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  using namespace eyet3::tool;
  CLI::App app{"T3 classification of eye events, and the tools around it", "t3"};
  app.require_subcommand(1);
  app.footer("Run `t3 <command> --help` for the options of a command.");
  RememberCommandLine(argc, argv);
  app.set_version_flag("--version", VersionText(ThisProgram()),
                       "Show the version, the commit, the build and the libraries");

  std::vector<std::unique_ptr<Command>> commands;
  auto classify = std::make_unique<ClassifyCommand>(app);
  // Further writers of classification results add their options and observers to `classify` here.
  // Its tables are made before the report that shows them.
  AddEfficiencyOption(*classify);
  AddReportOption(*classify);
  AddExplainOption(*classify);
  commands.push_back(std::move(classify));
  commands.push_back(MakeSimulateCommand(app));
  commands.push_back(MakeConvertCommand(app));
  commands.push_back(MakeGeometryCommand(app));
  commands.push_back(MakeDumpCommand(app));
  commands.push_back(MakeDisplayCommand(app));
  commands.push_back(MakeExplainCommand(app));
  commands.push_back(MakeMergeCommand(app));
  commands.push_back(MakeCleanCommand(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is a success; every other parse error is a usage error.
    return app.exit(e) == 0 ? kExitOk : kExitFailure;
  }
  int status = kExitFailure;
  try {
    for (const auto& command : commands) {
      if (command->App().parsed()) status = command->Run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "t3: %s\n", e.what());
    status = kExitFailure;
  }
  // Returning (rather than exit()) lets the classifier's destructor print its statistics after everything else.
  std::fflush(stdout);
  return status;
}
