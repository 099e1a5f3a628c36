#pragma once
// Program entry and the driver's run.

#include "options/argument_parser.h"
#include "options/option_table.h"

namespace quorrin {

/// Whole program on the process's terminal. Returns the exit status.
int programEntry(int argc, char** argv);

/// The run behind program entry, on the console in use: the table, its rows,
/// the run, the console left as found. No exception leaves it: one that comes
/// up (memory ran out) ends the run with one line and status 1.
int runEntry(int argc, char** argv);

/// Prints the banner, parses `arguments` against `table` (the program's rows,
/// registered by registerProgramOptions), tests the two paths and runs the
/// embedding. Returns the exit status, 0 or 1.
int runProgram(OptionTable& table, const ArgumentList& arguments);

/// The banner: rule, title, terms, the layout line, rule; centred on the width.
void printBanner();

/// The two option handlers: keep a copy of parameter 1.
void setInputMask(const std::vector<std::string>& parameters);
void setOutputPath(const std::vector<std::string>& parameters);

}  // namespace quorrin
