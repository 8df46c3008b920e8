/*
 * Redraws one status line in place on standard error, and stays silent when that is not a
 * terminal. Both Update overloads go through Start, which limits the rate and writes the count and
 * speed; they then append a percentage and flush. Show writes the caller's text instead, but
 * shares the time of the last redraw.
 */
#include "t3/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "EventIO/EventReader.h"

namespace eyet3::tool {

namespace {
constexpr std::chrono::milliseconds kRedrawInterval{250};
constexpr std::chrono::milliseconds kStatusInterval{1000};
}  // namespace

Progress::Progress() : fEnabled(isatty(STDERR_FILENO) == 1), fStart(std::chrono::steady_clock::now()), fLast(fStart) {}

Progress::~Progress() { Clear(); }

bool Progress::Start(uint64_t events) {
  // Reading the clock only at multiples of 64 keeps the other calls cheap: 128 goes on to the time
  // check, 129 returns at once.
  if (!fEnabled || events % 64 != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - fLast < kRedrawInterval) return false;
  fLast = now;
  const double seconds = std::chrono::duration<double>(now - fStart).count();
  const double rate = seconds > 0 ? static_cast<double>(events) / seconds : 0.0;
  std::fprintf(stderr, "\r\033[K%llu events, %.0f/s", static_cast<unsigned long long>(events), rate);
  fShown = true;
  return true;
}

void Progress::Update(uint64_t events, const EventReader* reader) {
  if (!Start(events)) return;
  if (reader && reader->FileSize() > 0) {
    std::fprintf(stderr, ", %.0f%% of %s",
                 100.0 * static_cast<double>(reader->BytesRead()) / static_cast<double>(reader->FileSize()),
                 reader->FileName().c_str());
  }
  std::fflush(stderr);
}

void Progress::Update(uint64_t events, uint64_t total) {
  if (!Start(events)) return;
  if (total > 0)
    std::fprintf(stderr, ", %.0f%% of %llu", 100.0 * static_cast<double>(events) / static_cast<double>(total),
                 static_cast<unsigned long long>(total));
  std::fflush(stderr);
}

void Progress::Show(const std::function<std::string()>& line) {
  if (!fEnabled) return;
  const auto now = std::chrono::steady_clock::now();
  // With nothing on screen, at first or after Clear, the line is drawn without waiting. Otherwise
  // the callback is not even run until a second has passed.
  if (fShown && now - fLast < kStatusInterval) return;
  fLast = now;
  std::string text = line();
  // A line longer than the terminal would wrap, and the next redraw would not erase it.
  winsize size{};
  // At 80 columns, a text of 80 bytes or more is cut to 79.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col)
    text.resize(size.ws_col - 1u);
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  fShown = true;
}

void Progress::Clear() {
  // Without a shown line no escape codes are written, so repeated calls do nothing.
  if (!fShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  fShown = false;
}

}  // namespace eyet3::tool
