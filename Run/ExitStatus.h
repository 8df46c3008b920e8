#pragma once
/// @file ExitStatus.h
/// @brief The exit statuses of the t3 tool.

/// Exit statuses, in order of gravity: a run reports the gravest that happened.

namespace eyet3::run {

enum ExitStatus {
  kExitOk = 0,       ///< everything went well
  kExitSkipped = 1,  ///< at least one damaged event was skipped
  kExitFailure = 2,  ///< a usage error, a file that cannot be opened, or a failed write
};

/// The graver of two statuses.
inline int WorseStatus(int a, int b) { return a > b ? a : b; }

}  // namespace eyet3::run
