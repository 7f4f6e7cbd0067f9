// Which form of each kernel runs: the processor is asked once, here, and
// every kernel with forms for several instruction sets lists them in one
// table (a FormTable) from which the level chosen here picks.
//
// The levels build on each other: a processor with AVX2 runs the SSE2, SSSE3
// and SSE4.1 forms too, and a kernel without a form of its own at a level
// runs its best form below it. Every form gives the same results bit for
// bit as the plain one; the forms only differ in speed.
#pragma once

#include <string>

// The levels, plainest first. The names are those ORVALIS_FORM takes.
enum class FormLevel : int {
  kPlain = 0,   // "plain": byte by byte, on any processor
  kSse2 = 1,    // "sse2"
  kSsse3 = 2,   // "ssse3"
  kSse41 = 3,   // "sse41": SSE4.1
  kAvx2 = 4,    // "avx2"
  kAvx512 = 5,  // "avx512": AVX-512 with its byte and word instructions (BW)
};
constexpr int kFormLevels = 6;

// The highest level this processor runs, asked once; kPlain where the build
// has no x86 forms.
FormLevel processorFormLevel();

// The level the kernels run at, fixed at the first call: the level
// ORVALIS_FORM names when the processor has it, else processorFormLevel().
// When ORVALIS_FORM names a level the processor lacks, or no level at all,
// one line on standard error says so, once a process.
FormLevel chosenFormLevel();

// The name of a level, as ORVALIS_FORM spells it.
const char* formLevelName(FormLevel level);

// The level ORVALIS_FORM text names (exactly, in small letters); false for
// nullptr or any other text.
bool parseFormLevel(const char* text, FormLevel* level);

// chosenFormLevel for the ORVALIS_FORM text `asked` on a processor of level
// `processor`, with in *warning the line to print when the text is not
// taken as it stands ("" when it is). nullptr and "" ask for nothing.
FormLevel chooseFormLevel(const char* asked, FormLevel processor, std::string* warning);

// The forms of one kernel: form[k] is the form written for level k, nullptr
// where the kernel has none of its own at that level. form[0], the plain
// form, is always there.
template <typename Form>
struct FormTable {
  Form form[kFormLevels];
};

// The form a kernel runs at `level`: its form for the highest level at or
// below `level` that has one. Only levels up to processorFormLevel() may be
// run.
template <typename Form>
Form formFor(const FormTable<Form>& table, FormLevel level) {
  for (int k = static_cast<int>(level); k > 0; --k) {
    if (table.form[k] != nullptr) return table.form[k];
  }
  return table.form[0];
}

// The form a kernel runs in this process: formFor at chosenFormLevel().
template <typename Form>
Form chosenForm(const FormTable<Form>& table) {
  return formFor(table, chosenFormLevel());
}

// A form written for an x86 instruction set, in a file of its own named
// after it (*_sse2.cpp, *_ssse3.cpp, *_sse41.cpp, *_avx2.cpp,
// *_avx512.cpp). The build compiles those files for x86 processors only and
// then defines ORVALIS_X86_FORMS (CMakeLists.txt); elsewhere the tables hold
// nullptr in their place and every kernel runs its plain form.
#if defined(ORVALIS_X86_FORMS)
#define ORVALIS_X86_FORM(form) (form)
#else
#define ORVALIS_X86_FORM(form) nullptr
#endif
