#include <fcntl.h>
#include <unistd.h>

#include "system/standard_streams.h"

namespace quorrin {
namespace {

bool outputClosed = false;

}  // namespace

void openClosedStandardStreams() {
  // In order: open takes the lowest free number, so each closed one is
  // filled in its own place.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO) outputClosed = true;
    open("/dev/null", O_RDWR | O_NOCTTY);  // no null device: nothing better to be done
  }
}

bool standardOutputWasClosed() { return outputClosed; }

}  // namespace quorrin
