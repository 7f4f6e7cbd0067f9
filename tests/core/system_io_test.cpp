// The system interface as the stages use it, the same on Linux and (under
// Wine) on Windows: file names beyond ASCII and beyond MAX_PATH, reads past
// 4 GiB from several threads, the kinds of files, the user's language and
// the error texts.
#include "core/system_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// A name with Japanese characters and a space, as users give them.
constexpr const char* kJapaneseName = "地形 データ.dxf";

// A folder under `base` whose path is longer than Windows' MAX_PATH (260),
// made one folder at a time; returns its path.
std::string makeLongFolder(const std::string& base) {
  std::string path = base;
  while (path.size() < 300) {
    path += "/" + std::string(50, 'f');
    std::error_code ignored;
    std::filesystem::create_directory(pathOf(path), ignored);
  }
  return path;
}

// Reads the whole file through the interface, `parts` threads side by
// side, one positional read after another in slices of `slice` bytes.
// Returns the bytes, or "" with a test failure.
std::string readInParts(const std::string& path, int parts, int64_t slice) {
  SystemFile file;
  int64_t size = -1;
  const int opened = openForReading(path.c_str(), &file, &size);
  EXPECT_EQ(0, opened) << systemErrorText(opened);
  if (opened != 0) return "";
  std::string bytes(static_cast<size_t>(size), '\0');
  std::vector<int> errors(static_cast<size_t>(parts), 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < parts; ++k) {
    threads.emplace_back([&, k] {
      int64_t at = size * k / parts;
      const int64_t end = size * (k + 1) / parts;
      while (at < end) {
        const int64_t want = end - at < slice ? end - at : slice;
        auto* into = reinterpret_cast<unsigned char*>(bytes.data()) + at;
        const int64_t got = readFileAt(file, into, want, at, &errors[static_cast<size_t>(k)]);
        if (got <= 0) {
          if (got == 0) errors[static_cast<size_t>(k)] = EIO;
          return;
        }
        at += got;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, closeFile(&file));
  for (int error : errors) EXPECT_EQ(0, error) << systemErrorText(error);
  return bytes;
}

TEST(SystemIo, ReadsFilesWhateverTheirNamesInPartsFromSeveralThreads) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 131 % 251);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"plain name", dir.file("site.dxf")},
      {"Japanese name with a space", dir.file(kJapaneseName)},
      {"path beyond MAX_PATH", makeLongFolder(dir.path()) + "/" + kJapaneseName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(c.path, content)) << c.path;
    EXPECT_EQ(content, readInParts(c.path, 1, 1 << 20));
    EXPECT_EQ(content, readInParts(c.path, 4, 4096));
    int error = 0;
    EXPECT_EQ(FileKind::kRegular, fileKindOf(c.path.c_str(), &error)) << systemErrorText(error);
  }
}

// Sizes and offsets past 4 GiB (a sparse file: nothing is written there
// but the marks).
TEST(SystemIo, SizesAndOffsetsBeyondFourGibibytes) {
  TempDir dir;
  const std::string path = dir.file("large.dxf");
  const int64_t mark = (int64_t{5} << 30) + 12345;
  {
    std::ofstream out(pathOf(path), std::ios::binary);
    out << "head";
    out.seekp(mark);
    out << "mark";
    ASSERT_TRUE(static_cast<bool>(out));
  }
  SystemFile file;
  int64_t size = 0;
  ASSERT_EQ(0, openForReading(path.c_str(), &file, &size));
  EXPECT_EQ(mark + 4, size);
  unsigned char got[8] = {};
  int error = 0;
  EXPECT_EQ(4, readFileAt(file, got, 8, mark, &error));
  EXPECT_EQ(0, std::memcmp(got, "mark", 4));
  EXPECT_EQ(4, readFileAt(file, got, 4, 0, &error));
  EXPECT_EQ(0, std::memcmp(got, "head", 4));
  EXPECT_EQ(0, readFileAt(file, got, 8, mark + 4, &error));  // the end
  EXPECT_EQ(0, closeFile(&file));
}

TEST(SystemIo, OnlyARegularFileOpensForReading) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(pathOf(dir.file("folder.dxf"))));
  const struct {
    const char* name;
    std::string path;
    int error;
    FileKind kind;
  } cases[] = {
      {"folder", dir.file("folder.dxf"), EISDIR, FileKind::kFolder},
      {"nothing there", dir.file("absent.dxf"), ENOENT, FileKind::kMissing},
      {"in a missing folder", dir.file("absent/site.dxf"), ENOENT, FileKind::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFile file;
    int64_t size = -1;
    EXPECT_EQ(c.error, openForReading(c.path.c_str(), &file, &size));
    EXPECT_EQ(-1, file.handle);
    int error = 0;
    EXPECT_EQ(c.kind, fileKindOf(c.path.c_str(), &error));
  }
}

TEST(SystemIo, FileNameStartsAfterTheLastSeparator) {
  const struct {
    const char* path;
    size_t start;
  } cases[] = {
    {"site.dxf", 0},
    {"/tmp/site.dxf", 5},
    {"data/地形.dxf", 5},
    {"/site.dxf", 1},
#if defined(_WIN32)
    // Windows takes both separators, and a drive's colon.
    {"C:\\data\\site.dxf", 8},
    {"C:/data\\site.dxf", 8},
    {"C:site.dxf", 2},
    {"\\\\server\\share\\site.dxf", 15},
#else
    {"data\\site.dxf", 0},  // a backslash is part of a Linux name
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.start, fileNameStart(c.path));
  }
}

// The variables and what they say; the first one set decides. Windows also
// looks at its display language, which is English where these tests run.
TEST(SystemIo, JapaneseWhenTheFirstLanguageVariableSetSaysSo) {
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  const struct {
    const char* name;
    const char* values[3];  // LC_ALL, LC_MESSAGES, LANG; nullptr: unset
    bool japanese;
  } cases[] = {
      {"none set", {nullptr, nullptr, nullptr}, false},
      {"LANG Japanese", {nullptr, nullptr, "ja_JP.UTF-8"}, true},
      {"LC_MESSAGES Japanese", {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8"}, true},
      {"LC_ALL English over LANG Japanese", {"C.UTF-8", nullptr, "ja_JP.UTF-8"}, false},
      {"LC_ALL Japanese", {"ja", "C", "C"}, true},
      {"empty LC_ALL passed over", {"", nullptr, "ja_JP.UTF-8"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      if (c.values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], c.values[i], 1);
      }
    }
    EXPECT_EQ(c.japanese, userLanguageIsJapanese());
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

// The front ends put these into their messages; both systems say the same.
TEST(SystemIo, ErrorTextsAreTheSameOnEverySystem) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EBUSY, "Device or resource busy"},
      {ENOSPC, "No space left on device"},
      {EISDIR, "Is a directory"},
      {ELOOP, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, systemErrorText(c.error));
  }
}

}  // namespace
