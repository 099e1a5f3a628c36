#include <windows.h>

#include "system/standard_streams.h"

namespace quorrin {
namespace {

bool outputClosed = false;

}  // namespace

// Handles are no small numbers that a file opened later could take, so only
// a missing standard output is noted.
void openClosedStandardStreams() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  outputClosed = output == nullptr || output == INVALID_HANDLE_VALUE;
}

bool standardOutputWasClosed() { return outputClosed; }

}  // namespace quorrin
