#include "app/documents.h"

namespace quorrin {

// The ZIP and the installer put README.txt and LICENSE.txt beside quorrin.exe;
// Windows has no manual pages.
std::string_view readMoreLine() { return "README.txt beside quorrin.exe tells more."; }

std::string_view licenceLine() { return "Free software under the MIT License; see LICENSE.txt."; }

}  // namespace quorrin
