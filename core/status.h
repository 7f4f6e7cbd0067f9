// What an operation of the core did: a Status, and for a command the file
// it concerned and the system's reason.
#pragma once

#include <string>
#include <vector>

// Results of the core's operations. kOk is done, kRejected is not found or
// rejected; the other values say why a drawing could not be taken or a
// command not done. Every function that returns a Status must have it
// looked at.
enum class [[nodiscard]] Status : int{
    kOk = 0,
    kRejected = -1,
    kUnreadable = -2,     // the file could not be opened or read whole
    kNoMemory = -3,       // an allocation failed
    kUnprocessable = -4,  // a value out of range, or no complete face
    kNotDxf = -5,         // the file's name does not end in .dxf
    kPolyline = -6,       // the drawing holds polylines
    kNotReady = -7,       // the command's flag is not set: nothing was done
    kBadRange = -8,       // the scale cannot map the drawing
    kWriteFailed = -9,    // an output file could not be written whole
};

// What a command did, as the front ends learn it: its Status and, for a file
// that could not be read or written, that file's path and the errno of the
// failed operation (0 when none is known). On success `path` names the file
// the command took or wrote last, or is empty, and `written` every file a
// Save wrote, in order. The operations that read or write files return it
// too, so that the errno met on whichever thread comes back with the
// result. A window may let a command's result go;
// the operations that return one declare it [[nodiscard]] where it must not.
struct CommandResult {
  Status status = Status::kOk;
  int error = 0;
  std::string path;
  std::vector<std::string> written;
};
