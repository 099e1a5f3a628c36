#pragma once
// Program entry and the driver's run.

#include "options/argument_parser.h"

namespace quorrin {

/// Whole program on the process's terminal. Returns the exit status.
int programEntry(int argc, char** argv);

/// The run behind program entry, on the console in use: the run, then the
/// console left as found. No exception leaves it: one that comes up (memory
/// ran out) ends the run with one line and status 1.
int runEntry(int argc, char** argv);

/// The program's one run over `arguments`: the state and the option table it
/// owns, the banner, the parse, the tests of the two paths and the embedding.
/// Returns the exit status, 0 or 1.
int runProgram(const ArgumentList& arguments);

/// The banner: rule, title, terms, the layout line, rule; centred on the width.
void printBanner();

}  // namespace quorrin
