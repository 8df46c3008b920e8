#pragma once
/// @file RenderTools.h
/// @brief What the picture tests need around the real renderers: temporary folders, programs, PNG pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace eyet3::display::test {

/// A fresh folder under the test's temporary directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// The path of a file in the folder.
  std::string File(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

/// The full path of a program found on PATH, empty when there is none.
std::string FindProgram(const std::string& name);
/// Runs a shell command line; its exit status (-1 when it could not run or was killed).
int Run(const std::string& command);
/// A path quoted for the shell.
std::string Quote(const std::string& path);
/// Writes a whole file; false when it cannot.
bool WriteText(const std::string& path, const std::string& text);
/// Reads a whole file; empty when it cannot.
std::string ReadText(const std::string& path);

/// A decoded image, 8-bit RGBA rows from the top.
struct Image {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> rgba;

  /// Red, green and blue of the pixel that covers picture point (x, y).
  void At(double x, double y, int& r, int& g, int& b) const;
  /// Number of distinct colours (capped at `cap`).
  unsigned DistinctColours(unsigned cap) const;
};

/// Decodes a PNG file; false (with `error` set) when it is not one.
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace eyet3::display::test
