#pragma once
// The page written as the run has it written: the form and encoding that the
// option bits choose, and one console line per file.

#include <cstdint>
#include <string>
#include <vector>

#include "app/embedding_run.h"
#include "page/page_writer.h"

namespace quorrin::testing {

inline PageStatus writePageAsRun(const std::string& path, const std::vector<std::string>& names,
                                 std::int32_t flags, std::string* failureReason = nullptr) {
  return writePage(path, names, pageOptionsFor(flags), printFileReport, failureReason);
}

}  // namespace quorrin::testing
