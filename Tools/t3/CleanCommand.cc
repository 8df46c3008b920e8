/// @file CleanCommand.cc
/// @brief `t3 clean [DIR...]`: removes the temporary files that runs stopped before their end left behind.

#include <cstdio>
#include <string>
#include <vector>

#include "t3/Command.h"
#include "Run/ExitStatus.h"
#include "Run/OutputFile.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

// Takes the given folders one after another, has RemoveStaleTemporaries delete the leftovers in
// each, and turns its error text into the exit status. The parser must have filled fDirs before
// Run() reads it.
class CleanCommand : public Command {
 public:
  explicit CleanCommand(CLI::App& parent)
      : Command(parent.add_subcommand("clean", "Remove the temporary files of outputs left by killed runs")) {
    CLI::App& app = App();
    app.footer(
        "Every output is written to a temporary file beside it (.NAME.partial-XXXXXX) and renamed when the\n"
        "run ends; a run that was killed leaves its temporary files. This removes those in each DIR (default:\n"
        "the current folder, not its subfolders) that no running t3 is writing, naming each one.\n"
        "Exit status: 0 done, 2 a folder that cannot be read.");
    app.add_option("DIR", fDirs, "Folders to clean (default .)")->type_name("DIR");
  }

  int Run() override {
    if (fDirs.empty()) fDirs.emplace_back(".");
    int status = kExitOk;
    for (const std::string& dir : fDirs) {
      // A fresh error text for each folder keeps one folder's failure from being reported again
      // for the next.
      std::string error;
      for (const std::string& path : RemoveStaleTemporaries(dir, "", error)) std::printf("removed %s\n", path.c_str());
      // A failure does not end the loop, so later folders are still cleaned. Nothing sets status
      // back to kExitOk, so one bad folder among three still gives kExitFailure.
      if (!error.empty()) {
        std::fprintf(stderr, "t3: clean: %s\n", error.c_str());
        status = kExitFailure;
      }
    }
    return status;
  }

 private:
  std::vector<std::string> fDirs;
};

}  // namespace

std::unique_ptr<Command> MakeCleanCommand(CLI::App& parent) { return std::make_unique<CleanCommand>(parent); }

}  // namespace eyet3::tool
