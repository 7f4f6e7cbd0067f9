// The floor the benchmarks measure against: the file read into one fresh
// buffer with one read, nothing else.
//
//   plain_read FILE
//
// Prints the seconds it took; exit status 1 when the file could not be read
// whole.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_read FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::error_code failed;
  const uintmax_t length = std::filesystem::file_size(argv[1], failed);
  std::FILE* file = failed ? nullptr : std::fopen(argv[1], "rb");
  if (file == nullptr) return 1;
  // Unbuffered: the one read goes straight into the block.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::unique_ptr<char, decltype(&std::free)> bytes(
      static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1)), &std::free);
  const size_t got = bytes ? std::fread(bytes.get(), 1, static_cast<size_t>(length), file) : 0;
  std::fclose(file);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (got != length) return 1;
  std::printf("%.3f\n", seconds);
  return 0;
}
