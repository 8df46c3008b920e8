/*
 * Hands out the inputs of a run that may still be growing, and decides when to wait and when to
 * give up. NextInput picks a path; Open, called next, makes a new FollowState and shares it with
 * the FollowSource that reads that path. The source is also given this object, for its waiting and
 * stopping calls. What the state says of the reading's end then steers CutShort and the following
 * NextInput. Once fStopped is set it stays set.
 */
#include "t3/Follow/InputFollower.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "t3/Signals.h"

namespace eyet3::tool {

namespace {

/// How often the follow looks at the clock and the interrupts while it is told of changes.
constexpr int kNotifiedWaitMs = 100;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWith(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool RunFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;  // hidden: a file being written under a temporary name
  for (const char* form : {".evs", ".jsonl"})
    for (const char* compression : {"", ".gz", ".zst"})
      if (EndsWith(name, std::string(form) + compression)) return true;
  return false;
}

// Without a poll interval, the watches are placed before the first look at a folder, so a change
// between a look and the next Wait is queued and wakes that Wait at once. The descriptor is
// non-blocking because Wait reads it until nothing is left.
InputFollower::InputFollower(FollowOptions options)
    : fOptions(std::move(options)), fLastEvent(std::chrono::steady_clock::now()) {
  if (fOptions.fPollMs > 0) return;
  fNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fNotify < 0) return;  // looked at instead, every few milliseconds
  // A folder's watch tells of its files too: their growth, their ends and new names.
  std::set<std::string> folders;
  for (const std::string& path : fOptions.fFiles) folders.insert(fOptions.fFolder ? path : FolderOf(path));
  for (const std::string& folder : folders)
    ::inotify_add_watch(fNotify, folder.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_DELETE);
}

InputFollower::~InputFollower() {
  if (fNotify >= 0) ::close(fNotify);
}

bool InputFollower::NextInput(std::string& path) {
  // A cut input is offered again only while the follow goes on; fLast and fNext stay as they are,
  // so the inputs after it keep their turn.
  if (fState && (fState->fEnd == FollowEnd::kTruncated || fState->fEnd == FollowEnd::kReplaced) && !fStopped) {
    const std::string& again = fOptions.fFolder ? fOptions.fFiles[0] + "/" + fLast : fLast;
    if (fState->fEnd == FollowEnd::kTruncated)
      std::fprintf(stderr,
                   "t3: %s: truncated to %llu bytes while it was followed (%llu bytes had been read); "
                   "followed anew from its start\n",
                   again.c_str(), static_cast<unsigned long long>(fState->fSizeNow),
                   static_cast<unsigned long long>(fState->fRead));
    else
      std::fprintf(stderr,
                   "t3: %s: replaced while it was followed; the file now of that name is followed from "
                   "its start\n",
                   again.c_str());
    fState.reset();
    path = again;
    return true;
  }
  fState.reset();
  if (!fOptions.fFolder) {
    if (fStopped || fNext >= fOptions.fFiles.size()) return false;
    path = fLast = fOptions.fFiles[fNext++];
    return true;
  }
  const std::string& folder = fOptions.fFiles[0];
  for (;;) {
    for (const std::string& name : RunFiles()) {
      // Names compare byte by byte, so a file is taken only if it sorts after the last one: after
      // run9.evs, run10.evs is passed over.
      if (!fLast.empty() && name <= fLast) continue;
      fLast = name;
      path = (EndsWith(folder, "/") ? folder : folder + "/") + name;
      return true;
    }
    if (Stopping()) return false;
    Wait();
  }
}

std::unique_ptr<EventReader> InputFollower::Open(const std::string& path, std::string& error) {
  fState = std::make_shared<FollowState>();
  fOpened = path;
  struct stat st {};
  // A file that is yet to be made is waited for, as its bytes are.
  while (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // On this way out the error text is left as it was; CutShort tells the caller that the follow
    // ended.
    if (Stopping()) {
      fState->fEnd = FollowEnd::kStopped;  // ended before the file was made: nothing of it to read
      return nullptr;
    }
    Wait();
  }
  std::unique_ptr<FollowSource> source = FollowSource::Open(path, *this, fState, error);
  if (!source) return nullptr;
  return EventReader::FromSource(std::move(source), path, error);
}

bool InputFollower::CutShort() const {
  return fState && (fState->fEnd == FollowEnd::kStopped || fState->fEnd == FollowEnd::kTruncated ||
                    fState->fEnd == FollowEnd::kReplaced);
}

const char* InputFollower::CutShortReason() const {
  if (fState && fState->fEnd == FollowEnd::kTruncated) return "the file was truncated";
  if (fState && fState->fEnd == FollowEnd::kReplaced) return "the file was replaced";
  return "the follow ended";
}

void InputFollower::EventDone() {
  std::fflush(nullptr);
  fLastEvent = std::chrono::steady_clock::now();
}

// New bytes are looked at before the idle time, so data that came since the last call restarts the
// clock before it can end the follow. With fIdleSeconds at 30, a gap of 30 s or more ends it.
bool InputFollower::Stopping() {
  if (!fStopped && Interrupted()) fStopped = true;
  // An event that is coming, byte by byte, is not idleness.
  if (fState && fState->fRead != fReadSeen) {
    fReadSeen = fState->fRead;
    fLastEvent = std::chrono::steady_clock::now();
  }
  if (!fStopped && fOptions.fIdleSeconds > 0) {
    const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - fLastEvent;
    fStopped = idle.count() >= fOptions.fIdleSeconds;
  }
  return fStopped;
}

bool InputFollower::MovedOn(const std::string& path) {
  if (!fOptions.fFolder) {
    // The next file of the list exists: the acquisition writes that one now.
    struct stat st {};
    // NextInput has already moved fNext past the current file: while the first of two is read,
    // fNext is 1 and the second is looked for.
    return fNext < fOptions.fFiles.size() && path == fLast && ::stat(fOptions.fFiles[fNext].c_str(), &st) == 0;
  }
  const std::vector<std::string> names = RunFiles();
  return !names.empty() && names.back() > fLast;
}

// Looks the file up by name, so after a replacement it gives the new file's size; 0 if nothing was
// opened or the lookup fails.
uint64_t InputFollower::SizeNow() const {
  struct stat st {};
  return !fOpened.empty() && ::stat(fOpened.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void InputFollower::Wait() {
  if (fWhileWaiting) fWhileWaiting();
  std::fflush(nullptr);  // what the run wrote before it waits is seen while it waits
  if (fNotify < 0) {
    ::poll(nullptr, 0, static_cast<int>(fOptions.fPollMs > 0 ? fOptions.fPollMs : 20));
    return;
  }
  pollfd notified{fNotify, POLLIN, 0};
  // A timeout or a failed poll returns as well; the loops in NextInput and Open look again after
  // each Wait.
  if (::poll(&notified, 1, kNotifiedWaitMs) <= 0) return;
  alignas(inotify_event) char events[4096];
  // The events' content is not used; emptying the queue keeps the next poll from returning at once
  // for old changes.
  while (::read(fNotify, events, sizeof events) > 0) {
  }
}

std::vector<std::string> InputFollower::RunFiles() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(fOptions.fFiles[0].c_str());
  // A folder that cannot be opened counts as empty, so NextInput goes on waiting for it.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (RunFileName(name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace eyet3::tool
