// What each result is called and said, in one table: the stable machine
// word of the batch front end's JSON objects, the front end's English
// reason, and the window's own text, which the front end gives under a
// Japanese locale. The window's messages and captions, the front end's
// reasons and its JSON words all read this table, so a result cannot be
// named one way in one place and another way in the next.
#pragma once

#include "core/status.h"
#include "core/texts.h"

struct ResultTexts {
  Status status;
  const char* word;     // JSON "reason"; "" for kOk
  const char* english;  // {path} stands for the file, {reason} for the system's reason
  const char* window;   // message or caption; a %s in it stands for the file's path
  // The window's text as the front end gives it, with the system's reason
  // ({path}, {reason}); nullptr: `window` as it is.
  const char* windowWithReason;
};

// A text may span lines (the window's messages do); the front end prints it
// as one line.
inline constexpr ResultTexts kResultTexts[] = {
    {Status::kOk, "", "", "", nullptr},
    {Status::kNotDxf, "not-dxf", "not a DXF drawing (the name must end in .dxf)", kTextNotDxf,
     nullptr},
    {Status::kUnreadable, "unreadable", "cannot read the drawing: {reason}", kTextUnreadable,
     "ファイルを読み込めません。（{reason}）"},
    {Status::kPolyline, "polyline",
     "the drawing holds POLYLINE entities; export it with 3DFACE entities instead", kTextPolyline,
     nullptr},
    {Status::kUnprocessable, "no-faces", "the drawing holds no 3DFACE face that can be converted",
     kTextUnprocessable, nullptr},
    {Status::kRejected, "no-faces", "the drawing holds no 3DFACE face that can be converted",
     kTextUnprocessable, nullptr},
    {Status::kNoMemory, "no-memory", "not enough memory", kTextNoMemory, nullptr},
    {Status::kBadRange, "bad-range", "the drawing's extent cannot be mapped onto the grid",
     kTextBadRange, nullptr},
    // Only Save says that it has nothing to work on, so this is its caption.
    {Status::kNotReady, "not-converted", "nothing to save: no drawing has been converted",
     kTextSaveNeedsConvert, nullptr},
    {Status::kWriteFailed, "write-failed", "{path}: {reason} (earlier files kept)", kTextSaveFailed,
     "保存できませんでした。（{path}）: {reason}"},
};

// The row of `status`. Every Status has one; a value outside the enumeration
// reads as kUnprocessable, the catch-all of a refused drawing.
constexpr const ResultTexts& resultTexts(Status status) {
  for (const ResultTexts& row : kResultTexts)
    if (row.status == status) return row;
  return resultTexts(Status::kUnprocessable);
}
