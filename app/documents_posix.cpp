/*
 * Supplies the POSIX closing lines of --help and --version, as views of literals that never
 * expire.
 */
#include "app/documents.h"

namespace quorrin {

std::string_view readMoreLine() { return "The manual page quorrin(1) and the README tell more."; }

std::string_view licenceLine() { return "Free software under the MIT License; see the LICENSE file."; }

}  // namespace quorrin
