#pragma once
// The embedding run: the confirmation before the page is replaced, the
// collection of the files, and the page with one report per file.

#include <cstdint>
#include <string>

#include "app/program_state.h"
#include "page/page_writer.h"

namespace quorrin {

/// Confirms an existing output, collects the files that match the state's
/// mask and has the page written to its output path; the answer Always sets
/// FLAG_REPLACE in its flags. Returns the exit status, 0 or 1.
int runEmbedding(ProgramState& state);

/// True when `path` may be written: it did not exist, or it was deleted (or
/// its deletion attempted) after "-Replace", Yes or Always; Always sets `bit`
/// in `*flags`. False when the user declined or no answer can arrive.
bool confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit);

/// The console line for one file of the page: "Processed " or
/// "Unable to process " and the name.
void printFileReport(const FileOutcome& outcome);

}  // namespace quorrin
