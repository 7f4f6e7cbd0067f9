// orvalis-convert run as a separate program in a temporary folder, with its
// standard output and error captured, standard error optionally on a
// pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/result_texts.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

// The front end's English reason for a result, before its {path} and
// {reason} are filled in.
inline std::string englishReason(Status status) {
  return resultTexts(status).english;
}

// The result line of a saved drawing up to its seconds, which vary.
inline std::string resultLineStart(const std::string& line) {
  return line.substr(0, line.rfind(" ("));
}

struct Outcome {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;  // on a terminal: every byte the terminal received
};

// An environment variable for the run: value nullptr removes it.
struct EnvVar {
  const char* name;
  const char* value;
};

class OrvalisConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    hill = dxfWithFaces({triangle({0, 0, 1}, {20, 0, 2}, {0, 10, 3}),
                         quad({20, 0, 2}, {20, 10, 4}, {0, 10, 3}, {10, 5, 6})});
    ASSERT_TRUE(writeFileBytes(dir.file("hill.dxf"), hill));
  }

  // Runs the program in `dir` with the given arguments and environment.
  Outcome run(const std::vector<std::string>& args, const std::vector<EnvVar>& env = {}) {
    return runWith(args, env, -1, RLIM_INFINITY);
  }

  // The same under a limit on the size of the files it writes.
  Outcome runUnderSizeLimit(const std::vector<std::string>& args, rlim_t fileSizeLimit) {
    return runWith(args, {}, -1, fileSizeLimit);
  }

  // The same with standard error on a pseudo-terminal `columns` wide.
  Outcome runOnTerminal(const std::vector<std::string>& args, int columns = 80) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return {};
    }
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
    Outcome r = runWith(args, {}, master, RLIM_INFINITY);
    close(master);
    return r;
  }

  TempDir dir;
  TempDir captures;
  std::string hill;

 private:
  // terminal: the master side of a pseudo-terminal for standard error, or -1.
  Outcome runWith(const std::vector<std::string>& args, const std::vector<EnvVar>& env,
                  int terminal, rlim_t fileSizeLimit) {
    const std::string outPath = captures.file("out");
    const std::string errPath = captures.file("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ORVALIS_CONVERT_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The slave side is opened before the fork, so that it is open in the
    // child whenever the parent reads the master.
    int slave = terminal >= 0 ? open(ptsname(terminal), O_RDWR | O_NOCTTY) : -1;
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = terminal >= 0 ? slave : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(dir.path().c_str()) != 0) {
        _exit(127);
      }
      struct rlimit limit = {fileSizeLimit, fileSizeLimit};
      if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      for (const EnvVar& v : env) {
        if (v.value == nullptr) {
          unsetenv(v.name);
        } else {
          setenv(v.name, v.value, 1);
        }
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (slave >= 0) close(slave);
    Outcome r;
    // The terminal is read while the program runs, so that it never blocks
    // on a full terminal; the read ends when the last holder of the slave
    // side closes it.
    if (terminal >= 0 && pid > 0) {
      char buffer[4096];
      for (;;) {
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) {
          r.err.append(buffer, static_cast<size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
          break;
        }
      }
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      r.status = WEXITSTATUS(status);
    }
    r.out = readFileBytes(outPath);
    if (terminal < 0) r.err = readFileBytes(errPath);
    return r;
  }
};
