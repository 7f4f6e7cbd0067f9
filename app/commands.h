// The command handlers behind every user action. They reach the window only
// through the installed WindowPort, and return what they did as a
// CommandResult: the window has nothing to do with it, the batch front end
// takes its exit status and its reports from it.
#pragma once

#include <string>

#include "app/save_targets.h"
#include "core/app_state.h"

// Control identifiers of the buttons and boxes (0 is a plain repaint).
enum CommandId : int {
  kCommandRepaint = 0,
  kCommandConvert = 1,
  kCommandVerticalScale = 2,
  kCommandSave = 3,
  kCommandAutoVertical = 4,
  kCommandFix = 5,
  kCommandGrid = 6,
};

// A file dropped on the window. kOk when the drawing was loaded (path: the
// drawing); otherwise the refusal (kNotDxf, kUnreadable, kPolyline,
// kUnprocessable, kNoMemory), whose message box has been shown and closed,
// and the drawing loaded before stays in force.
CommandResult onFileDropped(const char* path);

// The steps of a drop that take the drawing, with nothing shown: reads the
// file into the WorkBuffer, checks its content, reads its faces into a table
// of their own that then replaces app.faces, and measures app.extents.
// Returns kOk, or kUnreadable (error: the errno of the failed call, from
// whichever thread met it), kPolyline, kUnprocessable or kNoMemory with the
// faces and extents taken before left as they were; path is `path`.
CommandResult takeDrawing(const char* path);

// kOk, kNotReady (nothing loaded), kBadRange or kNoMemory.
CommandResult onConvert();
// The Save button: onSaveTo with the window's request, the bitmap and the
// terrain file beside the drawing.
CommandResult onSave();
// Save as `request` asks (app/save_targets.h). app.filePath takes the
// terrain file's name, when one is written, which the closing caption
// shows ("bmpとterを保存しました。（%s）" for the bitmap and the terrain file,
// kTextFilesSaved for any other choice, naming the last file when there is
// no terrain file). Returns kOk (path: the file the caption names;
// written: every file, in order), kNotReady (no conversion), kBadRange, or
// kWriteFailed (path: the first file that could not be written, error: its
// errno); every file is replaced or none.
CommandResult onSaveTo(const SaveRequest& request);
// Save's guard on its own: kOk when there is a conversion that can be
// saved; otherwise kNotReady or kBadRange, with the caption Save shows for
// it. The window asks it before opening the dialog of "Save heights as…".
CommandResult checkSaveReady();
// "Save heights as…": one file of the heights at `path`, chosen with the
// filter of format `filtered` (app/save_targets.h, heightsTarget: the
// name's ending may choose another format), replaced whole or not at all.
// app.filePath stays as it is: the Save button keeps its names. Returns
// what onSaveTo returns, with the captions of a Save.
CommandResult onSaveHeightsAs(const char* path, OutputKind filtered);
// kOk, or kNotReady when the command's flag is not set.
CommandResult onFix();
CommandResult onAutoVertical();
CommandResult onVerticalScaleEdit();
CommandResult onGridEdit();

// The vertical-scale box read as a number, the way Convert reads it.
double readVerticalScaleBox();

// Writes the preview canvas as a 24-bit BMP file to `path`, replacing it
// whole or not at all. kOk, or kWriteFailed with the path and errno (ENOMEM
// when no room for the image could be had).
CommandResult savePreview(const char* path);

// Runs the handler of command `id` (0 to 6) and returns its result; any
// other id does nothing and gives kOk.
CommandResult runCommand(int id);

// The text the window shows for a result that is not kOk: the message of a
// refused drop, or the caption of a Convert or Save that could not be done
// (kNotReady gives Save's caption, the only command that says so). "" for kOk.
std::string resultText(const CommandResult& result);
