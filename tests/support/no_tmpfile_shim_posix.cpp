// Preloaded into the program under test (LD_PRELOAD): an open that asks for
// an unnamed file fails as it does on a file system without them, so the
// page's hidden-name path runs on any machine.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

bool asksUnnamed(int flags) {
#ifdef O_TMPFILE
  return (flags & O_TMPFILE) == O_TMPFILE;
#else
  (void)flags;
  return false;
#endif
}

int forward(const char* symbol, const char* path, int flags, mode_t mode) {
  if (asksUnnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto real = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, symbol));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags, mode);
}

mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || asksUnnamed(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return forward("open64", path, flags, mode);
}

}  // extern "C"
