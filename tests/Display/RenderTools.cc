/*
 * Lets picture tests run an external renderer and look at the pixels it made. A test locates the
 * program with FindProgram, joins paths from a TempDir into a command line through Quote, hands
 * that to Run, and decodes the result with ReadPng into an Image that it samples by point or by
 * number of colours. Failures come back as an empty string, -1 or false, so callers must check
 * them.
 */
#include "RenderTools.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace eyet3::display::test {

TempDir::TempDir() {
  std::string pattern = ::testing::TempDir() + "t3display-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy. If it fails,
  // fPath stays empty and the destructor removes nothing.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) fPath = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!fPath.empty()) std::filesystem::remove_all(fPath, ec);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Quote(const std::string& path) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Image::At(double x, double y, int& r, int& g, int& b) const {
  const long ix = static_cast<long>(x), iy = static_cast<long>(y);
  r = g = b = -1;
  if (ix < 0 || iy < 0 || ix >= static_cast<long>(width) || iy >= static_cast<long>(height)) return;
  // Rows follow each other without padding, four bytes a pixel: in a picture 10 wide, point (3.7,
  // 2.2) is byte (2 * 10 + 3) * 4 = 92.
  const std::size_t at = (static_cast<std::size_t>(iy) * width + static_cast<std::size_t>(ix)) * 4;
  r = rgba[at];
  g = rgba[at + 1];
  b = rgba[at + 2];
}

unsigned Image::DistinctColours(unsigned cap) const {
  std::set<uint32_t> seen;
  // Stops as soon as cap colours are known, which spares scanning the rest of a large picture.
  for (std::size_t i = 0; i + 3 < rgba.size() && seen.size() < cap; i += 4)
    seen.insert(static_cast<uint32_t>(rgba[i]) << 16 | static_cast<uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
  return static_cast<unsigned>(seen.size());
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace eyet3::display::test
