#include "tests/support/test_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvalis-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::string sharedFixtureDir() {
  std::string dir = std::string(ORVALIS_SHARED_DIR) + "/fixtures/dxf";
  return fileExists(dir) ? dir : std::string();
}

bool sharedDrawingsPresent(const std::string& dir, const std::vector<std::string>& names) {
  bool all = true;
  for (const std::string& name : names) {
    if (fileExists(dir + "/" + name)) continue;
    ADD_FAILURE() << "shared drawing missing: " << dir << "/" << name;
    all = false;
  }
  return all;
}

void reportSharedDrawings(const char* test, int count) {
  std::printf("[ drawings ] %s read %d real drawings\n", test, count);
  std::fflush(stdout);
  ::testing::Test::RecordProperty("real_drawings", count);
}

bool permissionsAreIgnored() {
  return geteuid() == 0;
}

int runWithoutPrivileges(const std::function<int()>& body) {
  if (!permissionsAreIgnored()) return body();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return kNoUnprivilegedRun;
  if (child == 0) {
    const gid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
      _exit(kNoUnprivilegedRun);
    _exit(body());  // no exit handlers: they belong to the parent
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
