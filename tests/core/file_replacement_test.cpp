// Replacing a set of files all or none, on Linux and (under Wine) on
// Windows: names beyond ASCII and MAX_PATH, targets that must be refused
// before anything moves, and no temporary file left behind.
#include "core/file_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_files.h"

namespace {

CommandResult replaceWithText(const std::string& path, const std::string& text) {
  return replaceFile(path.c_str(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int64_t>(text.size()));
}

// Stages `texts` for `paths` and places them as one set.
CommandResult replaceSet(const std::vector<std::string>& paths,
                         const std::vector<std::string>& texts) {
  std::vector<StagedFile> files(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    CommandResult r = openStagedFile(paths[i].c_str(), &files[i]);
    const auto* bytes = reinterpret_cast<const unsigned char*>(texts[i].data());
    if (r.status == Status::kOk) r = appendToStagedFile(&files[i], bytes, texts[i].size());
    if (r.status == Status::kOk) r = finishStagedFile(&files[i]);
    if (r.status != Status::kOk) {
      discardStagedFiles(files.data(), static_cast<int>(i));
      return r;
    }
  }
  return placeStagedFiles(files.data(), static_cast<int>(files.size()));
}

void makeReadOnly(const std::string& path) {
  std::filesystem::permissions(pathOf(path),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

TEST(FileReplacement, ReplacesOrCreatesWhateverTheNameAndLeavesNothingElse) {
  TempDir dir;
  std::string longFolder = dir.path();
  while (longFolder.size() < 300) {
    longFolder += "/" + std::string(40, 'g');
    ASSERT_TRUE(std::filesystem::create_directory(pathOf(longFolder)));
  }
  std::string longJapanese;
  for (int i = 0; i < 15; ++i) longJapanese += "標高";  // three bytes a character
  const struct {
    const char* name;
    std::string folder;
    std::string file;
    bool existed;
  } cases[] = {
      {"new plain name", dir.path(), "site.bmp", false},
      {"existing plain name", dir.path(), "old.ter", true},
      {"Japanese name with a space", dir.path(), "地形 データ.bmp", true},
      // The temporary file's name keeps part of the target's; cut in the
      // middle of a character it would be no name at all on Windows.
      {"long Japanese name", dir.path(), std::string(101, 'x') + longJapanese + ".ter", true},
      {"path beyond MAX_PATH", longFolder, "地形 データ.ter", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.folder + "/" + c.file;
    if (c.existed) {
      ASSERT_TRUE(writeFileBytes(path, std::string(5000, 'o')));
    }
    const CommandResult r = replaceWithText(path, "new content of " + c.file);
    EXPECT_EQ(Status::kOk, r.status) << r.path << ": " << systemErrorText(r.error);
    EXPECT_EQ("new content of " + c.file, readFileBytes(path));
    // No temporary file and no second name of the former content stay.
    const auto held = folderSnapshot(c.folder);
    EXPECT_EQ(1u, held.count(c.file));
    for (const auto& [name, bytes] : held) {
      EXPECT_TRUE(name == c.file || bytes == "folder" || name.find('.') != 0) << name;
    }
  }
}

// A drawing's bitmap and terrain file saved before.
class FileReplacementOverSite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(bitmap, "older bitmap"));
    ASSERT_TRUE(writeFileBytes(terrain, "older terrain"));
  }
  TempDir dir;
  const std::string bitmap = dir.file("site.bmp");
  const std::string terrain = dir.file("site.ter");
};

TEST_F(FileReplacementOverSite, SetIsPlacedEachFileWhole) {
  const std::string world = dir.file("site.bpw");  // new
  const CommandResult r =
      replaceSet({bitmap, terrain, world},
                 {std::string(100000, 'b'), std::string(70000, 't'), std::string(50, 'w')});
  EXPECT_EQ(Status::kOk, r.status) << systemErrorText(r.error);
  EXPECT_EQ(std::string(100000, 'b'), readFileBytes(bitmap));
  EXPECT_EQ(std::string(70000, 't'), readFileBytes(terrain));
  EXPECT_EQ(std::string(50, 'w'), readFileBytes(world));
  EXPECT_EQ(3u, folderSnapshot(dir.path()).size());
}

// The second target is refused: neither file changes, whatever refuses it,
// and the first file's temporary file goes too.
TEST_F(FileReplacementOverSite, RefusedTargetLeavesTheWholeSetAsItWas) {
  const struct {
    const char* name;
    std::string target;
    int error;
  } cases[] = {
      {"folder in the way", dir.file("folder.ter"), EISDIR},
      {"missing folder", dir.file("absent/site.ter"), ENOENT},
      {"empty path", "", ENOENT},
  };
  ASSERT_TRUE(std::filesystem::create_directory(pathOf(dir.file("folder.ter"))));
  const auto before = folderSnapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult r = replaceSet({bitmap, c.target}, {"new bitmap", "new"});
    EXPECT_EQ(Status::kWriteFailed, r.status);
    EXPECT_EQ(c.error, r.error) << systemErrorText(r.error);
    EXPECT_EQ(c.target, r.path);
    EXPECT_EQ(before, folderSnapshot(dir.path()));
  }
}

// A read-only target is refused before the bitmap moves. Windows itself
// would refuse it only when its turn came, after the bitmap was replaced,
// and Wine not at all: the refusal must be our own.
TEST_F(FileReplacementOverSite, ReadOnlyTargetIsRefusedWithNothingReplaced) {
  makeReadOnly(terrain);
  // As root, Linux ignores the mode: the set is replaced as another user,
  // who may write the folder and the bitmap.
  std::filesystem::permissions(pathOf(dir.path()), std::filesystem::perms::all);
  std::filesystem::permissions(pathOf(bitmap),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  const auto before = folderSnapshot(dir.path());
  const int result = runWithoutPrivileges([&] {
    const CommandResult r = replaceSet({bitmap, terrain}, {"new bitmap", "new terrain"});
    return r.status == Status::kWriteFailed && r.error == EACCES && r.path == terrain ? 0 : 1;
  });
  if (result == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(0, result);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

// On Windows a file another program holds open cannot be replaced: it is
// refused before the bitmap moves. Linux replaces it, and the program
// keeps reading what it opened.
TEST_F(FileReplacementOverSite, TargetHeldOpenByAnotherProgram) {
  std::ifstream holder(pathOf(terrain), std::ios::binary);
  ASSERT_TRUE(holder.is_open());
  const auto before = folderSnapshot(dir.path());
  const CommandResult r = replaceSet({bitmap, terrain}, {"new bitmap", "new terrain"});
#if defined(_WIN32)
  EXPECT_EQ(Status::kWriteFailed, r.status);
  EXPECT_EQ(EBUSY, r.error) << systemErrorText(r.error);
  EXPECT_EQ(terrain, r.path);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
#else
  EXPECT_EQ(Status::kOk, r.status) << systemErrorText(r.error);
  EXPECT_EQ("new terrain", readFileBytes(terrain));
  EXPECT_EQ("older terrain", std::string(std::istreambuf_iterator<char>(holder), {}));
#endif
}

TEST(FileReplacement, DiscardedReplacementsLeaveNoFile) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("site.ter"), "older terrain"));
  const auto before = folderSnapshot(dir.path());
  StagedFile files[2];
  ASSERT_EQ(Status::kOk, openStagedFile(dir.file("site.bmp").c_str(), &files[0]).status);
  ASSERT_EQ(Status::kOk, openStagedFile(dir.file("site.ter").c_str(), &files[1]).status);
  const unsigned char bytes[] = "partial";
  ASSERT_EQ(Status::kOk, appendToStagedFile(&files[0], bytes, 7).status);
  discardStagedFiles(files, 2);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

}  // namespace
