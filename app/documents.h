#pragma once
// Where --help and --version send a reader: the documents as this
// platform's package ships them. One backend per platform
// (documents_posix.cpp, documents_windows.cpp).

#include <string_view>

namespace quorrin {

/// The last line of --help: where to read more.
std::string_view readMoreLine();
/// The licence line of --version.
std::string_view licenceLine();

}  // namespace quorrin
