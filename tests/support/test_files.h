// Temporary folders and files for tests, and the shared drawings.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The UTF-8 path as the standard library's path, and back: on Windows a
// std::string path would be read in the ANSI code page.
std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path` (created or truncated); false on failure.
bool writeFileBytes(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
bool fileExists(const std::string& path);
// The names in the folder ("." and ".." left out); empty when it cannot be
// read.
std::vector<std::string> folderNames(const std::string& folder);

// Everything a folder holds, by name: a file's bytes with its mode, a link's
// text, or the kind of anything else. Two equal snapshots mean nothing was
// added, removed, replaced or changed.
std::map<std::string, std::string> folderSnapshot(const std::string& folder);

// Folder of the third-party drawings, or "" when it is not beside the
// repository (tests that need it skip themselves then, with kNoSharedDrawings).
std::string sharedFixtureDir();
constexpr const char* kNoSharedDrawings = "the shared drawings are not beside the repository";

// Adds a test failure for each of `names` missing from the shared drawings'
// folder `dir`; true when all are there. A folder that exists but lacks a
// drawing a test names is a broken checkout, not one to skip.
bool sharedDrawingsPresent(const std::string& dir, const std::vector<std::string>& names);

// Prints how many real drawings a test went through, so that a run shows
// they were read and not skipped.
void reportSharedDrawings(const char* test, int count);

// True when the process may open any file whatever its permissions (root).
bool permissionsAreIgnored();

// Runs `body` where file permissions hold: directly for an ordinary user,
// in a child process switched to the unprivileged "nobody" user for root.
// Returns what body returned, or kNoUnprivilegedRun when root could not
// switch. The child shares nothing back but its result: check files and
// state it changed from the result or from the files themselves.
constexpr int kNoUnprivilegedRun = 77;
int runWithoutPrivileges(const std::function<int()>& body);
