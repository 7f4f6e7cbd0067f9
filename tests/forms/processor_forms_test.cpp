// The choice of the kernels' level: what ORVALIS_FORM asks for, what the
// processor has, and the one warning when the two part ways.
#include "core/processor_forms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// Unset and empty ORVALIS_FORM both give the processor's best with no warning. A level at or below
// the processor's runs as asked. A level above it falls back to the processor's best with one
// warning. Names match exactly, so "AVX2" and " sse2" name no level and the warning lists the six
// accepted names.
TEST(ProcessorForms, TheLevelAskedForRunsWhenTheProcessorHasIt) {
  const struct {
    const char* asked;
    FormLevel processor;
    FormLevel chosen;
    const char* warning;  // "" for none
  } cases[] = {
      {nullptr, FormLevel::kAvx2, FormLevel::kAvx2, ""},
      {"", FormLevel::kSse41, FormLevel::kSse41, ""},
      {"plain", FormLevel::kAvx512, FormLevel::kPlain, ""},
      {"sse2", FormLevel::kAvx2, FormLevel::kSse2, ""},
      {"ssse3", FormLevel::kSsse3, FormLevel::kSsse3, ""},
      {"sse41", FormLevel::kAvx512, FormLevel::kSse41, ""},
      {"avx2", FormLevel::kAvx512, FormLevel::kAvx2, ""},
      {"avx512", FormLevel::kAvx512, FormLevel::kAvx512, ""},
      {"avx512", FormLevel::kAvx2, FormLevel::kAvx2,
       "ORVALIS_FORM=avx512: this processor lacks that level; running its best, avx2"},
      {"sse41", FormLevel::kPlain, FormLevel::kPlain,
       "ORVALIS_FORM=sse41: this processor lacks that level; running its best, plain"},
      {"AVX2", FormLevel::kAvx2, FormLevel::kAvx2,
       "ORVALIS_FORM=AVX2 names no level (plain, sse2, ssse3, sse41, avx2, avx512); running "
       "this processor's best, avx2"},
      {" sse2", FormLevel::kSse41, FormLevel::kSse41,
       "ORVALIS_FORM= sse2 names no level (plain, sse2, ssse3, sse41, avx2, avx512); running "
       "this processor's best, sse41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked != nullptr ? c.asked : "(unset)");
    // Starting from "stale" shows that chooseFormLevel clears the warning when there is nothing to
    // say, rather than leaving the caller's text in place.
    std::string warning = "stale";
    EXPECT_EQ(c.chosen, chooseFormLevel(c.asked, c.processor, &warning));
    EXPECT_EQ(c.warning, warning);
  }
}

// formLevelName and parseFormLevel must round-trip for each of the kFormLevels levels. A failed
// parse, of null or of a name such as "avx", returns false and leaves the out value as it was.
TEST(ProcessorForms, EveryLevelIsNamedAsItIsAskedFor) {
  for (int k = 0; k < kFormLevels; ++k) {
    const FormLevel level = static_cast<FormLevel>(k);
    FormLevel parsed = FormLevel::kPlain;
    ASSERT_TRUE(parseFormLevel(formLevelName(level), &parsed)) << k;
    EXPECT_EQ(level, parsed);
  }
  // kSse2 rather than kPlain, so that a failed parse writing the first level would show.
  FormLevel untouched = FormLevel::kSse2;
  EXPECT_FALSE(parseFormLevel(nullptr, &untouched));
  EXPECT_FALSE(parseFormLevel("avx", &untouched));
  EXPECT_EQ(FormLevel::kSse2, untouched);
}

// A null slot gives the form of the nearest filled slot below it. Here ssse3 and sse41 (slots 2
// and 3) get sse2's form, which returns 1, and avx512 (slot 5) gets avx2's, which returns 4.
TEST(ProcessorForms, TheTablesGiveTheBestFormAtOrBelowALevel) {
  using Form = int (*)();
  static const Form plain = [] { return 0; };
  static const Form sse2 = [] { return 1; };
  static const Form avx2 = [] { return 4; };
  const FormTable<Form> table = {{plain, sse2, nullptr, nullptr, avx2, nullptr}};
  const int expected[kFormLevels] = {0, 1, 1, 1, 4, 4};
  for (int k = 0; k < kFormLevels; ++k) {
    EXPECT_EQ(expected[k], formFor(table, static_cast<FormLevel>(k))()) << k;
  }
}

// The process runs through a POSIX shell; on Windows
// tests/e2e/windows_parity.sh runs orvalis-convert.exe with ORVALIS_FORM set
// instead.
#if !defined(_WIN32)

// orvalis-convert over two drawings with ORVALIS_FORM set: its standard
// error and the files it wrote.
struct Conversion {
  // Stays -1 when a drawing could not be written, so the test's check for a 0 status fails instead
  // of comparing empty output.
  int status = -1;
  std::string errors;
  std::string bitmaps;
};

// Writes one drawing twice, as a.dxf and b.dxf, and converts both in a single process, so a
// warning given per drawing rather than per process would appear twice.
Conversion convertTwice(const TempDir& dir, const char* form) {
  const std::string drawing =
      dxfWithFaces({triangle({0, 0, 1}, {10, 0, 2}, {0, 10, 3}),
                    quad({0, 0, 1}, {10, 0, 2}, {10, 10, 4}, {0, 10, 0.5})});
  Conversion run;
  for (const char* name : {"a.dxf", "b.dxf"}) {
    if (!writeFileBytes(dir.file(name), drawing)) return run;
  }
  // The form and the paths go inside single quotes so that spaces in them survive the shell. The
  // ORVALIS_FORM assignment applies to this one command only, and standard error is redirected
  // into the errors file.
  const std::string command = std::string("ORVALIS_FORM='") + form + "' '" + ORVALIS_CONVERT_PATH +
                              "' -q '" + dir.file("a.dxf") + "' '" + dir.file("b.dxf") + "' 2>'" +
                              dir.file("errors") + "'";
  run.status = std::system(command.c_str());
  run.errors = readFileBytes(dir.file("errors"));
  // Both bitmaps are concatenated, so the comparison covers each drawing.
  run.bitmaps = readFileBytes(dir.file("a.bmp")) + readFileBytes(dir.file("b.bmp"));
  return run;
}

// "fastest" names no level, so the converter runs the processor's best level. Its standard error
// must be exactly the warning chooseFormLevel gives for this machine, followed by one newline, and
// its bitmaps must match byte for byte those of the plain kernels.
TEST(ProcessorForms, AProcessWarnsOnceOfALevelItCannotRunAndRunsItsBest) {
  TempDir plainDir;
  TempDir unknownDir;
  const Conversion plain = convertTwice(plainDir, "plain");
  const Conversion unknown = convertTwice(unknownDir, "fastest");
  ASSERT_EQ(0, plain.status);
  ASSERT_EQ(0, unknown.status);
  EXPECT_EQ("", plain.errors);
  std::string warning;
  chooseFormLevel("fastest", processorFormLevel(), &warning);
  // One line for the whole process, though both drawings ran the kernels.
  EXPECT_EQ(warning + "\n", unknown.errors);
  EXPECT_FALSE(plain.bitmaps.empty());
  EXPECT_EQ(plain.bitmaps, unknown.bitmaps);
}

#endif  // !defined(_WIN32)

}  // namespace
