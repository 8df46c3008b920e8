/*
 * Finds which output option was given as "-" and moves ordinary printing out of its way. The claim
 * and the later lookup share gDataDescriptor, which stays at standard output until a claim
 * succeeds.
 */
#include "t3/DataOnStandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace eyet3::tool {

namespace {
int gDataDescriptor = STDOUT_FILENO;
}

std::string OutputOnStandardOutput(const CLI::App& app, const std::vector<std::string>& names,
                                   const std::vector<std::string>& refused, std::string& error) {
  std::string claimed;
  for (const std::string& name : names) {
    const CLI::Option* option = app.get_option_no_throw(name);
    if (!option || option->count() == 0 || option->as<std::string>() != "-") continue;
    for (const std::string& no : refused) {
      if (no == name) {
        error = name + " -: this file cannot go to standard output; give a file name";
        return {};
      }
    }
    if (!claimed.empty()) {
      error = "standard output (-) is given for two outputs, " + claimed + " and " + name;
      return {};
    }
    claimed = name;
  }
  return claimed;
}

void ClaimStandardOutput() {
  // Text still buffered must leave now, or it would follow the redirection to standard error.
  std::fflush(stdout);
  // The copy gets a number of 3 or above, clear of the standard descriptors, and is closed on
  // exec, so programs started later do not inherit it.
  const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) return;  // no descriptor to spare: the data and the lines share standard output
  gDataDescriptor = kept;
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

int DataOutputDescriptor() { return gDataDescriptor; }

}  // namespace eyet3::tool
