// The command handlers behind every user action. They reach the window only
// through the installed WindowPort.
#pragma once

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

// A file dropped on the window. Returns true when the drawing was loaded,
// false when it was refused (the message box has been shown and closed, and
// the drawing loaded before stays in force).
bool onFileDropped(const char* path);

void onConvert();
void onSave();
void onFix();
void onAutoVertical();
void onVerticalScaleEdit();
void onGridEdit();

// Runs the handler of command `id` (0 to 6); any other id does nothing.
void runCommand(int id);

// True when the last Save wrote both files.
bool lastSaveSucceeded();
