#pragma once
// What the Windows-only test files need beside temp_dir.h: the form in which
// a test's UTF-8 path reaches the wide file calls. Written apart from the
// program's own conversion, so that a fault there cannot hide in both.

#include <string>

namespace quorrin::testing {

/// `path` (UTF-8, relative to the working directory or absolute, without "."
/// or ".." components) as an absolute "\\?\" path in UTF-16, taken literally:
/// no trailing dot or space is trimmed and no length limit applies.
std::wstring testPath(const std::string& path);

/// The wide name as UTF-8, through the system's own conversion.
std::string utf8Of(const std::wstring& name);

}  // namespace quorrin::testing
