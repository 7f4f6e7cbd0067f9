// orvalis-convert's progress line when standard error is a terminal: one
// line per drawing rewritten in place, never the same twice in a row, and
// cleared for the result line.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/convert_fixture.h"
#include "tests/support/test_files.h"

namespace {

const std::string kRewrite = "\r\x1b[K";  // back to the line's start, line cleared

// What stood on the progress line, one entry per rewrite, and the text after
// the last rewrite.
std::vector<std::string> progressLines(const std::string& terminal, std::string* after) {
  std::vector<std::string> lines;
  size_t at = terminal.find(kRewrite);
  while (at != std::string::npos) {
    size_t next = terminal.find(kRewrite, at + kRewrite.size());
    std::string line = terminal.substr(at + kRewrite.size(), next == std::string::npos
                                                                 ? std::string::npos
                                                                 : next - at - kRewrite.size());
    if (next == std::string::npos) {
      *after = line;
    } else {
      lines.push_back(line);
    }
    at = next;
  }
  return lines;
}

TEST_F(OrvalisConvert, ProgressIsOneLineRewrittenOnATerminal) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> progress;  // the lines shown, in order
    std::string after;                  // on the terminal after the last clearing
    bool resultLine;
  } cases[] = {
      {"saved",
       {"hill.dxf"},
       {"hill.dxf: reading", "hill.dxf: converting 0%", "hill.dxf: saving"},
       "",
       true},
      {"refused: the error line replaces the progress line",
       {"notes.txt"},
       {"notes.txt: reading"},
       std::string("orvalis-convert: notes.txt: ") + englishReason(Status::kNotDxf) + "\r\n",
       false},
      {"a control character in the name shows as '?'",
       {"tab\tname.txt"},
       {"tab?name.txt: reading"},
       std::string("orvalis-convert: tab\tname.txt: ") + englishReason(Status::kNotDxf) + "\r\n",
       false},
      {"quiet", {"-q", "hill.dxf"}, {}, "", false},
      {"trace: standard output holds the trace alone", {"--trace", "hill.dxf"}, {}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = runOnTerminal(c.args);
    std::string after;
    EXPECT_EQ(c.progress, progressLines(r.err, &after)) << r.err;
    EXPECT_EQ(c.after, after);
    if (c.progress.empty()) {
      EXPECT_EQ(c.after, r.err);
    }
    EXPECT_EQ(c.resultLine, r.out.find("hill.dxf: 3 faces") == 0) << r.out;
  }
}

TEST_F(OrvalisConvert, ProgressFitsANarrowTerminal) {
  const std::string name = "a_drawing_whose_name_is_longer_than_the_terminal_is_wide.dxf";
  ASSERT_TRUE(writeFileBytes(dir.file(name), hill));
  const int columns = 30;
  Outcome r = runOnTerminal({name}, columns);
  EXPECT_EQ(0, r.status);
  std::string after;
  std::vector<std::string> lines = progressLines(r.err, &after);
  ASSERT_EQ(3u, lines.size()) << r.err;
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
    EXPECT_EQ("...", line.substr(0, 3));  // the name's start gives way
  }
  EXPECT_EQ("...minal_is_wide.dxf: reading", lines[0]);
}

TEST_F(OrvalisConvert, ProgressShowsEachPercentageOnce) {
  // 2 x 255^2 faces: enough that the conversion's progress comes back with
  // the same percentage several times in a row.
  const std::string gen = std::string(ORVALIS_BINARY_DIR) + "/tools/gen_terrain";
  const std::string command = gen + " --grid 256 --out " + dir.file("big.dxf") + " >/dev/null";
  ASSERT_EQ(0, std::system(command.c_str()));
  Outcome r = runOnTerminal({"-n", "1", "big.dxf"});
  EXPECT_EQ(0, r.status);
  std::string after;
  std::vector<std::string> lines = progressLines(r.err, &after);
  int percentages = 0;
  int last = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      EXPECT_NE(lines[i - 1], lines[i]);
    }
    const std::string prefix = "big.dxf: converting ";
    if (lines[i].compare(0, prefix.size(), prefix) != 0) continue;
    int percent = std::atoi(lines[i].c_str() + prefix.size());
    EXPECT_EQ(std::to_string(percent) + "%", lines[i].substr(prefix.size()));
    EXPECT_GT(percent, last);  // rising: a repeat would have been printed again
    EXPECT_LE(percent, 100);
    last = percent;
    ++percentages;
  }
  EXPECT_GT(percentages, 20) << r.err;
  EXPECT_EQ("big.dxf: saving", lines.back());
  EXPECT_EQ(0u, r.out.find("big.dxf: 130050 faces, grid 257 x 257")) << r.out;
}

}  // namespace
