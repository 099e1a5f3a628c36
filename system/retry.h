#pragma once
// The one retry for system calls that a signal interrupted.

#include <cerrno>

namespace quorrin {

/// Calls `call` until it returns anything but a failure by interruption (a
/// negative result with errno EINTR) and returns that. Never for close: on
/// Linux the descriptor is gone even when close reports EINTR, and a retry
/// could close one that another thread just opened.
template <typename Call>
auto retryInterrupted(Call&& call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace quorrin
