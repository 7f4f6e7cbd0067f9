#include "core/processor_forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLevelNames[kFormLevels] = {"plain", "sse2", "ssse3",
                                                  "sse41", "avx2", "avx512"};

// What the processor runs, from the highest level down. Only a build with
// the x86 forms asks: elsewhere the instruction sets do not exist.
FormLevel askProcessor() {
#if defined(ORVALIS_X86_FORMS)
  __builtin_cpu_init();
  // The sets come in this order on every x86 processor made, and each level
  // needs all of those below it anyway.
  if (!__builtin_cpu_supports("sse2")) return FormLevel::kPlain;
  if (!__builtin_cpu_supports("ssse3")) return FormLevel::kSse2;
  if (!__builtin_cpu_supports("sse4.1")) return FormLevel::kSsse3;
  if (!__builtin_cpu_supports("avx2")) return FormLevel::kSse41;
  if (!__builtin_cpu_supports("avx512bw")) return FormLevel::kAvx2;
  return FormLevel::kAvx512;
#else
  return FormLevel::kPlain;
#endif
}

}  // namespace

FormLevel processorFormLevel() {
  static const FormLevel level = askProcessor();
  return level;
}

const char* formLevelName(FormLevel level) {
  const int k = static_cast<int>(level);
  return k >= 0 && k < kFormLevels ? kLevelNames[k] : "plain";
}

bool parseFormLevel(const char* text, FormLevel* level) {
  if (text == nullptr) return false;
  for (int k = 0; k < kFormLevels; ++k) {
    if (std::strcmp(text, kLevelNames[k]) == 0) {
      *level = static_cast<FormLevel>(k);
      return true;
    }
  }
  return false;
}

FormLevel chooseFormLevel(const char* asked, FormLevel processor, std::string* warning) {
  warning->clear();
  if (asked == nullptr || *asked == '\0') return processor;
  const std::string best = formLevelName(processor);
  FormLevel level = processor;
  if (!parseFormLevel(asked, &level)) {
    *warning = "ORVALIS_FORM=" + std::string(asked) +
               " names no level (plain, sse2, ssse3, sse41, avx2, avx512); running this "
               "processor's best, " +
               best;
    return processor;
  }
  if (level > processor) {
    *warning = "ORVALIS_FORM=" + std::string(asked) +
               ": this processor lacks that level; running its best, " + best;
    return processor;
  }
  return level;
}

FormLevel chosenFormLevel() {
  // Asked once: every kernel of the process runs at the same level, and the
  // warning is printed only the first time.
  static const FormLevel level = [] {
    std::string warning;
    const FormLevel chosen =
        chooseFormLevel(std::getenv("ORVALIS_FORM"), processorFormLevel(), &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    return chosen;
  }();
  return level;
}
