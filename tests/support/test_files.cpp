/*
 * Gives tests UTF-8 string paths on every system: pathOf and utf8Of convert between those strings
 * and std::filesystem paths, and each file helper here goes through pathOf. TempDir makes a
 * uniquely named folder and deletes it with removeTree, which lists folders through folderNames.
 * folderSnapshot records a folder's contents for before-and-after comparison. runWithoutPrivileges
 * runs a test body as an unprivileged user when the process is root, so permission checks still
 * apply.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The bytes are taken as UTF-8 through u8string, not in the narrow encoding the platform would
// otherwise assume.
std::filesystem::path pathOf(const std::string& utf8) {
  std::filesystem::path path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#if defined(_WIN32)
  // The standard library passes paths on as they are; beyond MAX_PATH only
  // their \\?\ form works.
  if (path.is_absolute() && path.native().size() >= 248) {
    path = std::filesystem::path(L"\\\\?\\" + path.lexically_normal().make_preferred().native());
  }
#endif
  return path;
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

TempDir::TempDir() {
  // A name of our own under the temporary folder, made exclusively.
  static unsigned count = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name =
        "orvalis-" + std::to_string(std::random_device()()) + "-" + std::to_string(++count);
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a taken name is skipped
    // and the folder is this object's alone.
    if (std::filesystem::create_directory(base / name, error)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all, error);
      // Forward slashes, as the tests join names onto it with them.
      const std::u8string text = (base / name).generic_u8string();
      path_.assign(reinterpret_cast<const char*>(text.data()), text.size());
      return;
    }
  }
  // A thousand failed names stop the whole run.
  std::abort();
}

namespace {

// Removes `path` and everything under it, first giving back the owner's
// rights that tests take away. Folders are read with folderNames, which
// reads them beyond MAX_PATH on Windows too; links are removed, not followed.
void removeTree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // symlink_status does not follow links, so a link to a folder is removed by itself and its
  // target is left untouched.
  const fs::file_status status = fs::symlink_status(pathOf(path), ignored);
  if (fs::is_symlink(status)) {
    fs::remove(pathOf(path), ignored);
    return;
  }
  // Adds the owner's rights back so the folder can be listed and its entries deleted; every error
  // here is ignored.
  fs::permissions(pathOf(path), fs::perms::owner_all, fs::perm_options::add, ignored);
  if (fs::is_directory(status)) {
    // Contents go first, since only an empty folder can be removed.
    for (const std::string& name : folderNames(path)) removeTree(path + "/" + name);
  }
  fs::remove(pathOf(path), ignored);
}

}  // namespace

TempDir::~TempDir() {
  removeTree(path_);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write: false if the file could not be opened or written.
  return static_cast<bool>(out);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(pathOf(path), ignored);
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
#if defined(_WIN32)
  // MinGW's directory_iterator reads a path beyond MAX_PATH as the current
  // folder; FindFirstFileW takes its \\?\ form.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((pathOf(folder) / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = utf8Of(std::filesystem::path(found.cFileName));
    // FindFirstFileW lists . and ..; directory_iterator never does.
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
#else
  std::error_code ignored;
  // An unreadable folder leaves the iterator at its end, which gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(pathOf(folder), ignored)) {
    names.push_back(utf8Of(entry.path().filename()));
  }
#endif
  return names;
}

std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> held;
  for (const std::string& name : folderNames(folder)) {
    const std::string path = folder + "/" + name;
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(pathOf(path), failed);
    // Entries that vanish or cannot be examined between the listing and this call are left out.
    if (failed) continue;
    std::string& what = held[name];
    if (fs::is_regular_file(status)) {
      // The permission bits are written as a decimal number, e.g. mode 0644 becomes "420".
      const unsigned mode = static_cast<unsigned>(status.permissions()) & 07777;
      what = "file " + std::to_string(mode) + " " + readFileBytes(path);
    } else if (fs::is_symlink(status)) {
      what = "link " + utf8Of(fs::read_symlink(pathOf(path), failed));
    } else {
      what = fs::is_directory(status) ? "folder" : "other";
    }
  }
  return held;
}

std::string sharedFixtureDir() {
  std::string dir = std::string(ORVALIS_SHARED_DIR) + "/fixtures/dxf";
  // ORVALIS_SHARED_DIR comes from the build; if the folder is absent the result is "".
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
  // Flushed so the line appears in order with the test framework's own output.
  std::printf("[ drawings ] %s read %d real drawings\n", test, count);
  std::fflush(stdout);
  ::testing::Test::RecordProperty("real_drawings", count);
}

#if defined(_WIN32)

// Windows has no user who ignores the read-only attribute.
bool permissionsAreIgnored() {
  return false;
}

int runWithoutPrivileges(const std::function<int()>& body) {
  return body();
}

#else

bool permissionsAreIgnored() {
  return geteuid() == 0;
}

int runWithoutPrivileges(const std::function<int()>& body) {
  if (!permissionsAreIgnored()) return body();
  // Flushes every stream so that output still buffered is not written twice, once by the parent
  // and once by the child.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return kNoUnprivilegedRun;
  if (child == 0) {
    const gid_t nobody = 65534;
    // Supplementary groups first, then the group, then the user: after setuid the process could no
    // longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
      _exit(kNoUnprivilegedRun);
    _exit(body());  // no exit handlers: they belong to the parent
  }
  int status = 0;
  // A child killed by a signal, or a failed wait, gives -1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

#endif
