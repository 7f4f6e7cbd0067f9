// Writing the images of the WorkBuffer to files, each target replaced whole
// or left exactly as it was, through the staged replacement of
// core/file_replacement.h (which also takes any other bytes).
#pragma once

#include <cstdint>

#include "core/app_state.h"
#include "core/file_replacement.h"

// stageBytes for the first n bytes of app.work: kWriteFailed with EINVAL
// when it holds fewer.
[[nodiscard]] CommandResult stageWorkBuffer(const char* path, int64_t n, StagedFile* staged);

// replaceFile with the first n bytes of app.work: kWriteFailed with EINVAL
// when it holds fewer.
[[nodiscard]] CommandResult writeWorkBuffer(const char* path, int64_t n);
