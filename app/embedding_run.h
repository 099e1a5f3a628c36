#pragma once
// The embedding run: the confirmation before the page is replaced, the
// collection of the files, and the page with one report per file.

#include <cstdint>
#include <string>

#include "app/program_state.h"
#include "page/page_writer.h"

namespace quorrin {

/// Readies the report, confirms an existing output, collects the files that
/// match the state's mask and has the page written to its output path; the
/// answer Always sets FLAG_REPLACE in its flags. Returns the exit status, 0
/// or 1.
int runEmbedding(ProgramState& state);

/// What the confirmation decided about the page's name.
enum class Overwrite {
  NothingThere,  ///< nothing of that name to ask about
  Agreed,        ///< "-Replace", Yes or Always: the new page may take the old one's place
  Declined,      ///< No, or no answer can ever arrive
};

/// Asks before an existing `path` is replaced, unless `bit` is set in
/// `*flags`; Always sets it. Deletes nothing: the old page stays until a new
/// one takes its place whole.
Overwrite confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit);

/// The console line for one file of the page: "Processed " or
/// "Unable to process " and the name.
void printFileReport(const FileOutcome& outcome);

}  // namespace quorrin
