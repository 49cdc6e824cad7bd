// Start-up of the text-encoding tables, until they exist: only their quit procedure,
// which as the first quit procedure installs the exit handler, signal handlers and pump.
#include "tessera/core.h"

namespace {

void _EncodingQuit() {}

}  // namespace

TSError _EncodingPreflight() { return SystemSetQuitProc(_EncodingQuit); }
