#pragma once
// The embedding run: the confirmation before the page is replaced, the
// collection of the files, and the page with one report per file.

#include <cstdint>
#include <string>

#include "embed/page_writer.h"

namespace quorrin {

/// Confirms an existing output, collects the matching files and has the page
/// written. Returns the exit status, 0 or 1.
int runEmbedding();

/// True when `path` may be written: it did not exist, or it was deleted (or
/// its deletion attempted) after "-Replace", Yes or Always; Always sets `bit`
/// in `*flags`. False when the user declined or no answer can arrive.
bool confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit);

/// The page's form and encoding that the option bits choose.
PageOptions pageOptionsFor(std::int32_t flags);

/// The console line for one file of the page: "Processed " or
/// "Unable to process " and the name.
void printFileReport(const FileOutcome& outcome);

}  // namespace quorrin
