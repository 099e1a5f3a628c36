/*
 * Defines the option bits and texts as globals, with one function that empties them all.
 */
#include "app/program_state.h"

namespace quorrin {

std::int32_t runFlags = 0;
std::string outputPath;
std::string inputMask;
std::string programName;
std::string helpFooter;

void resetProgramState() {
  runFlags = 0;
  outputPath.clear();
  inputMask.clear();
  programName.clear();
  helpFooter.clear();
}

}  // namespace quorrin
