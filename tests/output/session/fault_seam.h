// The fault seam of the session tests: the test program is linked with
// every allocation (calloc) and every open, write, fsync, rename, link,
// chmod, fchmod and close of the code under test wrapped (ld --wrap), so
// that one chosen call fails. Release programs are linked without it.
#pragma once

enum FaultKind : int {
  kFaultAllocation = 0,  // calloc: fails with a null block and ENOMEM
  kFaultFileCall = 1,    // open, write, fsync, rename, link, chmod, fchmod, close
};

// Starts counting the calls of both kinds from zero; the nth call (from 1)
// of `kind` fails with `error`. nth 0 only counts.
void armFault(FaultKind kind, int nth, int error);

// Stops counting and failing.
void disarmFault();

// Calls of `kind` counted since armFault.
int faultCallsCounted(FaultKind kind);

// True when the armed call has failed.
bool faultFired();

// The name of the call that failed ("open", "write", ...), "" when none.
const char* faultCallName();
