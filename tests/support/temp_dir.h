#pragma once
// A fresh directory for one test, on the real file system: made under
// $TMPDIR (or /tmp; on Windows the user's temporary folder), optionally
// entered, and removed with everything in it when the object goes; the old
// working directory comes back too. Paths are UTF-8 on every platform.

#include <string>
#include <string_view>

namespace quorrin::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();

  /// False when the directory could not be made; every other call then fails.
  bool valid() const { return !path_.empty(); }
  /// Absolute path of the directory.
  const std::string& path() const { return path_; }
  /// `path()` + "/" + `name`.
  std::string pathOf(std::string_view name) const;

  /// Makes the directory the working directory until destruction.
  bool enter();

 private:
  std::string path_;
  std::string previousCwd_;
};

/// Creates or empties `path` and writes exactly `bytes` into it.
bool writeFileBytes(const std::string& path, std::string_view bytes);
/// The whole contents of `path`; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
/// True when something (a file, link or directory) is at `path`, links not followed.
bool entryExists(const std::string& path);
/// Makes the directory `path` (its parent must exist).
bool makeDirectory(const std::string& path);
/// Makes the file at `path` read-only as its platform knows it: no write
/// permission on POSIX, the read-only attribute on Windows.
bool makeReadOnly(const std::string& path);
/// Creates a hidden file holding `bytes` in `directory` ("" for the current
/// one) and returns its name: "." and `name` on POSIX, `name` with the hidden
/// attribute on Windows. Empty when it could not be made.
std::string makeHiddenFile(const std::string& directory, const std::string& name, std::string_view bytes);

}  // namespace quorrin::testing
