#pragma once
/// @file Command.h
/// @brief One subcommand of the t3 tool, and the makers of all of them.

#include <memory>

#include <CLI/CLI.hpp>

namespace eyet3::tool {

/// One subcommand: it registers its options on construction; Run() does the work once they are parsed.
class Command {
 public:
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  /// The subcommand's own parser.
  CLI::App& App() { return *fApp; }
  /// Does the work and returns the exit status (ExitStatus.h).
  virtual int Run() = 0;

 protected:
  explicit Command(CLI::App* app) : fApp(app) {}

 private:
  CLI::App* fApp;
};

/// `t3 simulate`: writes simulated events with their truth.
std::unique_ptr<Command> MakeSimulateCommand(CLI::App& parent);
/// `t3 convert`: JSON Lines to event stream and back.
std::unique_ptr<Command> MakeConvertCommand(CLI::App& parent);
/// `t3 geometry`: the station geometry as a table.
std::unique_ptr<Command> MakeGeometryCommand(CLI::App& parent);
/// `t3 merge`: puts the shards of a run (`t3 classify --shard`) back together.
std::unique_ptr<Command> MakeMergeCommand(CLI::App& parent);
/// `t3 dump`: a readable summary of each event of a file.
std::unique_ptr<Command> MakeDumpCommand(CLI::App& parent);
/// `t3 clean`: removes the temporary files of outputs that killed runs left.
std::unique_ptr<Command> MakeCleanCommand(CLI::App& parent);

}  // namespace eyet3::tool
