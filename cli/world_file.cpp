#include "cli/world_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace {

std::string exact(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

}  // namespace

std::string worldFileText(double cellSize, double originX, double originY, int side) {
  // Pixel x of the bitmap is grid column x; its rows run bottom-up from
  // grid row 0, so the upper-left pixel is column 0 of row side - 1. The
  // centre of a cell is computed as the rasteriser samples it.
  const double centreX = cellSize * 0.5 + originX;
  const double centreY = (side - 1) * cellSize + cellSize * 0.5 + originY;
  return exact(cellSize) + "\n0\n0\n" + exact(-cellSize) + "\n" + exact(centreX) + "\n" +
         exact(centreY) + "\n";
}

std::string worldFilePath(const std::string& bitmapPath) {
  std::string path = bitmapPath;
  if (path.size() >= 3) path.resize(path.size() - 3);
  return path + "bpw";
}

int writeTextFile(const std::string& path, const std::string& text, int* error) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // The new file gets the mode an ordinary new file would get.
  mode_t mask = umask(0);
  umask(mask);
  bool done = fchmod(fd, 0666 & ~mask) == 0;
  const char* bytes = text.data();
  size_t left = text.size();
  while (done && left > 0) {
    ssize_t n = write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    done = n > 0;
    if (done) {
      bytes += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (done) done = fsync(fd) == 0;
  if (!done) *error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    *error = errno;
  }
  if (done && rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    *error = errno;
  }
  if (!done) unlink(temporary.c_str());
  return done ? 0 : -1;
}
