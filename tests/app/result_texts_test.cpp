#include "core/result_texts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands.h"

namespace {

const std::vector<Status> kFailures = {
    Status::kRejected,      Status::kUnreadable, Status::kNoMemory,
    Status::kUnprocessable, Status::kNotDxf,     Status::kPolyline,
    Status::kNotReady,      Status::kBadRange,   Status::kWriteFailed,
};

// A result missing from the table would silently read as "no-faces".
TEST(ResultTexts, EveryResultHasARowOfItsOwn) {
  EXPECT_EQ(Status::kOk, resultTexts(Status::kOk).status);
  EXPECT_EQ(std::string(), resultText(CommandResult{}));
  for (Status status : kFailures) {
    SCOPED_TRACE(static_cast<int>(status));
    const ResultTexts& row = resultTexts(status);
    EXPECT_EQ(status, row.status);
    EXPECT_NE(std::string(), row.word);
    EXPECT_NE(std::string(), row.english);
    EXPECT_NE(std::string(), row.window);
  }
}

// Two results share a word only when they are said alike in both languages,
// so a script reading the word learns all that a reader of the text does.
TEST(ResultTexts, WordsTellTheReasonsApart) {
  for (Status a : kFailures) {
    for (Status b : kFailures) {
      const ResultTexts& x = resultTexts(a);
      const ResultTexts& y = resultTexts(b);
      SCOPED_TRACE(std::string(x.word) + " / " + y.word);
      const bool sameWord = std::string(x.word) == y.word;
      EXPECT_EQ(sameWord, std::string(x.english) == y.english);
      EXPECT_EQ(sameWord, std::string(x.window) == y.window);
    }
  }
}

// The window's text of a failed Save names the file, whatever its name
// holds; no other window text takes a path.
TEST(ResultTexts, OnlyTheFailedSaveNamesItsFile) {
  for (Status status : kFailures) {
    SCOPED_TRACE(static_cast<int>(status));
    CommandResult r;
    r.status = status;
    r.path = "/tmp/100%s done/a.bmp";
    const std::string text = resultText(r);
    EXPECT_EQ(status == Status::kWriteFailed, text.find(r.path) != std::string::npos) << text;
    if (status != Status::kWriteFailed) {
      EXPECT_EQ(resultTexts(status).window, text);
    }
  }
}

}  // namespace
