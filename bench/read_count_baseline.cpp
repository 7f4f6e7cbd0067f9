// Baseline for the whole-job benchmark: reads a file into one buffer with
// one read and counts its CR bytes. Nothing can convert a drawing faster
// than it can read it.
//
//   read_count_baseline FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_count_baseline FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  size_t length = static_cast<size_t>(st.st_size);
  char* bytes = static_cast<char*>(std::malloc(length + 1));
  size_t done = 0;
  while (bytes != nullptr && done < length) {
    ssize_t n = read(fd, bytes + done, length - done);  // one call below 2 GiB
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (bytes == nullptr || done != length) return 1;
  size_t crs = 0;
  for (const char* p = bytes;
       (p = static_cast<const char*>(std::memchr(p, '\r', length - (p - bytes)))) != nullptr; ++p)
    ++crs;
  std::printf("%zu\n", crs);
  std::free(bytes);
  return 0;
}
