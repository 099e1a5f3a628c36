/*
 * Binds the option rows to the targets they write to, with the process-wide flags and handlers as
 * the default set.
 */
#include "app/program_options.h"

#include "app/program.h"
#include "app/program_state.h"

namespace quorrin {

ProgramOptionTargets programOptionTargets() { return {&runFlags, &setInputMask, &setOutputPath}; }

bool registerProgramOptions(OptionTable& table, const ProgramOptionTargets& targets) {
  // The && chain stops at the first refused row, leaving earlier rows in the table. The texts "1",
  // "2" and "4" must equal FLAG_REPLACE, FLAG_HEX and FLAG_JAVASCRIPT.
  return registerOption(table, "-Usage", std::monostate{}, "0", "Show usage") &&
         registerOption(table, "-Replace", targets.flags, "1", "Always overwrite existing files") &&
         registerOption(table, "-Hex", targets.flags, "2", "Convert to Hex instead of Base64") &&
         registerOption(table, "-JavaScript", targets.flags, "4", "Write as JavaScript variables") &&
         registerOption(table, "-Input", targets.input, "SRC:Input", "File (or mask) to embed") &&
         registerOption(table, "-Output", targets.output, "OUT:Output", "Output HTML");
}

}  // namespace quorrin
